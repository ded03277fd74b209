/*
 * Fills managed objects from dictionary data, steered by user-info entries on the model's
 * entities, attributes and relationships. An import inserts a new object, sets its attributes and
 * then walks its relationships: a nested dictionary goes through the same path for the destination
 * entity, while a plain value is looked up as the primary key of an existing object. The update
 * path first searches for an object with the same primary key and inserts one when there is none.
 * An object whose class implements CDKImportHooks can take over single values, refuse related
 * items and act before and after the import.
 */
#include "CoreDataKitLocal/NSManagedObject+CoreDataKit_DataImport.h"

#include <cctype>
#include <exception>
#include <vector>

#include "CoreData/NSAttributeDescription.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSFetchRequest.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"
#include "CoreData/NSRelationshipDescription.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CDKFetching.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"

// Read from the user info of attributes and of relationships. Attributes can also have
// alternatives under this key with ".1" to ".9" appended.
const std::string kCoreDataKitImportAttributeKeyMapKey = "mappedKeyName";
const std::string kCoreDataKitImportRelationshipPrimaryKey = "primaryRelationshipKey";
const std::string kCoreDataKitImportEntityPrimaryKey = "primaryAttributeKey";
const std::string kCoreDataKitImportAttributeValueClassName = "attributeValueClassName";
const std::string kCoreDataKitImportDateFormatKey = "dateFormat";
// The quoted 'Z' is matched as a plain letter and sets no time zone; the zone is the one
// dateFromString gives its formatter.
const std::string kCoreDataKitImportDefaultDateFormat = "yyyy-MM-dd'T'HH:mm:ss'Z'";

namespace {

// Null when there is no user info, no such key or a value that is not a string; callers then use
// their default.
std::shared_ptr<NSString> infoText(const std::shared_ptr<NSDictionary>& info, const std::string& key) {
    return info ? as<NSString>(info->objectForKey(key)) : nullptr;
}

// An explicit null object in the data counts the same as no value.
bool isNull(const id& value) { return !value || value->valueKind() == NSValueKind::Null; }

// The value at a key path of dictionary data; nil for other data.
id valueAt(const id& data, const std::string& keyPath) {
    // Data that is a bare value, such as a number or a string, has no keys to look in. A dotted
    // path reaches into nested dictionaries.
    if (!as<NSDictionary>(data) || keyPath.empty()) return nullptr;
    return data->valueForKeyPath(keyPath);
}

id componentsArray(const std::shared_ptr<NSString>& text) {
    auto parts = newColorComponentsFromString(text);
    return NSArr({NSNumber::numberWithDouble(parts[0]), NSNumber::numberWithDouble(parts[1]),
                  NSNumber::numberWithDouble(parts[2]), NSNumber::numberWithDouble(parts[3])});
}

// The hooks are found by a cross-cast, so the object's own class has to derive from
// CDKImportHooks; otherwise this is null and callers carry on without them.
CDKImportHooks* hooksOf(const std::shared_ptr<NSManagedObject>& object) {
    return dynamic_cast<CDKImportHooks*>(object.get());
}

// Turns a relationship's value into a list of items to resolve. A to-one value is passed on whole,
// whatever it is; for a to-many relationship an array keeps its order, a set gives its members in
// no set order, and a single value becomes a list of one.
std::vector<id> itemsOf(const id& value, bool toMany) {
    std::vector<id> items;
    if (!toMany) {
        items.push_back(value);
    } else if (auto list = as<NSArray>(value)) {
        for (std::size_t i = 0; i < list->count(); ++i) items.push_back(list->objectAtIndex(i));
    } else if (auto set = as<NSSet>(value)) {
        auto all = set->allObjects();
        for (std::size_t i = 0; i < all->count(); ++i) items.push_back(all->objectAtIndex(i));
    } else {
        items.push_back(value);
    }
    return items;
}

void importInto(const std::shared_ptr<NSManagedObject>& object, const id& data, bool update) {
    auto hooks = hooksOf(object);
    if (hooks) hooks->willImport();
    CDK_setAttributesForKeysWithDictionary(object, data);
    // Related objects are made and searched for in the object's own context, because Core Data
    // does not allow relationships between objects of different contexts.
    auto context = object->managedObjectContext();
    CDK_setRelationshipsForKeysWithDictionary(object, data,
                                              [&](const std::shared_ptr<NSRelationshipDescription>& relationship,
                                                  const id& item) -> std::shared_ptr<NSManagedObject> {
                                                  auto destination = relationship->destinationEntity();
                                                  if (as<NSDictionary>(item)) {
                                                      // The mode is handed down, so an update also matches
                                                      // nested dictionaries against existing objects,
                                                      // while an import inserts a new object for each.
                                                      if (update)
                                                          return CDKUpdateFromDictionary(destination, item, context);
                                                      return CDK_createInstanceFromDictionary(destination, item,
                                                                                              context);
                                                  }
                                                  // A value that is not a dictionary is taken as a
                                                  // primary key: 7 links to the stored object with
                                                  // that key and creates nothing when there is none.
                                                  return CDK_findObjectForRelationship(object, relationship, item);
                                              });
    if (hooks) hooks->didImport();
}

}  // namespace

// A variable and not a function, so another reader can be put in its place; the one set here gives
// an array of four numbers.
CDKColorReader colorFromString = &componentsArray;

// Does not look for an existing object, so importing the same data twice inserts two objects.
std::shared_ptr<NSManagedObject> CDKImportFromDictionary(const std::shared_ptr<NSEntityDescription>& entity,
                                                         const id& data,
                                                         const std::shared_ptr<NSManagedObjectContext>& context) {
    return CDK_createInstanceFromDictionary(entity, data, context);
}

std::shared_ptr<NSManagedObject> CDKUpdateFromDictionary(const std::shared_ptr<NSEntityDescription>& entity,
                                                         const id& data,
                                                         const std::shared_ptr<NSManagedObjectContext>& context) {
    auto key = CDK_primaryKeyAttribute(entity);
    // The value is compared as it stands in the data, without the date and colour conversion that
    // an import applies.
    auto value = key ? CDK_valueForAttributeInData(data, key) : nullptr;
    std::shared_ptr<NSManagedObject> existing;
    // Without a primary key attribute or a value for it there is nothing to match, so the search
    // is skipped and a new object is inserted.
    if (key && !isNull(value)) {
        auto request = CDKRequest(entity);
        request->setPredicate(CDKEqualityPredicate(key->name(), value));
        existing = CDKExecuteFetchRequestAndReturnFirstObject(request, context);
    }
    // A newly inserted object takes the import path, so its nested dictionaries are inserted too
    // and not matched against existing objects.
    if (!existing) return CDK_createInstanceFromDictionary(entity, data, context);
    CDK_updateValuesForKeysWithDictionary(existing, data);
    return existing;
}

std::shared_ptr<NSArray> CDKImportFromArray(const std::shared_ptr<NSEntityDescription>& entity,
                                            const std::shared_ptr<NSArray>& list,
                                            const std::shared_ptr<NSManagedObjectContext>& context) {
    // Filled inside the save block, which captures it by reference, and read by the fetch below.
    // Identifiers carry the result over because managed objects belong to the context that made
    // them, and the caller wants them in its own.
    std::vector<id> identifiers;
    CDKCoreDataAction::saveDataWithBlock([&](const std::shared_ptr<NSManagedObjectContext>& local) {
        // A null list imports nothing, and the fetch then asks for no identifiers.
        for (std::size_t i = 0; list && i < list->count(); ++i) {
            auto object = CDK_createInstanceFromDictionary(entity, list->objectAtIndex(i), local);
            if (!object) continue;
            // Best effort: on failure the object keeps its temporary identifier.
            (void)local->obtainPermanentIDsForObjects(NSArr({object}), nullptr);
            // Read only after permanent identifiers were asked for, since a temporary one is
            // replaced on saving and would not find the object in the other context.
            identifiers.push_back(object->objectID());
        }
    });
    auto request = CDKRequest(entity);
    // The request has no sort descriptors, so the objects need not come back in the order of
    // `list`.
    request->setPredicate(NSPredicate::predicateWithFormat("self IN %@", NSArray::arrayWithObjects(identifiers)));
    return CDKExecuteFetchRequest(request, context);
}

void CDK_importValuesForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data) {
    importInto(object, data, false);
}

void CDK_updateValuesForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data) {
    importInto(object, data, true);
}

void CDK_setAttributesForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data) {
    for (const auto& attribute : object->entity()->attributes()) {
        auto key = CDK_lookupKeyForAttribute(data, attribute);
        // A key missing from the data leaves the attribute as it is. An explicit null is found as
        // a key, and the attribute is then set to null.
        if (!key) continue;
        auto value = CDK_valueForAttribute(attribute, data, key->text());
        // The object's hook has the first say; only when it does not report the value as handled
        // is the attribute set here.
        if (!CDK_importValue(object, value, attribute->name())) object->setValueForKey(value, attribute->name());
    }
}

void CDK_setRelationshipsForKeysWithDictionary(const std::shared_ptr<NSManagedObject>& object, const id& data,
                                               const CDKRelatedObjectResolver& resolve) {
    auto hooks = hooksOf(object);
    for (const auto& relationship : object->entity()->relationships()) {
        auto mapped = infoText(relationship->userInfo(), kCoreDataKitImportAttributeKeyMapKey);
        // Relationships have one mapped key and no numbered alternatives.
        auto value = valueAt(data, mapped ? mapped->text() : relationship->name());
        // Unlike for attributes, an explicit null does not clear anything: the relationship stays
        // as it was.
        if (isNull(value)) continue;
        // The hook gets the whole raw value, before it is split into items.
        if (CDK_importValue(object, value, relationship->name())) continue;
        for (const auto& item : itemsOf(value, relationship->isToMany())) {
            if (hooks && !hooks->shouldImport(item)) continue;
            // An item that resolves to nothing is passed over. Items are added to a to-many
            // relationship, and members already there are not removed.
            if (auto related = resolve(relationship, item)) CDK_addObjectForRelationship(object, related, relationship);
        }
    }
}

id CDK_valueForAttribute(const std::shared_ptr<NSAttributeDescription>& attribute, const id& data,
                         const std::string& keyPath) {
    id value = valueAt(data, keyPath);
    if (isNull(value)) return nullptr;
    auto info = attribute->userInfo();
    // A class name in the user info comes before the one the model gives for the attribute.
    auto className = infoText(info, kCoreDataKitImportAttributeValueClassName);
    if (!className && !attribute->attributeValueClassName().empty())
        className = NSStr(attribute->attributeValueClassName());
    // Any class name ending in "Color", such as "UIColor", sends the value's text to the colour
    // reader, before the attribute type is looked at.
    if (className && className->hasSuffix("Color")) return colorFromString(value->description());
    if (attribute->attributeType() == NSDateAttributeType) {
        auto date = as<NSDate>(value);
        // A value that is already a date needs no parsing; anything else is read from its text
        // with the attribute's own format or the default one.
        if (!date) {
            auto format = infoText(info, kCoreDataKitImportDateFormatKey);
            date = dateFromString(value->description(), format ? format->text() : kCoreDataKitImportDefaultDateFormat);
        }
        // Text that could not be read as a date stays null through this call.
        return adjustDateForDST(date);
    }
    return value;
}

// False for an object without hooks, which tells the caller to set the value itself.
bool CDK_importValue(const std::shared_ptr<NSManagedObject>& object, const id& value, const std::string& key) {
    auto hooks = hooksOf(object);
    return hooks && hooks->importValueForKey(value, key);
}

std::shared_ptr<NSManagedObject> CDK_findObjectForRelationship(
    const std::shared_ptr<NSManagedObject>& object, const std::shared_ptr<NSRelationshipDescription>& relationship,
    const id& value) {
    auto destination = relationship->destinationEntity();
    auto key = CDK_primaryKey(relationship);
    // All three are needed for a search; a missing one means no related object, which the caller
    // skips.
    if (!destination || !key || isNull(value)) return nullptr;
    auto request = CDKRequest(destination);
    request->setPredicate(CDKEqualityPredicate(key->text(), value));
    return CDKExecuteFetchRequestAndReturnFirstObject(request, object->managedObjectContext());
}

void CDK_addObjectForRelationship(const std::shared_ptr<NSManagedObject>& object,
                                  const std::shared_ptr<NSManagedObject>& related,
                                  const std::shared_ptr<NSRelationshipDescription>& relationship) {
    try {
        if (!relationship->isToMany()) {
            // A to-one relationship is replaced by the new object, so the last one set stays.
            object->setValueForKey(related, relationship->name());
        } else if (relationship->isOrdered()) {
            // The mutable collection is a proxy that writes through to the object, so nothing has
            // to be set back. Adding an object that is already a member changes nothing.
            object->mutableOrderedSetValueForKey(relationship->name())->addObject(related);
        } else {
            object->mutableSetValueForKey(relationship->name())->addObject(related);
        }
    } catch (const std::exception&) {
        // A related object the relationship refuses is left out.
    }
}

// Without an entry in the user info the name is derived from the entity's: "Person" is searched
// for as "personID". The result can be null, so callers test it.
std::shared_ptr<NSAttributeDescription> CDK_primaryKeyAttribute(const std::shared_ptr<NSEntityDescription>& entity) {
    if (!entity) return nullptr;
    auto name = infoText(entity->userInfo(), kCoreDataKitImportEntityPrimaryKey);
    return entity->attributeNamed(name ? name->text() : primaryKeyNameFromString(entity->name()));
}

std::shared_ptr<NSManagedObject> CDK_createInstanceFromDictionary(
    const std::shared_ptr<NSEntityDescription>& entity, const id& data,
    const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!entity || !context) return nullptr;
    // The object is inserted before it is filled, so data that is not a dictionary still leaves a
    // new object with its default values in the context.
    auto object = NSEntityDescription::insertNewObjectForEntityForName(entity->name(), context);
    CDK_importValuesForKeysWithDictionary(object, data);
    return object;
}

// The relationship's own entry comes first, then the name derived from the destination entity;
// with neither the result is null.
std::shared_ptr<NSString> CDK_primaryKey(const std::shared_ptr<NSRelationshipDescription>& relationship) {
    if (auto name = infoText(relationship->userInfo(), kCoreDataKitImportRelationshipPrimaryKey)) return name;
    auto destination = relationship->destinationEntity();
    return destination ? NSStr(primaryKeyNameFromString(destination->name())) : nullptr;
}

// An attribute has no destination entity to take a key from, so this overload has no answer to
// give.
std::shared_ptr<NSString> CDK_primaryKey(const std::shared_ptr<NSAttributeDescription>&) { return nullptr; }

// Finds under which key the data holds the attribute: the mapped name, or the attribute's own when
// none is mapped, then the numbered alternatives in order. Null means that no key matched.
std::shared_ptr<NSString> CDK_lookupKeyForAttribute(const id& data,
                                                    const std::shared_ptr<NSAttributeDescription>& attribute) {
    if (as<NSNumber>(data)) return nullptr;
    auto info = attribute->userInfo();
    auto main = infoText(info, kCoreDataKitImportAttributeKeyMapKey);
    auto key = main ? main : NSStr(attribute->name());
    // An explicit null under this key counts as found, so the alternatives are not tried.
    if (valueAt(data, key->text())) return key;
    for (int n = 1; n <= 9; ++n) {
        auto alternative = infoText(info, kCoreDataKitImportAttributeKeyMapKey + "." + std::to_string(n));
        // The numbering must have no gap: with ".1" and ".3" but no ".2", the third is not
        // reached.
        if (!alternative) break;
        if (valueAt(data, alternative->text())) return alternative;
    }
    return nullptr;
}

// Gives the raw value, without the conversions of CDK_valueForAttribute.
id CDK_valueForAttributeInData(const id& data, const std::shared_ptr<NSAttributeDescription>& attribute) {
    auto key = CDK_lookupKeyForAttribute(data, attribute);
    return key ? valueAt(data, key->text()) : nullptr;
}

std::shared_ptr<NSString> CDK_lookupKeyForRelationship(const id& data,
                                                       const std::shared_ptr<NSRelationshipDescription>& relationship) {
    (void)data;
    auto key = CDK_primaryKey(relationship);
    auto destination = relationship->destinationEntity();
    // Translates the primary key's attribute name into the key the data uses: if "personID" is
    // mapped to "id", the answer is "id". When the destination has no such attribute, the primary
    // key name itself is returned.
    auto attribute = destination && key ? destination->attributeNamed(key->text()) : nullptr;
    if (!attribute) return key;
    auto mapped = infoText(attribute->userInfo(), kCoreDataKitImportAttributeKeyMapKey);
    return mapped ? mapped : NSStr(attribute->name());
}

id CDK_relatedValueForRelationship(const id& data, const std::shared_ptr<NSRelationshipDescription>& relationship) {
    // A number has no keys to look in and is itself the related object's key value.
    if (as<NSNumber>(data)) return data;
    auto key = CDK_lookupKeyForRelationship(data, relationship);
    return key ? valueAt(data, key->text()) : nullptr;
}

std::shared_ptr<NSString> CDK_capitalizedFirstCharaterString(const std::shared_ptr<NSString>& string) {
    return string ? NSStr(attributeNameFromString(string->text())) : nullptr;
}

std::string attributeNameFromString(const std::string& name) {
    std::string out = name;
    // Changes the first character only: "name" becomes "Name". The cast matters because
    // std::toupper is undefined for a negative char.
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

// Lowers the first letter and appends "ID": "OrderItem" becomes "orderItemID", and an empty name
// gives just "ID".
std::string primaryKeyNameFromString(const std::string& name) {
    std::string out = name;
    if (!out.empty()) out[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[0])));
    return out + "ID";
}

std::shared_ptr<NSDate> dateFromString(const std::shared_ptr<NSString>& text, const std::string& format) {
    if (!text) return nullptr;
    NSDateFormatter formatter;
    // Zone and locale are those of the device, so the same text can give another moment, or none,
    // under other settings.
    formatter.setTimeZone(NSTimeZone::localTimeZone());
    formatter.setLocale(NSLocale::currentLocale());
    formatter.setDateFormat(format);
    return formatter.dateFromString(text);
}

std::shared_ptr<NSDate> adjustDateForDST(const std::shared_ptr<NSDate>& date) {
    if (!date) return nullptr;
    // Adds the offset in force at that date: with a one-hour summer time, a July date moves 3600
    // seconds later and a January date does not move.
    return date->dateByAddingTimeInterval(NSTimeZone::localTimeZone()->daylightSavingTimeOffsetForDate(*date));
}

// Reads integer components after "rgba(": "rgba(255,51,0,1)" gives 1, 0.2, 0 and 1. Components
// that are not reached stay 0, and so does the whole result for null or for text with another
// beginning.
std::array<double, 4> newColorComponentsFromString(const std::shared_ptr<NSString>& text) {
    std::array<double, 4> components{0, 0, 0, 0};
    if (!text) return components;
    const std::string& s = text->text();
    const auto paren = s.find('(');
    // Only the part before the parenthesis is tested, and it has to start with "rgba".
    if (s.substr(0, paren).rfind("rgba", 0) != 0) return components;
    // Without a parenthesis the position starts at the end, so the loop does not run and all
    // components stay 0.
    std::size_t i = paren == std::string::npos ? s.size() : paren;
    int count = 0;
    while (i < s.size() && count < 4) {
        const char c = s[i];
        if (c == '(' || c == ',' || c == ')') {
            ++i;
            continue;
        }
        std::size_t end = i;
        if (end < s.size() && (s[end] == '-' || s[end] == '+')) ++end;
        // Marks where the digits begin, after an optional sign, so that a sign alone is not taken
        // for a number.
        const std::size_t digits = end;
        while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
        if (end == digits) break;  // neither a separator nor an integer
        const long value = std::stol(s.substr(i, end - i));
        // The three colour components are scaled from 0 to 255 down to 0 to 1; the fourth is kept
        // as written.
        components[count] = count < 3 ? static_cast<double>(value) / 255.0 : static_cast<double>(value);
        ++count;
        i = end;
    }
    return components;
}
