/*
 * Gives key-value access to a managed object's properties by turning a key into a slot index of
 * the entity's layout and handing the storage work to CDAccess. Keys without a slot fall back to
 * NSObject. Working values and committed values sit in separate arrays indexed by slot, and
 * committed relationships are stored as identifiers that become objects when asked for. Reads
 * through a key fire a fault first, while changedValues and description leave a fault as it is.
 * The mutable proxies near the end send their edits to the owner's slot through CDAccess and
 * refill their own copy with reload.
 */
#include "CoreData/NSManagedObject.h"

#include <cstdio>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "CDAccess.h"
#include "CDToManyProxy.h"
#include "CoreData/NSAttributeDescription.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSOrderedSet.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"

namespace {

// Maps class names to factories. Lookups take the mutex shared and registrations take it
// exclusively, so objects can be made on several threads at once.
struct Registry {
    std::shared_mutex mutex;
    std::unordered_map<std::string, NSManagedObject::Factory> factories;
};

// Created on first use and deliberately not destroyed, so registration works from static
// initialisers in other translation units and lookups stay valid during static destruction at
// exit.
Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

// An NSDictionary cannot hold nil, so a property without a value goes in as NSNull.
id orNull(const id& value) { return value ? value : id(NSNull::null()); }

}  // namespace

NSManagedObject::NSManagedObject() = default;
NSManagedObject::~NSManagedObject() = default;

// Registering a name a second time replaces the earlier factory; objects already made are not
// affected.
void NSManagedObject::registerClass(const std::string& className, Factory factory) {
    if (className.empty() || !factory)
        NSException::raise(NSInvalidArgumentException, "+[NSManagedObject registerClass]: a name and a factory");
    Registry& r = registry();
    std::unique_lock<std::shared_mutex> lock(r.mutex);
    r.factories[className] = std::move(factory);
}

// Falls back to a plain NSManagedObject when the name is empty, has no factory, or its factory
// returns null, so callers get an object in each of these cases.
std::shared_ptr<NSManagedObject> NSManagedObject::makeObjectOfClass(const std::string& className) {
    // The factory is copied out under the lock and called after the lock is released. A factory
    // that registers another class would otherwise deadlock on the mutex.
    Factory factory;
    if (!className.empty()) {
        Registry& r = registry();
        std::shared_lock<std::shared_mutex> lock(r.mutex);
        auto found = r.factories.find(className);
        if (found != r.factories.end()) factory = found->second;
    }
    if (factory) {
        if (auto object = factory()) return object;
    }
    return std::shared_ptr<NSManagedObject>(new NSManagedObject());
}

// Builds a new object with a temporary identifier and its starting values, then inserts it if a
// context is given. With a null context the object stays free and can be passed to insertObject
// later, but until then its relationships cannot be set to an object.
std::shared_ptr<NSManagedObject> NSManagedObject::initWithEntity(
    const std::shared_ptr<NSEntityDescription>& entity, const std::shared_ptr<NSManagedObjectContext>& context) {
    auto object = CDAccess::makeObject(entity);
    const CDEntityLayout& layout = *object->layout_;
    // Must be set before insertObject below, which refuses an object whose identifier is not
    // temporary.
    object->objectID_ = CDAccess::temporaryID(object);
    // No row yet (committed_ stays empty); to-many relationships start from the shared empty list.
    object->values_.assign(layout.slots.size(), nullptr);
    // Attributes take the model's default, to-many slots the empty list, and to-one slots keep the
    // null from assign.
    for (const auto& slot : layout.slots) {
        auto& value = object->values_[static_cast<std::size_t>(slot.index)];
        if (slot.attribute) {
            value = slot.attribute->defaultValue();
        } else if (slot.isToMany()) {
            value = CDToManyValue::emptyList();
        }
    }
    if (context) context->insertObject(object);
    return object;
}

id NSManagedObject::valueForKey(const std::string& key) {
    // An object without a layout has no slots, so its keys go straight to NSObject.
    const int slot = layout_ ? layout_->slot(key) : -1;
    if (slot < 0) return NSObject::valueForKey(key);
    return primitiveValueForKey(key);
}

id NSManagedObject::primitiveValueForKey(const std::string& key) {
    const int slot = CDAccess::slotOf(*this, key);
    if (slot < 0) return NSObject::valueForKey(key);
    // A fault made by objectFor has nothing but null committed values until its row is read, so
    // firing has to come before the slot is looked at.
    CDAccess::fire(*this);
    const CDSlot& s = layout_->slots[static_cast<std::size_t>(slot)];
    switch (s.kind) {
        case CDSlot::Kind::Attribute:
            return CDAccess::current(*this, slot);
        case CDSlot::Kind::ToOne:
            return CDAccess::target(*this, slot);
        // The collection is built anew on each call from the current members. It is a snapshot:
        // later changes to the relationship do not show in it.
        case CDSlot::Kind::ToMany: {
            auto members = CDAccess::members(*this, slot);
            if (s.ordered) return NSOrderedSet::orderedSetWithObjects({members.begin(), members.end()});
            return NSSet::setWithObjects({members.begin(), members.end()});
        }
    }
    return nullptr;
}

namespace {

// Needs a non-null value, since it asks it for its class name. Both callers return early for nil
// and NSNull.
[[noreturn]] void raiseWrongValue(const NSManagedObject& object, const CDSlot& slot, const id& value) {
    NSException::raise(NSInvalidArgumentException,
                       "Unacceptable type of value for " + std::string(slot.isToMany() ? "to-many" : "to-one") +
                           " relationship: property = \"" + slot.name +
                           "\"; desired type = " + (slot.destination ? slot.destination->name : std::string("?")) +
                           "; given type = " + value->className() + "; value = " + value->descriptionText() +
                           " (object " + object.objectID()->descriptionText() + ")");
}

// The related object a relationship value names, checked.
NSManagedObject* relatedObject(NSManagedObject& object, const CDSlot& slot, const id& value) {
    // nil and NSNull both mean no object, which clears a to-one relationship and is skipped inside
    // a collection.
    if (isNilOrNull(value)) return nullptr;
    auto* related = dynamic_cast<NSManagedObject*>(value.get());
    // Entities are compared by pointer, so the object must have the very entity the relationship
    // points to; one of the same name from another model is refused.
    if (!related || !slot.destination || related->entity().get() != slot.destination->entity)
        raiseWrongValue(object, slot, value);
    auto mine = object.managedObjectContext();
    if (!mine)
        NSException::raise(NSInternalInconsistencyException,
                           "The relationship '" + slot.name + "' can only be set on an object in a context");
    if (related->managedObjectContext() != mine)
        NSException::raise(NSInvalidArgumentException, "Illegal attempt to establish a relationship '" + slot.name +
                                                           "' between objects in different contexts");
    return related;
}

// Accepts a set, an ordered set or an array, keeping the order in which the collection yields its
// elements. nil and NSNull give an empty list, which empties the relationship. The whole list is
// checked before setMembers runs, so one bad element raises while the relationship is still
// untouched.
std::vector<std::shared_ptr<NSManagedObject>> relatedObjects(NSManagedObject& object, const CDSlot& slot,
                                                             const id& value) {
    std::vector<std::shared_ptr<NSManagedObject>> list;
    if (isNilOrNull(value)) return list;
    auto add = [&](const id& element) {
        if (relatedObject(object, slot, element)) list.push_back(std::static_pointer_cast<NSManagedObject>(element));
    };
    if (auto set = as<NSSet>(value)) {
        for (const auto& element : *set) add(element);
    } else if (auto ordered = as<NSOrderedSet>(value)) {
        const auto array = ordered->array();
        for (const auto& element : *array) add(element);
    } else if (auto array = as<NSArray>(value)) {
        for (const auto& element : *array) add(element);
    } else {
        raiseWrongValue(object, slot, value);
    }
    return list;
}

}  // namespace

namespace {

// Sets a property: with notices and inverse maintenance (setValueForKey) or
// without either (setPrimitiveValue). False for a key the entity does not have.
bool setProperty(NSManagedObject& object, const CDEntityLayout* layout, const id& value, const std::string& key,
                 bool announced) {
    // A null layout counts as an unknown key, so the caller goes on to NSObject.
    const int slot = layout ? layout->slot(key) : -1;
    if (slot < 0) return false;
    const CDSlot& s = layout->slots[static_cast<std::size_t>(slot)];
    switch (s.kind) {
        case CDSlot::Kind::Attribute:
            CDAccess::setAttribute(object, slot, value, announced);
            break;
        // Arguments are checked by relatedObject before setToOne is entered, so a refused value
        // changes nothing. The two trailing flags cover notices and inverse upkeep and have the
        // same value here.
        case CDSlot::Kind::ToOne:
            CDAccess::setToOne(object, slot, relatedObject(object, s, value), announced, announced);
            break;
        case CDSlot::Kind::ToMany:
            CDAccess::setMembers(object, slot, relatedObjects(object, s, value), announced, announced);
            break;
    }
    return true;
}

}  // namespace

void NSManagedObject::setValueForKey(const id& value, const std::string& key) {
    if (!setProperty(*this, layout_, value, key, true)) NSObject::setValueForKey(value, key);
}

void NSManagedObject::setPrimitiveValue(const id& value, const std::string& key) {
    if (!setProperty(*this, &CDAccess::layoutOf(*this), value, key, false)) NSObject::setValueForKey(value, key);
}

// The key is ignored because firing works on the object as a whole.
void NSManagedObject::willAccessValueForKey(const std::string&) { CDAccess::fire(*this); }

void NSManagedObject::didAccessValueForKey(const std::string&) {}

namespace {

// Finds the slot for the mutable collection methods or raises. With ordered false any to-many slot
// will do, an ordered one included; with ordered true the slot must be ordered as well.
int toManySlot(NSManagedObject& object, const std::string& key, bool ordered, const char* method) {
    const int slot = CDAccess::slotOf(object, key);
    if (slot < 0) {
        // The qualified call skips the override in NSManagedObject. The raise after it makes sure
        // that a slot of -1 cannot reach the index below, even if this call returns.
        object.NSObject::valueForKey(key);  // raises NSUndefinedKeyException
        NSException::raise(NSUndefinedKeyException, key);
    }
    const CDSlot& s = CDAccess::layoutOf(object).slots[static_cast<std::size_t>(slot)];
    if (!s.isToMany() || (ordered && !s.ordered))
        NSException::raise(NSInvalidArgumentException, std::string(method) + ": \"" + key + "\" is not " +
                                                           (ordered ? "an ordered" : "a") + " to-many relationship");
    return slot;
}

}  // namespace

std::shared_ptr<NSMutableSet> NSManagedObject::mutableSetValueForKey(const std::string& key) {
    const int slot = toManySlot(*this, key, false, "mutableSetValueForKey");
    CDAccess::fire(*this);
    auto self = std::static_pointer_cast<NSManagedObject>(NSObject::self());
    // Each call makes a new proxy instead of handing out an earlier one. It starts without
    // members, so reload fills it before it is recorded and returned.
    auto proxy = std::make_shared<CDSetProxy>(self, slot);
    proxy->reload();
    proxies_.push_back(proxy);
    return proxy;
}

std::shared_ptr<NSMutableOrderedSet> NSManagedObject::mutableOrderedSetValueForKey(const std::string& key) {
    const int slot = toManySlot(*this, key, true, "mutableOrderedSetValueForKey");
    CDAccess::fire(*this);
    auto self = std::static_pointer_cast<NSManagedObject>(NSObject::self());
    auto proxy = std::make_shared<CDOrderedSetProxy>(self, slot);
    proxy->reload();
    proxies_.push_back(proxy);
    return proxy;
}

// Does not fire a fault: an object that is still a fault reports no changes and gets an empty
// dictionary.
std::shared_ptr<NSDictionary> NSManagedObject::changedValues() {
    auto result = NSMutableDictionary::dictionary();
    if (!layout_ || fault_) return result;
    for (const auto& slot : layout_->slots) {
        if (!CDAccess::slotChanged(*this, slot.index)) continue;
        // A changed property that is now nil appears as NSNull, which sets it apart from an
        // unchanged one, whose key is absent.
        result->setObjectForKey(orNull(primitiveValueForKey(slot.name)), slot.name);
    }
    return result;
}

// Returns the values as last committed, ignoring unsaved edits. An empty key list stands for all
// properties, and an unknown key raises.
std::shared_ptr<NSDictionary> NSManagedObject::committedValuesForKeys(const std::vector<std::string>& keys) {
    auto result = NSMutableDictionary::dictionary();
    CDAccess::fire(*this);
    auto context = context_.lock();
    auto add = [&](const CDSlot& slot) {
        id value = CDAccess::committed(*this, slot.index);
        // The committed value of a to-one slot is an identifier; objectFor gives the registered
        // object or a fault for it, without reading the row.
        if (slot.kind == CDSlot::Kind::ToOne && value && context) {
            value = CDAccess::objectFor(*context, std::static_pointer_cast<NSManagedObjectID>(value));
        } else if (slot.isToMany()) {
            // A null list on an object with a row means that the members have not been loaded yet,
            // so they are loaded and read again. Without a row there is nothing to load and the
            // result is an empty set.
            if (!value && hasRow_) {
                CDAccess::loadToMany(*this, slot.index);
                value = CDAccess::committed(*this, slot.index);
            }
            auto set = NSMutableSet::set();
            if (value && context)
                for (const auto& member : static_cast<const CDToManyValue&>(*value).members())
                    set->addObject(CDAccess::objectFor(*context, member));
            value = set;
        }
        result->setObjectForKey(orNull(value), slot.name);
    };
    if (keys.empty()) {
        for (const auto& slot : layout_->slots) add(slot);
    } else {
        for (const auto& key : keys) {
            const int slot = layout_->slot(key);
            if (slot < 0) {
                NSObject::valueForKey(key);  // raises NSUndefinedKeyException
                NSException::raise(NSUndefinedKeyException, key);
            }
            add(layout_->slots[static_cast<std::size_t>(slot)]);
        }
    }
    return result;
}

// Describes the object without firing it, so logging an object does not cause a store read.
std::shared_ptr<NSString> NSManagedObject::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string out = "<" + className() + ": " + address + "> (entity: " + (entity_ ? entity_->name() : "?") +
                      "; id: " + (objectID_ ? objectID_->URIRepresentation()->absoluteString()->text() : "?") +
                      "; data: ";
    if (fault_ || !layout_) return NSString::stringWithText(out + "<fault>)");
    out += "{";
    for (const auto& slot : layout_->slots) {
        const id& value = CDAccess::current(*this, slot.index);
        out += "\n    " + slot.name + " = ";
        // A to-many list that has not been loaded is null too and prints as nil.
        if (!value) {
            out += "nil";
        } else if (slot.isToMany()) {
            // Shows just the count. Describing the members could go round in circles through
            // inverse relationships.
            out += "<relationship with " + std::to_string(static_cast<const CDToManyValue&>(*value).members().size()) +
                   " objects>";
        } else {
            out += value->descriptionText();
        }
        out += ";";
    }
    return NSString::stringWithText(out + "\n})");
}

// ---- Proxies ----

NSManagedObject& CDToManyProxy::memberFrom(const id& object, const char* method) const {
    // Applies the checks of relatedObject to one proxy argument, except that nil is refused here
    // instead of meaning no object.
    const CDSlot& slot = CDAccess::layoutOf(*owner_).slots[static_cast<std::size_t>(slot_)];
    auto* member = dynamic_cast<NSManagedObject*>(object.get());
    if (!member || !slot.destination || member->entity().get() != slot.destination->entity)
        NSException::raise(NSInvalidArgumentException,
                           std::string(method) + ": " + (object ? object->descriptionText() : "nil") +
                               " is not an object of " + (slot.destination ? slot.destination->name : "?"));
    // Two objects without a context would compare equal, hence the second test for a null context.
    if (member->managedObjectContext() != owner_->managedObjectContext() || !member->managedObjectContext())
        NSException::raise(NSInvalidArgumentException, "Illegal attempt to establish a relationship '" + slot.name +
                                                           "' between objects in different contexts");
    return *member;
}

void CDSetProxy::addObject(const id& object) {
    NSManagedObject& member = memberFrom(object, "-[NSMutableSet addObject:]");
    // The index is the largest std::size_t, as a set has no position to give. The proxy's own
    // storage is not touched here; reload takes the members from the owner's slot.
    CDAccess::addMember(*owner_, slot_, member, static_cast<std::size_t>(-1), true, true);
}

void CDSetProxy::removeObject(const id& object) {
    auto* member = dynamic_cast<NSManagedObject*>(object.get());
    // nil or something other than a managed object cannot be a member, so removing it does nothing
    // instead of raising.
    if (!member) return;
    CDAccess::removeMember(*owner_, slot_, *member, true, true);
}

void CDSetProxy::reload() {
    // The new set is completed before it replaces the old one, so the proxy keeps its previous
    // contents if reading the members raises.
    Storage members;
    for (auto& member : CDAccess::members(*owner_, slot_)) members.insert(std::move(member));
    objects_ = std::move(members);
}

void CDOrderedSetProxy::insertObject(const id& object, std::size_t index) {
    // An index equal to count() appends: with 3 members, 0 to 3 are accepted and 4 raises.
    if (index > count()) raiseOutOfRange("insertObject:atIndex:", index);
    NSManagedObject& member = memberFrom(object, "-[NSMutableOrderedSet insertObject:atIndex:]");
    // An object already in the relationship stays where it is; inserting it again does not move
    // it.
    if (containsObject(object)) return;
    CDAccess::addMember(*owner_, slot_, member, index, true, true);
}

void CDOrderedSetProxy::removeObjectAtIndex(std::size_t index) {
    if (index >= count()) raiseOutOfRange("removeObjectAtIndex:", index);
    // This shared pointer keeps the member alive while the relationship lets go of it.
    auto member = std::static_pointer_cast<NSManagedObject>(objectAtIndex(index));
    CDAccess::removeMember(*owner_, slot_, *member, true, true);
}

void CDOrderedSetProxy::reload() {
    while (count()) removeStored(count() - 1);
    // The refill uses insertStored because insertObject would go back through addMember and edit
    // the relationship itself.
    std::size_t index = 0;
    for (const auto& member : CDAccess::members(*owner_, slot_)) insertStored(member, index++);
}
