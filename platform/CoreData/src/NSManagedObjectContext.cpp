/*
 * Keeps the objects of one context and the record of what has changed in them. A map of weak
 * pointers keyed by permanent identifier lets a row be represented by one object, while a new
 * object is found through its temporary identifier until it gets a permanent one. The inserted,
 * updated and deleted lists describe the unsaved state; a parallel group of pending lists gathers
 * changes until processPendingChanges empties them into one notification. Store reads run under
 * the coordinator's mutex and raise when the store is gone or fails. Missing rows are reported
 * separately from such failures.
 */
#include "CoreData/NSManagedObjectContext.h"

#include <algorithm>

#include "CDAccess.h"
#include "CDStore.h"
#include "CDToManyProxy.h"
#include "CoreData/CoreDataErrors.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"

namespace {

// The set has storage of its own, so a caller can clear the list straight afterwards, as
// processPendingChanges does.
std::shared_ptr<NSSet> setOf(const CDObjectList& list) {
    NSSet::Storage storage;
    storage.reserve(list.size());
    for (auto& object : list.objects()) storage.insert(std::move(object));
    return std::make_shared<NSSet>(std::move(storage));
}

// A fault can fire inside a plain property read, which has no error parameter, so the failure
// travels as an exception. existingObjectWithID turns it into an NSError.
[[noreturn]] void raiseStoreUnreadable(const NSManagedObjectID& id, const std::string& why) {
    NSException::raise(NSObjectInaccessibleException,
                       "The store of " + id.descriptionText() + " cannot be read: " + why);
}

}  // namespace

NSManagedObjectContext::NSManagedObjectContext() : state_(std::make_unique<CDContextState>()) {}

// Objects that outlive the context keep their values; their faults can no longer fire.
NSManagedObjectContext::~NSManagedObjectContext() = default;

void NSManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<NSPersistentStoreCoordinator> coordinator) {
    coordinator_ = std::move(coordinator);
}

// ---- Registration ----

void CDAccess::registerObject(NSManagedObjectContext& context, const std::shared_ptr<NSManagedObject>& object) {
    // A new object is found through its temporary identifier, which leads back to it.
    if (object->objectID()->isTemporaryID()) return;
    CDContextState& state = *context.state_;
    // Entries of objects that have died stay in the map until it reaches pruneAt, and are then
    // swept in one pass. The next limit is twice the number of survivors but at least 1024: 400
    // survivors give 1024, 3000 give 6000. This keeps the cost of sweeping small per registration.
    if (state.registered.size() >= state.pruneAt) {
        for (auto it = state.registered.begin(); it != state.registered.end();) {
            // erase returns the next valid iterator; advancing the erased one would be undefined.
            it = it->second.expired() ? state.registered.erase(it) : std::next(it);
        }
        state.pruneAt = std::max<std::size_t>(1024, state.registered.size() * 2);
    }
    // Assignment replaces an entry whose object has died, which objectFor relies on when it makes
    // a new fault for the same row.
    state.registered[object->objectID()] = object;
}

// Takes the object out of the map and the three unsaved lists. The pending lists are left to the
// caller, because a notice about the object may still be due.
void CDAccess::unregisterObject(NSManagedObjectContext& context, const NSManagedObject& object) {
    CDContextState& state = *context.state_;
    // Objects with temporary identifiers are not in the map, so the lookup is skipped for them.
    auto found = object.objectID()->isTemporaryID() ? state.registered.end() : state.registered.find(object.objectID());
    if (found != state.registered.end()) {
        auto registered = found->second.lock();
        // The entry goes if it has expired or leads to this very object. If another live object is
        // registered under the identifier, its entry stays.
        if (!registered || registered.get() == &object) state.registered.erase(found);
    }
    state.inserted.remove(&object);
    state.updated.remove(&object);
    state.deleted.remove(&object);
}

// Turns an identifier into the context's object for it, making a fault if there is none. It does
// not read the store, so the returned fault may name a row that does not exist.
std::shared_ptr<NSManagedObject> CDAccess::objectFor(NSManagedObjectContext& context,
                                                     const std::shared_ptr<NSManagedObjectID>& id) {
    CDContextState& state = *context.state_;
    if (id->isTemporaryID()) {
        auto object = temporaryObject(*id);
        // A temporary identifier leads to its object wherever that lives, so the context has to be
        // compared before the object is returned.
        if (object && object->context_.lock().get() == &context) return object;
    } else {
        auto found = state.registered.find(id);
        if (found != state.registered.end()) {
            // An expired entry falls through to the code below, which makes a new fault and
            // registers it in its place.
            if (auto object = found->second.lock()) return object;
        }
    }
    // A fault for the row (a new object that is gone gets one that can never be fulfilled).
    auto object = makeObject(id->entity());
    object->context_ = std::static_pointer_cast<NSManagedObjectContext>(context.self());
    object->objectID_ = id;
    // Sized to the layout so that slot indexes are valid before the row has been read.
    object->committed_.assign(object->layout_->slots.size(), nullptr);
    object->fault_ = true;
    // Comes after objectID_ is set, since that is the key of the map. For a temporary identifier
    // it makes no entry.
    registerObject(context, object);
    return object;
}

namespace {

// Runs read with the store of the identifier's row under the coordinator's lock;
// raises NSObjectInaccessibleException when the store is gone.
template <class Read>
auto withStore(const std::shared_ptr<NSPersistentStoreCoordinator>& coordinator, const NSManagedObjectID& id,
               Read read) {
    auto store = id.persistentStore();
    if (!store || !coordinator) raiseStoreUnreadable(id, "the store has been removed");
    // The mutex is recursive, so a thread that already holds it can start another read. It is held
    // until read has produced its result, which also covers fetching the error message from the
    // database.
    std::lock_guard<std::recursive_mutex> guard(CDAccess::coordinatorMutex(*coordinator));
    // Looked up under the lock. A store object can exist without a backend, which is treated like
    // a store that has been removed.
    CDStore* backend = CDAccess::backend(*store);
    if (!backend) raiseStoreUnreadable(id, "the store has been removed");
    return read(*backend);
}

}  // namespace

// Returns false when the store was read and has no such row, and raises when the read itself
// failed. Callers depend on the difference: the first means the object is gone, the second says
// nothing about it.
bool CDAccess::readRow(NSManagedObjectContext& context, const NSManagedObjectID& id, CDRow& row) {
    return withStore(context.coordinator_, id, [&](CDStore& backend) {
        const CDStore::Found found = backend.readRow(*layout(*id.entity()), id.key_, row);
        if (found == CDStore::Found::Failed) raiseStoreUnreadable(id, backend.database().message());
        return found == CDStore::Found::Yes;
    });
}

// Returns identifiers in the order the store gives the keys. No objects are made at this point, so
// loading a large relationship does not create a fault for each member.
std::vector<std::shared_ptr<NSManagedObjectID>> CDAccess::readMembers(NSManagedObjectContext& context,
                                                                      const NSManagedObject& object, int slot) {
    const auto& id = *object.objectID_;
    const CDSlot& s = object.layout_->slots[static_cast<std::size_t>(slot)];
    return withStore(context.coordinator_, id, [&](CDStore& backend) {
        std::vector<int64_t> keys;
        if (!backend.readMembers(s, id.key_, keys)) raiseStoreUnreadable(id, backend.database().message());
        std::vector<std::shared_ptr<NSManagedObjectID>> members;
        members.reserve(keys.size());
        for (int64_t key : keys) members.push_back(backend.idFor(*s.destination, key));
        return members;
    });
}

// Works in two stages: keys are allocated for all entities first, and objects are changed only
// after that has succeeded. A failure on the way therefore leaves the objects with their temporary
// identifiers. Objects that already have permanent ones are passed over.
bool CDAccess::assignPermanentIDs(NSManagedObjectContext& context,
                                  const std::vector<std::shared_ptr<NSManagedObject>>& objects,
                                  std::shared_ptr<NSError>* error) {
    auto coordinator = context.coordinator_;
    std::vector<std::shared_ptr<NSManagedObject>> pending;
    for (const auto& object : objects)
        if (object->objectID_->isTemporaryID()) pending.push_back(object);
    // With nothing to assign the call succeeds, even without a coordinator or a store.
    if (pending.empty()) return true;
    // Declared outside the block below so that the lock lasts to the end of the function.
    std::unique_lock<std::recursive_mutex> guard;
    std::shared_ptr<NSPersistentStore> store;
    if (coordinator) {
        guard = std::unique_lock<std::recursive_mutex>(coordinator->mutex_);
        store = storeForEntity(*coordinator, *pending.front()->entity_);
    }
    if (!store || !store->backend_) {
        NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreSaveError,
                                               "There is no persistent store to give the objects identifiers"));
        return false;
    }
    CDStore& backend = *store->backend_;
    // One block of keys per entity, in the order the objects come.
    std::unordered_map<const CDEntityLayout*, std::vector<std::shared_ptr<NSManagedObject>>> byEntity;
    // The iteration order of an unordered_map is unspecified, so the entities are also listed by
    // first appearance. For objects A1, B1, A2 the order is A, then B, with two keys for A and one
    // for B.
    std::vector<const CDEntityLayout*> order;
    for (const auto& object : pending) {
        auto& list = byEntity[object->layout_];
        if (list.empty()) order.push_back(object->layout_);
        list.push_back(object);
    }
    std::vector<std::pair<std::shared_ptr<NSManagedObject>, std::shared_ptr<NSManagedObjectID>>> assigned;
    for (const CDEntityLayout* entity : order) {
        auto& list = byEntity[entity];
        int64_t first = 0;
        if (!backend.allocateKeys(*entity, static_cast<int64_t>(list.size()), first)) {
            NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreSaveError, "The store cannot hand out keys",
                                                   backend.database().resultCode(), backend.database().message()));
            return false;
        }
        // Keys in a block are consecutive: if first is 11, the two objects of the entity get 11
        // and 12.
        for (std::size_t i = 0; i < list.size(); ++i)
            assigned.emplace_back(list[i], backend.idFor(*entity, first + static_cast<int64_t>(i)));
    }
    for (auto& [object, id] : assigned) {
        object->objectID_ = std::move(id);
        // The identifier is permanent now, so the object enters the map for the first time.
        registerObject(context, object);
    }
    // Relationship values hold identifiers, so changed objects may still refer to the new ones by
    // their temporary identifiers. The pass runs after the last assignment, when the permanent
    // ones are in place.
    CDContextState& state = *context.state_;
    for (const auto* list : {&state.inserted, &state.updated, &state.deleted})
        for (const auto& object : list->objects()) remapIdentifiers(*object);
    return true;
}

// ---- Inserting and deleting ----

void NSManagedObjectContext::insertObject(const std::shared_ptr<NSManagedObject>& object) {
    // Puts a new object into this context. Inserting it again into the same context does nothing,
    // while an object of another context or one with a permanent identifier raises. The checks
    // come before attach, so a refused object is left unchanged.
    if (!object) NSException::raise(NSInvalidArgumentException, "-[NSManagedObjectContext insertObject:]: nil");
    auto self = std::static_pointer_cast<NSManagedObjectContext>(NSObject::self());
    auto owner = object->managedObjectContext();
    if (owner == self) return;
    if (owner)
        NSException::raise(NSInvalidArgumentException,
                           "An NSManagedObject may only be in (or observed by) a single NSManagedObjectContext.");
    if (!object->entity() || !object->objectID()->isTemporaryID())
        NSException::raise(NSInvalidArgumentException,
                           "-[NSManagedObjectContext insertObject:]: only a new object made with initWithEntity "
                           "can be inserted");
    // Compared by pointer: an entity of the same name from another model instance does not count.
    // Without a coordinator there is no model to compare with and the check is skipped.
    if (coordinator_ && coordinator_->managedObjectModel()->entityNamed(object->entity()->name()) != object->entity())
        NSException::raise(NSInvalidArgumentException, "-[NSManagedObjectContext insertObject:]: the object's entity " +
                                                           object->entity()->name() +
                                                           " is not in the model of the context's coordinator");
    CDAccess::attach(*object, self, object->objectID());
    CDAccess::registerObject(*this, object);
    CDAccess::setInserted(*object, self);
}

// Marks the object deleted, applies the delete rule of each relationship, and drops an object that
// was never saved from the context altogether. Cascading calls this method again for the targets.
void NSManagedObjectContext::deleteObject(const std::shared_ptr<NSManagedObject>& object) {
    if (!object) NSException::raise(NSInvalidArgumentException, "-[NSManagedObjectContext deleteObject:]: nil");
    if (object->managedObjectContext().get() != this)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSManagedObjectContext deleteObject:]: the object belongs to another context");
    // Also ends cascades that run in a circle. If A cascades to B and B back to A, A already
    // carries the deleted mark when B's relationships are walked.
    if (object->isDeleted()) return;
    CDContextState& state = *state_;
    const bool wasInserted = object->isInserted();
    // A new object has its values in memory and needs no firing. If tryFire fails for a saved one,
    // its relationships cannot be walked, but it is still marked deleted.
    const bool reachable = wasInserted || CDAccess::tryFire(*object);
    // Called before the mark is set and the delete rules run, so an override still sees the
    // relationships intact.
    object->prepareForDeletion();
    CDAccess::setDeleted(*object, true);
    if (!wasInserted) {
        // A saved object moves from the updated lists to the deleted one, so it is not in both. A
        // new object has no row to remove and therefore does not enter state.deleted.
        CDAccess::setUpdated(*object, false);
        state.updated.remove(object.get());
        state.pendingUpdated.remove(object.get());
        state.deleted.add(object);
    }
    state.pendingDeleted.add(object);
    if (reachable) {
        const CDEntityLayout& layout = CDAccess::layoutOf(*object);
        for (const auto& slot : layout.slots) {
            if (!slot.isRelationship()) continue;
            std::vector<std::shared_ptr<NSManagedObject>> targets;
            if (slot.isToMany()) {
                // The targets are collected first because the rules below change the relationship
                // while the loop runs.
                targets = CDAccess::members(*object, slot.index);
            } else if (auto target = CDAccess::target(*object, slot.index)) {
                targets.push_back(target);
            }
            switch (slot.deleteRule) {
                case NSNullifyDeleteRule:
                    for (const auto& target : targets) {
                        if (slot.isToMany()) {
                            CDAccess::removeMember(*object, slot.index, *target, true, true);
                        } else {
                            // For a to-one relationship targets holds at most one object, so this
                            // runs once or not at all.
                            CDAccess::setToOne(*object, slot.index, nullptr, true, true);
                        }
                    }
                    break;
                case NSCascadeDeleteRule:
                    for (const auto& target : targets)
                        if (!target->isDeleted()) deleteObject(target);
                    break;
                // Both rules leave the targets and the relationship as they are at this point.
                case NSDenyDeleteRule:
                case NSNoActionDeleteRule:
                    break;
            }
        }
    }
    if (wasInserted) {
        // Never saved: it simply leaves the context.
        const bool announced = !state.pendingInserted.remove(object.get());
        // The removal above succeeds if the insertion had not been announced yet. In that case the
        // deletion is dropped too: insert followed by delete with no processPendingChanges between
        // them produces no notice for the object. If the insertion was announced, the object stays
        // in pendingDeleted so that observers hear of its end.
        if (!announced) state.pendingDeleted.remove(object.get());
        CDAccess::unregisterObject(*this, *object);
        CDAccess::detach(*object, false);
    }
}

// ---- Finding objects ----

std::shared_ptr<NSManagedObject> NSManagedObjectContext::objectWithID(const std::shared_ptr<NSManagedObjectID>& id) {
    // Returns an object without checking that its row exists; an unregistered identifier gives a
    // fault. Use existingObjectWithID when the row has to be there.
    if (!id) NSException::raise(NSInvalidArgumentException, "-[NSManagedObjectContext objectWithID:]: nil");
    if (auto object = objectRegisteredForID(id)) return object;
    // A temporary identifier cannot be looked up in a store, so not finding its object in this
    // context is final.
    if (id->isTemporaryID())
        NSException::raise(NSInvalidArgumentException,
                           "-[NSManagedObjectContext objectWithID:]: the temporary identifier " +
                               id->descriptionText() + " belongs to another context");
    auto store = id->persistentStore();
    if (!coordinator_ || !store || store->persistentStoreCoordinator() != coordinator_)
        NSException::raise(NSInvalidArgumentException, "-[NSManagedObjectContext objectWithID:]: the identifier " +
                                                           id->descriptionText() +
                                                           " names no store of this context's coordinator");
    return CDAccess::objectFor(*this, id);
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::objectRegisteredForID(
    const std::shared_ptr<NSManagedObjectID>& id) const {
    // Looks up without creating anything. An entry whose object has died yields null from lock,
    // just like a missing one.
    if (!id) return nullptr;
    if (id->isTemporaryID()) {
        auto object = CDAccess::temporaryObject(*id);
        return object && object->managedObjectContext().get() == this ? object : nullptr;
    }
    auto found = state_->registered.find(id);
    return found == state_->registered.end() ? nullptr : found->second.lock();
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::existingObjectWithID(
    const std::shared_ptr<NSManagedObjectID>& id, std::shared_ptr<NSError>* error) {
    // Fills in the error and returns null, so each failing path can return its result directly.
    // The identifier is added to the info if there is one.
    auto missing = [&] {
        auto info = NSMutableDictionary::dictionary();
        info->setObjectForKey(NSStr("The object does not exist in the store"), NSLocalizedDescriptionKey);
        if (id) info->setObjectForKey(id, "NSObjectID");
        NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSManagedObjectReferentialIntegrityError, info));
        return nullptr;
    };
    if (!id) return missing();
    std::shared_ptr<NSManagedObject> object = objectRegisteredForID(id);
    if (!object) {
        auto store = id->persistentStore();
        // The conditions are those for which objectWithID raises; here they produce an error
        // instead.
        if (id->isTemporaryID() || !coordinator_ || !store || store->persistentStoreCoordinator() != coordinator_)
            return missing();
        object = CDAccess::objectFor(*this, id);
    }
    if (object->isDeleted()) return missing();
    try {
        // Firing is what confirms the row. A false result means it is missing, while an unreadable
        // store raises and ends in the handler below.
        if (!CDAccess::tryFire(*object)) return missing();
    } catch (const NSExceptionError& exception) {
        NSSetError(error, CDSQLite::cocoaError(NSManagedObjectReferentialIntegrityError, exception.reason()));
        return nullptr;
    }
    return object;
}

bool NSManagedObjectContext::obtainPermanentIDsForObjects(const std::shared_ptr<NSArray>& objects,
                                                          std::shared_ptr<NSError>* error) {
    // Elements that are not inserted objects of this context are skipped silently. A nil array
    // gives an empty list, for which assignPermanentIDs reports success.
    std::vector<std::shared_ptr<NSManagedObject>> list;
    if (objects) {
        for (const auto& element : *objects) {
            auto object = as<NSManagedObject>(element);
            if (object && object->managedObjectContext().get() == this && object->isInserted()) list.push_back(object);
        }
    }
    return CDAccess::assignPermanentIDs(*this, list, error);
}

// ---- State ----

bool NSManagedObjectContext::hasChanges() const {
    // Looks at the unsaved lists, not the pending ones, so posting the change notification does
    // not make a context clean.
    return !state_->inserted.empty() || !state_->updated.empty() || !state_->deleted.empty();
}

std::shared_ptr<NSSet> NSManagedObjectContext::insertedObjects() const { return setOf(state_->inserted); }
std::shared_ptr<NSSet> NSManagedObjectContext::updatedObjects() const { return setOf(state_->updated); }
std::shared_ptr<NSSet> NSManagedObjectContext::deletedObjects() const { return setOf(state_->deleted); }

std::shared_ptr<NSSet> NSManagedObjectContext::registeredObjects() const {
    NSSet::Storage storage;
    for (const auto& [id, weak] : state_->registered)
        if (auto object = weak.lock()) storage.insert(object);
    // New objects with temporary identifiers are not in the map and are added here. One that
    // already has a permanent identifier is met twice, and the set keeps it once.
    for (auto& object : state_->inserted.objects()) storage.insert(std::move(object));
    return std::make_shared<NSSet>(std::move(storage));
}

// Detaches the objects and starts over with fresh state. Unsaved changes are lost, and pending
// ones are dropped without being announced.
void NSManagedObjectContext::reset() {
    // The array holds strong references, so the objects live until the notification has been
    // delivered even though the old state is gone.
    auto objects = NSMutableArray::array();
    for (const auto& [id, weak] : state_->registered) {
        if (auto object = weak.lock()) {
            CDAccess::detach(*object, false);
            objects->addObject(object);
        }
    }
    for (const auto& object : state_->inserted.objects()) {
        CDAccess::detach(*object, false);
        objects->addObject(object);
    }
    // Replaced before the notification is posted, so observers find the context already empty.
    state_ = std::make_unique<CDContextState>();
    NSNotificationCenter::defaultCenter()->postNotificationName(
        NSManagedObjectContextObjectsDidChangeNotification, self(),
        NSDictionary::dictionaryWithPairs({{NSStr(NSInvalidatedAllObjectsKey), objects}}));
}

void NSManagedObjectContext::processPendingChanges() {
    CDContextState& state = *state_;
    // Without this test each call would post a notification, even with nothing to tell.
    if (state.pendingInserted.empty() && state.pendingUpdated.empty() && state.pendingDeleted.empty() &&
        state.pendingRefreshed.empty())
        return;
    auto center = NSNotificationCenter::defaultCenter();
    // The sets are made only for someone to receive them (a big insert has
    // nobody following it in a background context).
    const bool heard = center->hasObserversForName(NSManagedObjectContextObjectsDidChangeNotification, this);
    auto info = NSMutableDictionary::dictionary();
    auto add = [&](CDObjectList& list, const std::string& key) {
        if (heard && !list.empty()) info->setObjectForKey(setOf(list), key);
        // Cleared whether or not anyone is listening, so a later observer does not receive old
        // changes. Since this happens before the post, changes made by an observer start a new
        // round, and a nested call finds nothing left to repeat.
        list.clear();
    };
    add(state.pendingInserted, NSInsertedObjectsKey);
    add(state.pendingUpdated, NSUpdatedObjectsKey);
    add(state.pendingDeleted, NSDeletedObjectsKey);
    add(state.pendingRefreshed, NSRefreshedObjectsKey);
    if (heard) center->postNotificationName(NSManagedObjectContextObjectsDidChangeNotification, self(), info);
}

void NSManagedObjectContext::refreshObject(const std::shared_ptr<NSManagedObject>& object, bool mergeChanges) {
    // A new object has no row to go back to and a deleted one is on its way out, so both are
    // ignored, as are nil and objects of other contexts.
    if (!object || object->managedObjectContext().get() != this || object->isInserted() || object->isDeleted()) return;
    // Announced only if refresh reports that it did something. The call below posts at once, along
    // with other changes that were waiting.
    if (CDAccess::refresh(*this, *object, mergeChanges)) state_->pendingRefreshed.add(object);
    processPendingChanges();
}

// Without merging, the object becomes a fault again and its unsaved changes are discarded. With
// merging, its row is read now and combined with them. Returns false if there was nothing to drop
// or the row no longer exists.
bool CDAccess::refresh(NSManagedObjectContext& context, NSManagedObject& object, bool mergeChanges) {
    CDContextState& state = *context.state_;
    const CDEntityLayout& layout = *object.layout_;
    // Called once before and once after the values change, so observers can see both old and new
    // ones. Keys that opt out of automatic notices are skipped both times.
    auto tell = [&object](const std::vector<std::string>& keys, bool before) {
        for (const auto& key : keys) {
            if (!object.automaticallyNotifiesObserversForKey(key)) continue;
            if (before) {
                object.willChangeValueForKey(key);
            } else {
                object.didChangeValueForKey(key);
            }
        }
    };
    // A fault has no local values to merge, so it takes this path whatever the flag says.
    if (!mergeChanges || object.fault_) {
        // A fault that holds no row either has nothing left to drop.
        if (!object.hasRow_ && object.fault_) return false;
        // Back to a fault: the keys with unsaved changes are the ones known to change.
        std::vector<std::string> keys;
        if (!object.fault_)
            for (const auto& slot : layout.slots)
                if (slotChanged(object, slot.index)) keys.push_back(slot.name);
        tell(keys, true);
        // The unsaved changes go away with the values, so the object must no longer count as
        // updated.
        state.updated.remove(&object);
        state.pendingUpdated.remove(&object);
        turnIntoFault(object);
        tell(keys, false);
        refreshProxies(object, -1);
        return true;
    }
    CDRow row;
    // If the row is gone the object keeps its values and no change notice is sent. A read failure
    // raises here, before anything has been changed.
    if (!readRow(context, *object.objectID_, row)) {
        object.inaccessible_ = true;
        return false;
    }
    // The keys whose visible value the new row changes.
    std::vector<std::string> keys;
    for (const auto& slot : layout.slots) {
        if (slotChanged(object, slot.index)) {
            // An attribute or to-one slot with unsaved changes is not announced. A changed to-many
            // slot is.
            if (slot.isToMany()) keys.push_back(slot.name);
            continue;
        }
        const id& now = current(object, slot.index);
        // A to-many list counts as changed if it is loaded at all, without comparing members; one
        // that is not loaded has no visible value. Other slots are compared by value, so a row
        // that brings the same number again causes no notice.
        if (slot.isToMany() ? now != nullptr : !isEqualObjects(now, row.values[static_cast<std::size_t>(slot.index)]))
            keys.push_back(slot.name);
    }
    tell(keys, true);
    // The row is moved away here, which is why the comparison that builds keys has to be finished
    // by now.
    mergeRow(object, std::move(row));
    tell(keys, false);
    // Proxies keep their own copy of the members and would go on showing the old list without
    // this.
    refreshProxies(object, -1);
    return true;
}
