// A managed object: one row of an entity, living in one context.
//
// Values. valueForKey and setValueForKey read and write the entity's
// attributes and relationships by name; a key the entity does not have goes to
// NSObject (a subclass answers its own keys first), which raises
// NSUndefinedKeyException ("NSUnknownKeyException"). An attribute reads as the
// object it holds (NSNumber, NSString, NSDate, NSData, or the transformable
// value); a to-one relationship as the related NSManagedObject or nil; a
// to-many as an NSSet (an NSOrderedSet when ordered) of related objects.
// setValueForKey stores the value as given (nil, NSNull and wrong classes are
// caught by validation at save time, not here) and announces the change to
// key-value observers (willChangeValueForKey / didChangeValueForKey), also
// for the keys that keyPathsForValuesAffectingValueForKey makes depend on it.
// Relationships take an NSManagedObject of the destination entity in the same
// context (or nil), or for a to-many an NSSet, NSOrderedSet or NSArray of them;
// anything else raises NSInvalidArgumentException. The inverse relationship is
// kept in step on the other side, with its own notices.
//
// Primitive access. primitiveValueForKey / setPrimitiveValue read and write
// without any notice and without inverse maintenance, for hand-written
// accessors; they still fire a fault and record the change.
// willAccessValueForKey fires the fault; didAccessValueForKey does nothing.
// mutableSetValueForKey and mutableOrderedSetValueForKey give live proxies of
// a to-many relationship: adding and removing through them changes the
// relationship (with inverse maintenance and notices), and they always show
// its current members.
//
// Faults. An object a fetch returns, or that objectWithID makes, is a fault
// (isFault) until one of its properties is read or written; its row is then
// taken from the fetch or read from the store, and awakeFromFetch runs. A
// fault whose row no longer exists raises NSObjectInaccessibleException when
// fired; an object that was already fired keeps its last values after its row
// is deleted by another context, and reads them safely.
//
// Lifetime. A context holds its objects weakly unless they have unsaved
// changes; keep a reference to the objects you use. Relationships refer to
// their objects by identifier, so objects never keep each other alive.
//
// Classes. NSManagedObject::registerClass<BookingMO>("BookingMO") makes every
// object of the entities whose managedObjectClassName is "BookingMO" an
// instance of BookingMO (which must be default-constructible and derive from
// NSManagedObject). Register before the first object of the entity is made.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSDictionary;
class NSEntityDescription;
class NSManagedObjectContext;
class NSManagedObjectID;
class NSMutableOrderedSet;
class NSMutableSet;
struct CDEntityLayout;
class CDToManyProxy;

class NSManagedObject : public NSObject {
public:
    using Factory = std::function<std::shared_ptr<NSManagedObject>()>;

    // Objects are made by contexts and initWithEntity; a subclass's default
    // constructor is what the registered factory calls.
    NSManagedObject();
    ~NSManagedObject() override;

    // A new object of the entity (of the entity's registered class), inserted
    // into context unless it is nil. An object outside any context keeps
    // attribute values but refuses relationships (NSInternalInconsistencyException)
    // until insertObject adds it to a context.
    static std::shared_ptr<NSManagedObject> initWithEntity(const std::shared_ptr<NSEntityDescription>& entity,
                                                           const std::shared_ptr<NSManagedObjectContext>& context);

    // The class registry: the factory makes the objects of every entity whose
    // managedObjectClassName is className. Registering again replaces it.
    static void registerClass(const std::string& className, Factory factory);
    template <class T>
    static void registerClass(const std::string& className) {
        registerClass(className, [] { return std::shared_ptr<NSManagedObject>(new T()); });
    }
    // A new, unattached object of the class registered for className, or a
    // plain NSManagedObject.
    static std::shared_ptr<NSManagedObject> makeObjectOfClass(const std::string& className);

    std::shared_ptr<NSEntityDescription> entity() const { return entity_; }
    std::shared_ptr<NSManagedObjectID> objectID() const { return objectID_; }
    // nil once the object has been removed from its context (reset, a merged
    // deletion, or a deletion that was saved) or the context is gone.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const { return context_.lock(); }

    bool isInserted() const { return inserted_; }
    bool isUpdated() const { return updated_; }
    bool isDeleted() const { return deleted_; }
    bool isFault() const { return fault_; }
    bool hasChanges() const { return inserted_ || updated_ || deleted_; }

    id valueForKey(const std::string& key) override;
    void setValueForKey(const id& value, const std::string& key) override;
    id primitiveValueForKey(const std::string& key);
    void setPrimitiveValue(const id& value, const std::string& key);
    void willAccessValueForKey(const std::string& key);
    void didAccessValueForKey(const std::string& key);
    // Raise NSInvalidArgumentException unless key names a to-many relationship
    // (an ordered one for the ordered proxy).
    std::shared_ptr<NSMutableSet> mutableSetValueForKey(const std::string& key);
    std::shared_ptr<NSMutableOrderedSet> mutableOrderedSetValueForKey(const std::string& key);

    // Property name to current value (NSNull for nil) of every property whose
    // value differs from the one last read from or saved to the store; every
    // set property of an inserted object.
    std::shared_ptr<NSDictionary> changedValues();
    // The values last read from or saved to the store (NSNull for nil), for the
    // given property names (every property when keys is empty).
    std::shared_ptr<NSDictionary> committedValuesForKeys(const std::vector<std::string>& keys);

    // Hooks for subclasses; the base versions do nothing.
    // After insertion into a context (once per object).
    virtual void awakeFromInsert() {}
    // After a fault has been fired with its row.
    virtual void awakeFromFetch() {}
    // Before the object's changes are written by a save, and after.
    virtual void willSave() {}
    virtual void didSave() {}
    // After the object has been turned back into a fault (refreshObject without merging).
    virtual void didTurnIntoFault() {}
    // Before deleteObject applies the delete rules.
    virtual void prepareForDeletion() {}

    std::string className() const override { return "NSManagedObject"; }
    // "<Class: 0x...> (entity: Name; id: <URI>; data: <fault>)" or "data: {key = value; ...}".
    std::shared_ptr<NSString> description() const override;

private:
    friend struct CDAccess;
    friend class CDToManyProxy;

    std::weak_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<NSEntityDescription> entity_;
    const CDEntityLayout* layout_ = nullptr;
    std::shared_ptr<NSManagedObjectID> objectID_;
    // Per property (in the entity's order): the values as last read from or
    // written to the store. An attribute's value; a to-one's NSManagedObjectID
    // or nil; a to-many's member list (nil while not loaded).
    std::vector<id> committed_;
    // The current values, in the same form; empty while they equal committed_.
    std::vector<id> values_;
    // The row version the committed values belong to (0 for none).
    int64_t version_ = 0;
    bool fault_ = false;
    // The committed values are present (from a fetch, a load or a save).
    bool hasRow_ = false;
    bool inserted_ = false;
    bool updated_ = false;
    bool deleted_ = false;
    bool awoken_ = false;
    // The row is known to be gone from the store.
    bool inaccessible_ = false;
    // The live to-many proxies handed out, kept current on every change.
    std::vector<std::weak_ptr<CDToManyProxy>> proxies_;
    // The object's place (1-based, 0 when absent) in each change list of its context.
    std::array<uint32_t, 7> listPlaces_{};
    // During a save: the new row's primary key, and the object's place among the new rows.
    int64_t pendingKey_ = 0;
    std::size_t pendingIndex_ = 0;
};
