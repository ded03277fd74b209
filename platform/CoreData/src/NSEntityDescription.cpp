/*
 * Describes an entity: its name, class name, user info and an ordered list of properties, with
 * lookups, key-value access and a hash of its stored form. While the entity is editable, lookups
 * scan the property list and dictionaries are built on request. Once it has a layout, slots and
 * dictionaries come from there, which holds good only because every setter first goes through
 * checkEditable and is refused on a sealed entity. The static methods go from a context through
 * its coordinator to the model to find an entity or insert an object of it.
 */
#include "CoreData/NSEntityDescription.h"

#include <algorithm>

#include "CDModelLayout.h"
#include "CommonCrypto/CommonDigest.h"
#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStoreCoordinator.h"
#include "CoreData/NSRelationshipDescription.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSString.h"

NSEntityDescription::NSEntityDescription() = default;
NSEntityDescription::~NSEntityDescription() = default;

std::shared_ptr<NSEntityDescription> NSEntityDescription::entityForName(
    const std::string& name, const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context) NSException::raise(NSInvalidArgumentException, "+entityForName: nil is not a legal context");
    auto coordinator = context->persistentStoreCoordinator();
    if (!coordinator)
        NSException::raise(
            NSInternalInconsistencyException,
            "+entityForName: the context has no persistent store coordinator to find \"" + name + "\" in");
    // The model's answer is passed on as it is, and it may be nil for an unknown name. The
    // exceptions above are only for a context that cannot be searched at all.
    return coordinator->managedObjectModel()->entityNamed(name);
}

std::shared_ptr<NSManagedObject> NSEntityDescription::insertNewObjectForEntityForName(
    const std::string& name, const std::shared_ptr<NSManagedObjectContext>& context) {
    auto entity = entityForName(name, context);
    // An unknown name must stop here, because initWithEntity would otherwise be handed a nil
    // entity.
    if (!entity)
        NSException::raise(NSInternalInconsistencyException,
                           "+entityForName: could not locate an entity named '" + name + "' in this model.");
    return NSManagedObject::initWithEntity(entity, context);
}

// The method name passed in appears in the exception's text, written as a selector such as
// "setName:".
void NSEntityDescription::checkEditable(const char* method) const {
    if (sealed_)
        NSException::raise(NSInternalInconsistencyException,
                           std::string("-[NSEntityDescription ") + method + "]: Can't modify an immutable model.");
}

void NSEntityDescription::setName(std::string name) {
    checkEditable("setName:");
    name_ = std::move(name);
}

void NSEntityDescription::setManagedObjectClassName(std::string name) {
    checkEditable("setManagedObjectClassName:");
    className_ = std::move(name);
}

std::shared_ptr<NSDictionary> NSEntityDescription::userInfo() const {
    // Gives an empty dictionary when none was set, so callers need no nil check.
    return userInfo_ ? userInfo_ : NSDictionary::dictionary();
}

void NSEntityDescription::setUserInfo(std::shared_ptr<NSDictionary> userInfo) {
    checkEditable("setUserInfo:");
    // Stores a copy, so that later changes to a mutable dictionary the caller still holds do not
    // reach the entity.
    userInfo_ = userInfo ? userInfo->copy() : nullptr;
}

// Replaces the whole property list and keeps the back references in step: each listed property's
// entity_ is this entity. All properties are checked before the first change, so an exception
// leaves the old list and its back references as they were.
void NSEntityDescription::setProperties(std::vector<std::shared_ptr<NSPropertyDescription>> properties) {
    checkEditable("setProperties:");
    auto self = std::static_pointer_cast<NSEntityDescription>(NSObject::self());
    for (const auto& property : properties) {
        if (!property) NSException::raise(NSInvalidArgumentException, "-[NSEntityDescription setProperties:]: nil");
        auto owner = property->entity();
        // A property that already belongs to this entity passes, so a list can be read, reordered
        // or extended and set again. One owned by another entity is refused, as it has a single
        // entity_ to point with.
        if (owner && owner != self)
            NSException::raise(NSInvalidArgumentException, "-[NSEntityDescription setProperties:]: the property \"" +
                                                               property->name() + "\" already belongs to the entity " +
                                                               owner->name());
    }
    // The old properties are released first and the new ones claimed last. In the other order a
    // property that is in both lists would end up without an entity.
    for (const auto& old : properties_) old->entity_.reset();
    properties_ = std::move(properties);
    for (const auto& property : properties_) property->entity_ = self;
}

std::vector<std::shared_ptr<NSAttributeDescription>> NSEntityDescription::attributes() const {
    std::vector<std::shared_ptr<NSAttributeDescription>> result;
    for (const auto& property : properties_)
        if (auto attribute = as<NSAttributeDescription>(property)) result.push_back(attribute);
    return result;
}

std::vector<std::shared_ptr<NSRelationshipDescription>> NSEntityDescription::relationships() const {
    std::vector<std::shared_ptr<NSRelationshipDescription>> result;
    for (const auto& property : properties_)
        if (auto relationship = as<NSRelationshipDescription>(property)) result.push_back(relationship);
    return result;
}

// With a layout, the slot number is an index into properties_, so the list and the layout must
// have the same order. A negative slot means that no property has the name. Without a layout, the
// first property with the name wins.
std::shared_ptr<NSPropertyDescription> NSEntityDescription::propertyNamed(const std::string& name) const {
    if (const CDEntityLayout* layout = layout_.get()) {
        const int slot = layout->slot(name);
        return slot < 0 ? nullptr : properties_[static_cast<std::size_t>(slot)];
    }
    for (const auto& property : properties_)
        if (property->name() == name) return property;
    return nullptr;
}

std::shared_ptr<NSAttributeDescription> NSEntityDescription::attributeNamed(const std::string& name) const {
    // The cast gives nil when the name belongs to a property of another kind, so asking for a
    // relationship by an attribute's name finds nothing.
    return as<NSAttributeDescription>(propertyNamed(name));
}

std::shared_ptr<NSRelationshipDescription> NSEntityDescription::relationshipNamed(const std::string& name) const {
    return as<NSRelationshipDescription>(propertyNamed(name));
}

namespace {

// Gathers the properties that keep accepts under their names and returns a copy of the mutable
// dictionary it filled, so callers do not share the one being built.
template <class Keep>
std::shared_ptr<NSDictionary> byName(const std::vector<std::shared_ptr<NSPropertyDescription>>& properties, Keep keep) {
    auto result = NSMutableDictionary::dictionary();
    for (const auto& property : properties)
        if (keep(property)) result->setObjectForKey(property, property->name());
    return result->copy();
}

auto anyProperty = [](const auto&) { return true; };
auto attributeOnly = [](const auto& p) { return isKind<NSAttributeDescription>(p); };
auto relationshipOnly = [](const auto& p) { return isKind<NSRelationshipDescription>(p); };

}  // namespace

// A sealed entity answers the dictionaries made when it was sealed, the same
// ones every time; an editable one makes them anew, as its properties may
// still change.
std::shared_ptr<NSDictionary> NSEntityDescription::propertiesByName() const {
    return layout_ ? layout_->propertiesByName : byName(properties_, anyProperty);
}

std::shared_ptr<NSDictionary> NSEntityDescription::attributesByName() const {
    return layout_ ? layout_->attributesByName : byName(properties_, attributeOnly);
}

std::shared_ptr<NSDictionary> NSEntityDescription::relationshipsByName() const {
    return layout_ ? layout_->relationshipsByName : byName(properties_, relationshipOnly);
}

// SHA-256 over the entity's name and one line per property. Attributes give their name and type;
// relationships give their name, destination, inverse, and whether they are to-many and ordered.
// Whatever is not written here, such as the class name, user info, a default value or the optional
// flag, can change without changing the hash. Any change to this text changes the hash of every
// entity that it affects.
std::shared_ptr<NSData> NSEntityDescription::versionHash() const {
    // A canonical text of what the stored form depends on, properties sorted by name.
    std::vector<std::string> parts;
    for (const auto& property : properties_) {
        std::string part;
        if (auto attribute = as<NSAttributeDescription>(property)) {
            // The leading letter keeps an attribute apart from a relationship of the same name.
            part = "a";
            // The zero byte ends each field. Without it, name "a1" with type 23 and name "a12"
            // with type 3 would both read "a123". It is added as a char because a zero inside a
            // string literal would end the literal's text early.
            part += '\0';
            part += attribute->name();
            part += '\0';
            part += std::to_string(attribute->attributeType());
        } else if (auto relationship = as<NSRelationshipDescription>(property)) {
            auto destination = relationship->destinationEntity();
            auto inverse = relationship->inverseRelationship();
            part = "r";
            part += '\0';
            part += relationship->name();
            part += '\0';
            // Only the names of the destination and the inverse go in, not their contents, so
            // entities that refer to each other cause no endless recursion. A missing one leaves
            // an empty field, and the separators still hold the later fields in place.
            part += destination ? destination->name() : std::string();
            part += '\0';
            part += inverse ? inverse->name() : std::string();
            part += '\0';
            part += relationship->isToMany() ? "many" : "one";
            part += relationship->isOrdered() ? "ordered" : "";
        }
        part += '\n';
        parts.push_back(std::move(part));
    }
    // Sorting makes the hash independent of the order in which the properties were listed. The
    // kind letter comes first in each part, so attributes sort ahead of relationships.
    std::sort(parts.begin(), parts.end());
    std::string text = "entity";
    text += '\0';
    text += name_;
    text += '\n';
    for (const auto& part : parts) text += part;
    unsigned char digest[CC_SHA256_DIGEST_LENGTH];
    CC_SHA256(text.data(), static_cast<CC_LONG>(text.size()), digest);
    return NSData::dataWithBytes(digest, sizeof digest);
}

id NSEntityDescription::valueForKey(const std::string& key) {
    if (key == "name") return NSString::stringWithText(name_);
    // Only the class name reads as nil when empty; an empty entity name still comes back as an
    // empty string.
    if (key == "managedObjectClassName") return className_.empty() ? nullptr : NSString::stringWithText(className_);
    if (key == "properties") return NSArray::arrayWithObjects({properties_.begin(), properties_.end()});
    if (key == "userInfo") return userInfo();
    if (key == "propertiesByName") return propertiesByName();
    if (key == "attributesByName") return attributesByName();
    if (key == "relationshipsByName") return relationshipsByName();
    return NSObject::valueForKey(key);
}

void NSEntityDescription::setValueForKey(const id& value, const std::string& key) {
    if (key == "name" || key == "managedObjectClassName") {
        std::string text;
        // Nil and NSNull leave text empty, so setting nil clears the name or the class name.
        if (!isNilOrNull(value)) {
            auto string = as<NSString>(value);
            if (!string)
                NSException::raise(NSInvalidArgumentException, "The value for \"" + key + "\" must be a string");
            text = string->text();
        }
        if (key == "name")
            setName(std::move(text));
        else
            setManagedObjectClassName(std::move(text));
    } else if (key == "properties") {
        // The list is gathered and checked in full before setProperties is called, so one element
        // of the wrong kind leaves the entity unchanged. Nil or NSNull sets an empty list.
        std::vector<std::shared_ptr<NSPropertyDescription>> properties;
        if (!isNilOrNull(value)) {
            auto array = as<NSArray>(value);
            if (!array) NSException::raise(NSInvalidArgumentException, "The value for \"properties\" must be an array");
            for (const auto& element : *array) {
                auto property = as<NSPropertyDescription>(element);
                if (!property)
                    NSException::raise(
                        NSInvalidArgumentException,
                        "\"properties\" must hold property descriptions, not " + element->descriptionText());
                properties.push_back(property);
            }
        }
        setProperties(std::move(properties));
    } else if (key == "userInfo") {
        // The class is checked first because the cast below would turn a wrong object into nil and
        // silently clear the user info.
        if (!isNilOrNull(value) && !isKind<NSDictionary>(value))
            NSException::raise(NSInvalidArgumentException, "The value for \"userInfo\" must be a dictionary");
        setUserInfo(isNilOrNull(value) ? nullptr : as<NSDictionary>(value));
    } else {
        NSObject::setValueForKey(value, key);
    }
}

std::shared_ptr<NSString> NSEntityDescription::description() const {
    std::string out = "(<NSEntityDescription: " + name_ + ">";
    if (!className_.empty()) out += ", class " + className_;
    out += ", properties {";
    bool first = true;
    for (const auto& property : properties_) {
        out += first ? "" : ", ";
        out += property->name();
        first = false;
    }
    out += "})";
    return NSString::stringWithText(std::move(out));
}
