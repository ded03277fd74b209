// The object store's internals: the one friend of the public classes, with
// the operations that contexts, objects and stores perform on each other.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CDModelLayout.h"
#include "CoreData/NSEntityDescription.h"
#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectID.h"
#include "CoreData/NSManagedObjectModel.h"
#include "CoreData/NSPersistentStore.h"
#include "CoreData/NSPersistentStoreCoordinator.h"

class CDStore;
class NSError;

// Hash and equality of identifiers, for maps keyed by them.
struct CDIDHash {
    std::size_t operator()(const std::shared_ptr<NSManagedObjectID>& id) const { return id->hash(); }
};
struct CDIDEqual {
    bool operator()(const std::shared_ptr<NSManagedObjectID>& a, const std::shared_ptr<NSManagedObjectID>& b) const {
        return a->isEqual(b);
    }
};
using CDIDSet = std::unordered_set<std::shared_ptr<NSManagedObjectID>, CDIDHash, CDIDEqual>;

// The members of a to-many relationship, by identifier, in order. Objects
// share one list until one of them changes it (copy on write).
class CDToManyValue : public NSObject {
public:
    CDToManyValue() = default;
    explicit CDToManyValue(std::vector<std::shared_ptr<NSManagedObjectID>> members);

    const std::vector<std::shared_ptr<NSManagedObjectID>>& members() const { return members_; }
    bool contains(const std::shared_ptr<NSManagedObjectID>& id) const { return index_.count(id) != 0; }
    std::size_t indexOf(const std::shared_ptr<NSManagedObjectID>& id) const;
    void insert(const std::shared_ptr<NSManagedObjectID>& id, std::size_t index);
    void remove(const std::shared_ptr<NSManagedObjectID>& id);
    // Replaces an identifier by another (a temporary one by its permanent one).
    void replace(const std::shared_ptr<NSManagedObjectID>& from, const std::shared_ptr<NSManagedObjectID>& to);
    std::shared_ptr<CDToManyValue> clone() const { return std::make_shared<CDToManyValue>(members_); }
    // Same members (in the same order when ordered).
    bool sameAs(const CDToManyValue& other, bool ordered) const;

    std::string className() const override { return "CDToManyValue"; }

private:
    std::vector<std::shared_ptr<NSManagedObjectID>> members_;
    std::unordered_map<std::shared_ptr<NSManagedObjectID>, std::size_t, CDIDHash, CDIDEqual> index_;
    void reindex();
};

// Objects in the order they were added, with constant-time membership.
class CDObjectList {
public:
    bool add(const std::shared_ptr<NSManagedObject>& object);
    bool remove(const NSManagedObject* object);
    bool contains(const NSManagedObject* object) const { return index_.count(object) != 0; }
    std::size_t size() const { return index_.size(); }
    bool empty() const { return index_.empty(); }
    std::vector<std::shared_ptr<NSManagedObject>> objects() const;
    void clear();

private:
    std::vector<std::shared_ptr<NSManagedObject>> items_;
    std::unordered_map<const NSManagedObject*, std::size_t> index_;
    std::size_t holes_ = 0;
};

// A context's bookkeeping.
struct CDContextState {
    // Every object of the context by identifier, held weakly.
    std::unordered_map<std::shared_ptr<NSManagedObjectID>, std::weak_ptr<NSManagedObject>, CDIDHash, CDIDEqual>
        registered;
    std::size_t pruneAt = 1024;
    // Unsaved changes (strong references).
    CDObjectList inserted, updated, deleted;
    // Changes not yet announced by processPendingChanges.
    CDObjectList pendingInserted, pendingUpdated, pendingDeleted, pendingRefreshed;
    bool saving = false;
};

// A row as a store reads it: the version and one value per slot (attribute
// values, to-one identifiers; to-many slots nil).
struct CDRow {
    int64_t version = 0;
    std::vector<id> values;
};

struct CDAccess {
    // Model.
    static bool sealed(const NSManagedObjectModel& model) { return model.sealed_; }
    static void sealModel(NSManagedObjectModel& model) {
        model.sealed_ = true;
        model.layoutProblem_ = compileLayouts(model);
    }
    static const std::string& layoutProblem(const NSManagedObjectModel& model) { return model.layoutProblem_; }
    static std::string compileLayouts(NSManagedObjectModel& model);
    static CDEntityLayout* layout(const NSEntityDescription& entity) { return entity.layout_.get(); }

    // Identifiers.
    static std::shared_ptr<NSManagedObjectID> permanentID(const std::shared_ptr<NSEntityDescription>& entity,
                                                          const std::shared_ptr<NSPersistentStore>& store,
                                                          int64_t primaryKey);
    static std::shared_ptr<NSManagedObjectID> temporaryID(const std::shared_ptr<NSEntityDescription>& entity);
    static int64_t primaryKey(const NSManagedObjectID& id) { return id.key_; }
    static uint64_t storeKeyOf(const NSManagedObjectID& id) { return id.storeKey_; }

    // Stores.
    static CDStore* backend(const NSPersistentStore& store) { return store.backend_.get(); }
    static uint64_t storeKey(const NSPersistentStore& store) { return store.key_; }
    // The store an entity's rows live in (the first store added), or null.
    static std::shared_ptr<NSPersistentStore> storeForEntity(const NSPersistentStoreCoordinator& coordinator,
                                                             const NSEntityDescription& entity);
    static std::recursive_mutex& coordinatorMutex(const NSPersistentStoreCoordinator& coordinator) {
        return coordinator.mutex_;
    }
    static const std::vector<std::shared_ptr<NSPersistentStore>>& stores(
        const NSPersistentStoreCoordinator& coordinator) {
        return coordinator.stores_;
    }

    // Contexts.
    static CDContextState& state(const NSManagedObjectContext& context) { return *context.state_; }
    static std::shared_ptr<NSManagedObjectContext> contextOf(const NSManagedObject& object) {
        return object.context_.lock();
    }

    // ---- Objects (CDObjectGraph.cpp) ----
    // A new unattached object of the entity's class, with its layout.
    static std::shared_ptr<NSManagedObject> makeObject(const std::shared_ptr<NSEntityDescription>& entity);
    static const CDEntityLayout& layoutOf(const NSManagedObject& object);
    // The slot of a key, or -1.
    static int slotOf(const NSManagedObject& object, const std::string& key);
    // The current value of a slot (the object must not be a fault).
    static const id& current(const NSManagedObject& object, int slot);
    static const id& committed(const NSManagedObject& object, int slot);
    // Whether a slot's current value differs from its committed one.
    static bool slotChanged(const NSManagedObject& object, int slot);
    // Fires the fault: takes the row from the store when the object has none.
    // Raises NSObjectInaccessibleException when it cannot.
    static void fire(NSManagedObject& object);
    // The same without raising: false when the row cannot be had.
    static bool tryFire(NSManagedObject& object);
    // Makes sure a to-many slot's members are known (reading them from the store).
    static void loadToMany(NSManagedObject& object, int slot);
    // Gives a fault its row (from a fetch) without firing it.
    static void fillRow(NSManagedObject& object, CDRow&& row);
    // The object's to-many members as objects of its context.
    static std::vector<std::shared_ptr<NSManagedObject>> members(NSManagedObject& object, int slot);
    // The to-one's object, or nil.
    static std::shared_ptr<NSManagedObject> target(NSManagedObject& object, int slot);

    // Changes (announced to observers when notify is set; the inverse kept
    // in step when maintain is set).
    static void setAttribute(NSManagedObject& object, int slot, const id& value, bool notify);
    static void setToOne(NSManagedObject& object, int slot, NSManagedObject* target, bool notify, bool maintain);
    static void addMember(NSManagedObject& object, int slot, NSManagedObject& member, std::size_t index, bool notify,
                          bool maintain);
    static void removeMember(NSManagedObject& object, int slot, NSManagedObject& member, bool notify, bool maintain);
    // Sets a to-many relationship to exactly these members, in order.
    static void setMembers(NSManagedObject& object, int slot, const std::vector<std::shared_ptr<NSManagedObject>>& list,
                           bool notify, bool maintain);
    // Records that the object changed (updated set, pending announcement).
    static void markChanged(NSManagedObject& object);
    // Brings the live to-many proxies of a slot up to date.
    static void refreshProxies(NSManagedObject& object, int slot);

    // State transitions.
    static void setInserted(NSManagedObject& object, const std::shared_ptr<NSManagedObjectContext>& context);
    static void attach(NSManagedObject& object, const std::shared_ptr<NSManagedObjectContext>& context,
                       const std::shared_ptr<NSManagedObjectID>& id);
    // Leaves the context: the object keeps its values but can no longer fire.
    static void detach(NSManagedObject& object, bool rowGone);
    static void setObjectID(NSManagedObject& object, std::shared_ptr<NSManagedObjectID> id) {
        object.objectID_ = std::move(id);
    }
    // After a save wrote the object: its values become its committed row.
    static void commitSaved(NSManagedObject& object, std::vector<id> row, int64_t version);
    // Drops unsaved changes and turns the object into a fault.
    static void turnIntoFault(NSManagedObject& object);
    // Takes a new row and keeps the unsaved changes on top; returns the keys
    // whose visible values changed.
    static std::vector<std::string> mergeRow(NSManagedObject& object, CDRow&& row);
    // Replaces identifiers in every relationship value of the object.
    static void remapIdentifiers(
        NSManagedObject& object,
        const std::unordered_map<const NSManagedObjectID*, std::shared_ptr<NSManagedObjectID>>& map);
    static void clearFlags(NSManagedObject& object) { object.inserted_ = object.updated_ = object.deleted_ = false; }
    static void setDeleted(NSManagedObject& object, bool deleted) { object.deleted_ = deleted; }
    static void setUpdated(NSManagedObject& object, bool updated) { object.updated_ = updated; }
    static bool hasRow(const NSManagedObject& object) { return object.hasRow_; }
    static int64_t version(const NSManagedObject& object) { return object.version_; }
    static bool isInaccessible(const NSManagedObject& object) { return object.inaccessible_; }
    static std::vector<id>& currentValues(NSManagedObject& object);

    // ---- Contexts (NSManagedObjectContext*.cpp) ----
    // The registered object for the identifier, or a new fault registered for it.
    static std::shared_ptr<NSManagedObject> objectFor(NSManagedObjectContext& context,
                                                      const std::shared_ptr<NSManagedObjectID>& id);
    static void registerObject(NSManagedObjectContext& context, const std::shared_ptr<NSManagedObject>& object);
    static void unregisterObject(NSManagedObjectContext& context, const NSManagedObject& object);
    // Reads an object's row from its store: false when it does not exist;
    // raises NSObjectInaccessibleException when the store cannot be read.
    static bool readRow(NSManagedObjectContext& context, const NSManagedObjectID& id, CDRow& row);
    // Reads a to-many relationship's member identifiers from the store.
    static std::vector<std::shared_ptr<NSManagedObjectID>> readMembers(NSManagedObjectContext& context,
                                                                       const NSManagedObject& object, int slot);
    // Gives the objects permanent identifiers from their stores (in a
    // transaction of their own unless one is open). False and an error on failure.
    // Refreshes a registered object (see NSManagedObjectContext::refreshObject); false when nothing changed.
    static bool refresh(NSManagedObjectContext& context, NSManagedObject& object, bool mergeChanges);
    static bool assignPermanentIDs(NSManagedObjectContext& context,
                                   const std::vector<std::shared_ptr<NSManagedObject>>& objects,
                                   std::shared_ptr<NSError>* error);
};
