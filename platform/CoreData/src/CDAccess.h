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
// share one list until one of them changes it (copy on write). A long list
// keeps an index for membership; a short one is searched.
class CDToManyValue : public NSObject {
public:
    CDToManyValue() = default;
    explicit CDToManyValue(std::vector<std::shared_ptr<NSManagedObjectID>> members);

    const std::vector<std::shared_ptr<NSManagedObjectID>>& members() const { return members_; }
    bool contains(const std::shared_ptr<NSManagedObjectID>& id) const { return indexOf(id) != npos; }
    // The member's position, or npos.
    std::size_t indexOf(const std::shared_ptr<NSManagedObjectID>& id) const;
    void insert(const std::shared_ptr<NSManagedObjectID>& id, std::size_t index);
    void remove(const std::shared_ptr<NSManagedObjectID>& id);
    // Replaces the members for which replacement gives another identifier.
    template <class Replacement>
    void replaceEach(Replacement replacement) {
        bool changed = false;
        for (auto& member : members_) {
            if (auto other = replacement(*member)) {
                member = std::move(other);
                changed = true;
            }
        }
        if (changed && index_) reindex();
    }
    std::shared_ptr<CDToManyValue> clone() const { return std::make_shared<CDToManyValue>(members_); }
    // One empty list that new objects share until they change it.
    static const std::shared_ptr<CDToManyValue>& emptyList();
    // Same members (in the same order when ordered).
    bool sameAs(const CDToManyValue& other, bool ordered) const;

    std::string className() const override { return "CDToManyValue"; }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    using Index = std::unordered_map<std::shared_ptr<NSManagedObjectID>, std::size_t, CDIDHash, CDIDEqual>;
    std::vector<std::shared_ptr<NSManagedObjectID>> members_;
    std::unique_ptr<Index> index_;
    void reindex();
};

// Objects in the order they were added, with constant-time membership: each
// object keeps its place in the lists of its context (NSManagedObject's
// listPlaces_, one per list), so no table is needed.
class CDObjectList {
public:
    enum Which : std::size_t {
        Inserted,
        Updated,
        Deleted,
        PendingInserted,
        PendingUpdated,
        PendingDeleted,
        PendingRefreshed,
        Count,
    };
    explicit CDObjectList(Which which) : which_(which) {}
    ~CDObjectList() { clear(); }
    CDObjectList(const CDObjectList&) = delete;
    CDObjectList& operator=(const CDObjectList&) = delete;

    bool add(const std::shared_ptr<NSManagedObject>& object);
    bool remove(const NSManagedObject* object);
    bool contains(const NSManagedObject* object) const;
    std::size_t size() const { return items_.size() - holes_; }
    bool empty() const { return size() == 0; }
    std::vector<std::shared_ptr<NSManagedObject>> objects() const;
    void clear();

private:
    Which which_;
    std::vector<std::shared_ptr<NSManagedObject>> items_;
    std::size_t holes_ = 0;
};

// A context's bookkeeping.
struct CDContextState {
    // Every object of the context with a permanent identifier, held weakly.
    std::unordered_map<std::shared_ptr<NSManagedObjectID>, std::weak_ptr<NSManagedObject>, CDIDHash, CDIDEqual>
        registered;
    std::size_t pruneAt = 1024;
    // Unsaved changes (strong references).
    CDObjectList inserted{CDObjectList::Inserted}, updated{CDObjectList::Updated}, deleted{CDObjectList::Deleted};
    // Changes not yet announced by processPendingChanges.
    CDObjectList pendingInserted{CDObjectList::PendingInserted}, pendingUpdated{CDObjectList::PendingUpdated},
        pendingDeleted{CDObjectList::PendingDeleted}, pendingRefreshed{CDObjectList::PendingRefreshed};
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
    // A new temporary identifier of the object, which it leads back to.
    static std::shared_ptr<NSManagedObjectID> temporaryID(const std::shared_ptr<NSManagedObject>& object);
    static std::shared_ptr<NSManagedObject> temporaryObject(const NSManagedObjectID& id) { return id.object_.lock(); }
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
    // The same with the object's own current values.
    static void commitCurrent(NSManagedObject& object, int64_t version);
    // The current values of every slot (the object must not be a fault).
    static const std::vector<id>& valuesOf(const NSManagedObject& object) {
        return object.values_.empty() ? object.committed_ : object.values_;
    }
    // Drops unsaved changes and turns the object into a fault.
    static void turnIntoFault(NSManagedObject& object);
    // Takes a new row and keeps the unsaved changes on top; returns the keys
    // whose visible values changed.
    static std::vector<std::string> mergeRow(NSManagedObject& object, CDRow&& row);
    // Replaces the temporary identifiers of objects that have their permanent
    // one by now, in every relationship value of the object (or of a row of it).
    static void remapIdentifiers(NSManagedObject& object);
    static void remapIdentifiers(std::vector<id>& values, const CDEntityLayout& entity);
    static void clearFlags(NSManagedObject& object) { object.inserted_ = object.updated_ = object.deleted_ = false; }
    static void setDeleted(NSManagedObject& object, bool deleted) { object.deleted_ = deleted; }
    static void setUpdated(NSManagedObject& object, bool updated) { object.updated_ = updated; }
    static bool hasRow(const NSManagedObject& object) { return object.hasRow_; }
    static int64_t version(const NSManagedObject& object) { return object.version_; }
    static bool isInaccessible(const NSManagedObject& object) { return object.inaccessible_; }
    static std::vector<id>& currentValues(NSManagedObject& object);
    static uint32_t& listPlace(NSManagedObject& object, std::size_t list) { return object.listPlaces_[list]; }
    // During a save: the primary key a new object gets, and its place among the new objects (0 otherwise).
    static int64_t& pendingKey(NSManagedObject& object) { return object.pendingKey_; }
    static std::size_t& pendingIndex(NSManagedObject& object) { return object.pendingIndex_; }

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
