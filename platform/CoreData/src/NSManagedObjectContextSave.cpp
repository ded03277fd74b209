// Saving a context: validation, optimistic locking with the merge policies,
// and the writes of one SQLite transaction.
#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_set>

#include "CDAccess.h"
#include "CDStore.h"
#include "CoreData/CoreDataErrors.h"
#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"

namespace {

using Objects = std::vector<std::shared_ptr<NSManagedObject>>;

// The text ends with the entity and key, as in "A value is required (Person.name)". A null value
// leaves out the value entry of the info dictionary.
std::shared_ptr<NSError> validationError(long code, const std::shared_ptr<NSManagedObject>& object,
                                         const std::string& key, const id& value, const std::string& reason) {
    auto info = NSMutableDictionary::dictionary();
    info->setObjectForKey(NSString::stringWithText(reason + " (" + object->entity()->name() + "." + key + ")"),
                          NSLocalizedDescriptionKey);
    info->setObjectForKey(object, NSValidationObjectErrorKey);
    info->setObjectForKey(NSString::stringWithText(key), NSValidationKeyErrorKey);
    if (value) info->setObjectForKey(value, NSValidationValueErrorKey);
    return NSError::errorWithDomain(NSCocoaErrorDomain, code, info);
}

// Appends each problem to errors and goes on to the next slot, so one object can add several and
// save can report them together.
void validateValues(const std::shared_ptr<NSManagedObject>& object, std::vector<std::shared_ptr<NSError>>& errors) {
    const CDEntityLayout& layout = CDAccess::layoutOf(*object);
    for (const auto& slot : layout.slots) {
        const id& value = CDAccess::current(*object, slot.index);
        switch (slot.kind) {
            case CDSlot::Kind::Attribute: {
                // The type and range tests below need a value, so a null one leaves the case here
                // whether or not the attribute is optional.
                if (!value) {
                    if (!slot.optional)
                        errors.push_back(validationError(NSValidationMissingMandatoryPropertyError, object, slot.name,
                                                         nullptr, "A value is required"));
                    break;
                }
                // Leaving on a type mismatch matters: the range test below casts the value to
                // NSNumber unchecked and relies on this test having passed.
                if (!CDValues::fits(value, slot.type)) {
                    errors.push_back(validationError(NSManagedObjectValidationError, object, slot.name, value,
                                                     std::string("The value is not of the attribute's type ") +
                                                         NSAttributeDescription::nameOfAttributeType(slot.type)));
                    break;
                }
                // The limits of both types are exact as doubles, and they are themselves allowed.
                // For a 16-bit attribute 32767 passes and 32768 is too large; -32768 passes and
                // -32769 is too small.
                if (slot.type == NSInteger16AttributeType || slot.type == NSInteger32AttributeType) {
                    const auto& number = static_cast<const NSNumber&>(*value);
                    const double n = number.doubleValue();
                    const double top = slot.type == NSInteger16AttributeType ? std::numeric_limits<int16_t>::max()
                                                                             : std::numeric_limits<int32_t>::max();
                    const double bottom = slot.type == NSInteger16AttributeType ? std::numeric_limits<int16_t>::min()
                                                                                : std::numeric_limits<int32_t>::min();
                    if (n > top)
                        errors.push_back(validationError(NSValidationNumberTooLargeError, object, slot.name, value,
                                                         "The number is too large for the attribute"));
                    if (n < bottom)
                        errors.push_back(validationError(NSValidationNumberTooSmallError, object, slot.name, value,
                                                         "The number is too small for the attribute"));
                }
                break;
            }
            case CDSlot::Kind::ToOne:
                if (!value && !slot.optional)
                    errors.push_back(validationError(NSValidationMissingMandatoryPropertyError, object, slot.name,
                                                     nullptr, "A related object is required"));
                break;
            case CDSlot::Kind::ToMany: {
                if (!value) break;  // never read, so unchanged
                const std::size_t count = static_cast<const CDToManyValue&>(*value).members().size();
                // Emptiness is judged by optionality alone; the minimum applies once there is a
                // member. With an optional relationship and a minimum of 2, no members pass, one
                // fails and two pass.
                if (count == 0 && !slot.optional) {
                    errors.push_back(validationError(NSValidationMissingMandatoryPropertyError, object, slot.name,
                                                     nullptr, "At least one related object is required"));
                } else if (count > 0 || !slot.optional) {
                    if (count < slot.minCount)
                        errors.push_back(validationError(NSValidationRelationshipLacksMinimumCountError, object,
                                                         slot.name, nullptr, "Too few related objects"));
                    // Only a maximum above 1 is enforced here: with 3, a fourth member is an
                    // error.
                    if (slot.maxCount > 1 && count > slot.maxCount)
                        errors.push_back(validationError(NSValidationRelationshipExceedsMaximumCountError, object,
                                                         slot.name, nullptr, "Too many related objects"));
                }
                break;
            }
        }
    }
}

// A deleted object whose deny relationship still holds objects that stay.
void validateDeletion(NSManagedObjectContext& context, const std::shared_ptr<NSManagedObject>& object,
                      std::vector<std::shared_ptr<NSError>>& errors) {
    // To-one and to-many relationships are brought into one list of targets, so a single loop can
    // judge both. Relationships with another delete rule are passed over.
    const CDEntityLayout& layout = CDAccess::layoutOf(*object);
    for (const auto& slot : layout.slots) {
        if (!slot.isRelationship() || slot.deleteRule != NSDenyDeleteRule) continue;
        std::vector<std::shared_ptr<NSManagedObject>> targets;
        if (slot.isToMany()) {
            targets = CDAccess::members(*object, slot.index);
        } else if (auto target = CDAccess::target(*object, slot.index)) {
            targets.push_back(target);
        }
        for (const auto& target : targets) {
            // A target that is being deleted too, or that is not in this context, does not hold up
            // the deletion. Deleting a department together with all its employees therefore
            // passes.
            if (target->isDeleted() || target->managedObjectContext().get() != &context) continue;
            errors.push_back(validationError(NSValidationRelationshipDeniedDeleteError, object, slot.name, target,
                                             "The object cannot be deleted while this relationship holds objects"));
            // One staying target is enough to deny the deletion, so each relationship reports at
            // most one error.
            break;
        }
    }
}

// What the save writes for one object: its own current values, or the
// values a merge policy made of them and the store's row (merged).
struct Merged {
    // Indexed by slot, like the object's own values, so that Write::row() can return either.
    std::vector<id> row;
    // Keys whose visible value the merge policy changed.
    std::vector<std::string> keys;
};
// The plan for one object, made before any row is written. Insert and Update become a row carrying
// this key and version; Keep writes nothing, but the object still takes the merged row and version
// after the commit.
struct Write {
    enum class Kind { Insert, Update, Keep };
    NSManagedObject* object;  // kept alive by the save's lists of objects
    const CDEntityLayout* entity;
    int64_t key;
    int64_t version;
    Kind kind;
    // Null when the object's own values are written as they are, which is the case for inserts and
    // for updates without a conflict.
    std::shared_ptr<Merged> merged;

    // Gives a reference, not a copy, so the result must not be used after the merged row has been
    // moved away at the end of the save.
    const std::vector<id>& row() const { return merged ? merged->row : CDAccess::valuesOf(*object); }
};

// An object can be listed as updated though no slot differs from its committed value. The save
// uses this to write no row and raise no version for it.
bool anyChange(const NSManagedObject& object) {
    for (const auto& slot : CDAccess::layoutOf(object).slots)
        if (CDAccess::slotChanged(object, slot.index)) return true;
    return false;
}

// The values to write for an object whose row someone else saved in between.
Write resolveConflict(NSMergePolicyType policy, const std::shared_ptr<NSManagedObject>& object, int64_t key,
                      CDRow&& stored) {
    const CDEntityLayout& entity = CDAccess::layoutOf(*object);
    // The new version follows the store's, not the object's. If the object was read at version 3
    // and the store is now at 5, the row is written as 6.
    Write write{object.get(), &entity, key, stored.version + 1, Write::Kind::Update, std::make_shared<Merged>()};
    const std::vector<id>& mine = CDAccess::valuesOf(*object);
    std::vector<id>& row = write.merged->row;
    switch (policy) {
        // All of this object's values go out, including those it never changed, so the other
        // save's values are replaced.
        case NSOverwriteMergePolicy:
            row = mine;
            break;
        // A stored value that differs from the committed one was changed by the other save, and it
        // wins. With committed A and mine B, a stored C gives C, while a stored A gives B. To-many
        // values stay as they are in the object.
        case NSMergeByPropertyStoreTrumpMergePolicy:
            row = mine;
            for (const auto& slot : entity.slots) {
                const auto index = static_cast<std::size_t>(slot.index);
                if (!slot.isToMany() && !isEqualObjects(stored.values[index], CDAccess::committed(*object, slot.index)))
                    row[index] = stored.values[index];
            }
            break;
        // The reverse start: the store's row, with this object's changed values laid over it. With
        // committed A and stored C, an unchanged A gives C, while a changed B gives B. To-many
        // values are taken from the object whether changed or not.
        case NSMergeByPropertyObjectTrumpMergePolicy:
            row = stored.values;
            for (const auto& slot : entity.slots) {
                const auto index = static_cast<std::size_t>(slot.index);
                if (slot.isToMany() || CDAccess::slotChanged(*object, slot.index)) row[index] = mine[index];
            }
            break;
        // The object gives way: it takes the store's row and version and writes nothing. Under the
        // error policy the save has already failed before resolving any conflict, so in practice
        // this serves the rollback policy.
        case NSRollbackMergePolicy:
        case NSErrorMergePolicy:
            row = std::move(stored.values);
            write.version = stored.version;
            write.kind = Write::Kind::Keep;
            break;
    }
    // Compares the outcome with what the object shows now. Only these keys need change
    // notifications when the merged row is put in place.
    for (const auto& slot : entity.slots) {
        const auto index = static_cast<std::size_t>(slot.index);
        if (!slot.isToMany() && !isEqualObjects(row[index], mine[index])) write.merged->keys.push_back(slot.name);
    }
    return write;
}

// Reads the database's result code and message at the moment of the call. As an argument to save's
// fail it is evaluated before the rollback, so it describes the failed step.
std::shared_ptr<NSError> storeError(CDStore& store, const std::string& what) {
    return CDSQLite::cocoaError(NSPersistentStoreSaveError, "The save failed: " + what, store.database().resultCode(),
                                store.database().message());
}

}  // namespace

bool NSManagedObjectContext::save(std::shared_ptr<NSError>* error) {
    CDContextState& state = *state_;
    // The flag stays set until save returns, so a nested call from willSave, didSave or an
    // observer of either save notification raises here.
    if (state.saving)
        NSException::raise(NSInternalInconsistencyException,
                           "-[NSManagedObjectContext save:]: the context is already saving");
    // Must come before the test for changes, so that changes still pending are counted in it.
    processPendingChanges();
    if (!hasChanges()) return true;
    // The destructor clears the flag on every way out, including an early return or an exception
    // from an observer.
    struct Saving {
        CDContextState& state;
        explicit Saving(CDContextState& s) : state(s) { state.saving = true; }
        ~Saving() { state.saving = false; }
    } saving(state);
    auto center = NSNotificationCenter::defaultCenter();
    center->postNotificationName(NSManagedObjectContextWillSaveNotification, self());
    for (const auto* list : {&state.inserted, &state.updated, &state.deleted})
        for (const auto& object : list->objects()) object->willSave();
    // Copied after the notification and willSave, so whatever those have put in the lists by now
    // is included. The copies also keep the objects alive for the raw pointers in the writes.
    const Objects inserted = state.inserted.objects();
    const Objects updated = state.updated.objects();
    const Objects deleted = state.deleted.objects();

    // Problems are gathered over all objects before the store is touched, so a failed validation
    // needs no rollback.
    std::vector<std::shared_ptr<NSError>> problems;
    for (const auto& object : inserted) validateValues(object, problems);
    for (const auto& object : updated) validateValues(object, problems);
    for (const auto& object : deleted) validateDeletion(*this, object, problems);
    // A single problem is returned as it is; two or more are wrapped in one error that carries
    // them as an array.
    if (problems.size() == 1) {
        NSSetError(error, problems.front());
        return false;
    }
    if (problems.size() > 1) {
        auto info = NSMutableDictionary::dictionary();
        info->setObjectForKey(NSStr("Multiple validation errors occurred."), NSLocalizedDescriptionKey);
        info->setObjectForKey(NSArray::arrayWithObjects({problems.begin(), problems.end()}), NSDetailedErrorsKey);
        NSSetError(error, NSError::errorWithDomain(NSCocoaErrorDomain, NSValidationMultipleErrorsError, info));
        return false;
    }

    // Every entity lives in the coordinator's first store. The store is used
    // under the coordinator's lock, which is let go before anyone is told of the save.
    std::shared_ptr<NSPersistentStore> store;
    // Declared outside the branch so that the lock outlives it. It is held until the explicit
    // unlock after the commit, or released by the destructor on an early return.
    std::unique_lock<std::recursive_mutex> guard;
    if (coordinator_) {
        guard = std::unique_lock<std::recursive_mutex>(CDAccess::coordinatorMutex(*coordinator_));
        // Any one object will do to find the store, so the first of the first non-empty list is
        // taken.
        const auto& any = !inserted.empty() ? inserted.front() : !updated.empty() ? updated.front() : deleted.front();
        store = CDAccess::storeForEntity(*coordinator_, *any->entity());
    }
    // Also covers a context without a coordinator, for which the store was never set.
    if (!store || !CDAccess::backend(*store)) {
        NSSetError(error, CDSQLite::cocoaError(NSPersistentStoreSaveError,
                                               "The save failed: the coordinator has no persistent store"));
        return false;
    }
    CDStore& backend = *CDAccess::backend(*store);
    // Undoes the transaction, sets the error and returns false, so a step can end the save with
    // one return. The objects take their new identifiers, values and versions only after the
    // commit, so nothing of that has to be undone here.
    auto fail = [&](std::shared_ptr<NSError> reason) {
        backend.rollback();
        NSSetError(error, std::move(reason));
        return false;
    };
    // Begun before the version checks, so that they and the writes belong to the same transaction.
    if (!backend.begin()) return fail(storeError(backend, "the store is busy"));

    // Keys for the new objects, one block per entity; each new object keeps its
    // key and its place among the new objects while the save runs.
    struct Pending {
        // Refers to the save's own list, which is declared earlier and so outlives this guard. The
        // reset to 0 on every exit matters because a non-zero index is what marks an object as
        // new.
        const Objects& objects;
        ~Pending() {
            for (const auto& object : objects) CDAccess::pendingKey(*object) = CDAccess::pendingIndex(*object) = 0;
        }
    } pending{inserted};
    {
        std::unordered_map<const CDEntityLayout*, Objects> byEntity;
        // Records the entities in order of first appearance, since the map's own order is
        // unspecified. Key blocks are then requested in the order of the inserted list.
        std::vector<const CDEntityLayout*> order;
        for (std::size_t i = 0; i < inserted.size(); ++i) {
            const auto& object = inserted[i];
            // Counted from 1, because 0 means the object is not new in this save. Users of the
            // index subtract 1 to get the place in the inserted list.
            CDAccess::pendingIndex(*object) = i + 1;
            // An object that already has a permanent identifier keeps the key in it and takes none
            // from the block.
            if (!object->objectID()->isTemporaryID()) {
                CDAccess::pendingKey(*object) = CDAccess::primaryKey(*object->objectID());
                continue;
            }
            auto& list = byEntity[&CDAccess::layoutOf(*object)];
            if (list.empty()) order.push_back(&CDAccess::layoutOf(*object));
            list.push_back(object);
        }
        for (const CDEntityLayout* entity : order) {
            const auto& list = byEntity[entity];
            // The block is handed out in list order: with three objects and a first key of 10,
            // they get 10, 11 and 12.
            int64_t first = 0;
            if (!backend.allocateKeys(*entity, static_cast<int64_t>(list.size()), first))
                return fail(storeError(backend, "no keys for " + entity->name));
            for (std::size_t i = 0; i < list.size(); ++i)
                CDAccess::pendingKey(*list[i]) = first + static_cast<int64_t>(i);
        }
    }
    // The object an identifier names if it is new in this save.
    auto newObject = [&](const NSManagedObjectID& objectID) -> NSManagedObject* {
        std::shared_ptr<NSManagedObject> object =
            objectID.isTemporaryID() ? CDAccess::temporaryObject(objectID)
                                     : objectRegisteredForID(std::const_pointer_cast<NSManagedObjectID>(
                                           std::static_pointer_cast<const NSManagedObjectID>(objectID.self())));
        // The raw pointer stays valid after the local shared pointer is gone, because an object
        // with a pending index is held by the inserted list.
        return object && CDAccess::pendingIndex(*object) ? object.get() : nullptr;
    };
    // A permanent identifier gives its own key and a temporary one the key allotted above. Null,
    // or a temporary identifier of an object outside this save, gives no key. The cast is
    // unchecked, so the value must be an object identifier or null.
    auto keyOf = [&](const id& value) -> std::optional<int64_t> {
        const auto* objectID = static_cast<const NSManagedObjectID*>(value.get());
        if (!objectID) return std::nullopt;
        if (!objectID->isTemporaryID()) return CDAccess::primaryKey(*objectID);
        NSManagedObject* object = newObject(*objectID);
        if (!object) return std::nullopt;
        return CDAccess::pendingKey(*object);
    };

    // Optimistic locking.
    std::vector<Write> writes;
    writes.reserve(inserted.size() + updated.size());
    // Vanished objects were changed here but their row is gone; unchanged ones were listed as
    // updated without a real change. Neither gets a write.
    Objects vanished, unchanged;
    auto conflicts = NSMutableArray::array();
    std::vector<std::pair<std::shared_ptr<NSManagedObject>, bool>> conflicting;  // object, row still there
    // Returns false only when the store cannot be read. A conflict is a successful answer, given
    // through the two out parameters and added to the list for the error.
    auto check = [&](const std::shared_ptr<NSManagedObject>& object, bool& conflict, bool& present) {
        int64_t storeVersion = 0;
        const int64_t key = CDAccess::primaryKey(*object->objectID());
        const CDStore::Found found = backend.rowVersion(CDAccess::layoutOf(*object), key, storeVersion);
        if (found == CDStore::Found::Failed) return false;
        present = found == CDStore::Found::Yes;
        // A missing row counts as a conflict, and so does any difference in version: an object
        // read at version 4 conflicts with a row now at 5.
        conflict = !present || storeVersion != CDAccess::version(*object);
        if (conflict) {
            conflicts->addObject(NSDictionary::dictionaryWithPairs({
                {NSStr("object"), object},
                {NSStr("objectID"), object->objectID()},
                {NSStr("newVersion"), NSNumber::numberWithLongLong(present ? storeVersion : 0)},
                {NSStr("oldVersion"), NSNumber::numberWithLongLong(CDAccess::version(*object))},
            }));
        }
        return true;
    };
    for (const auto& object : updated) {
        // Tested before the version check, so an object with nothing to write cannot cause a
        // conflict.
        if (!anyChange(*object)) {
            unchanged.push_back(object);
            continue;
        }
        bool conflict = false, present = false;
        if (!check(object, conflict, present)) return fail(storeError(backend, "a row version cannot be read"));
        if (conflict) {
            // Set aside rather than resolved at once, so that the error policy can refuse the save
            // with the full list of conflicts.
            conflicting.emplace_back(object, present);
            continue;
        }
        // Raising the version is what lets another context that still holds the old one notice
        // this save.
        writes.push_back({object.get(), &CDAccess::layoutOf(*object), CDAccess::primaryKey(*object->objectID()),
                          CDAccess::version(*object) + 1, Write::Kind::Update, nullptr});
    }
    // The check is made for its entry in the conflict list, which matters to the error policy.
    // Under the other policies the row is deleted despite a conflict. An object without a row has
    // nothing to compare.
    for (const auto& object : deleted) {
        if (!CDAccess::hasRow(*object)) continue;
        bool conflict = false, present = false;
        if (!check(object, conflict, present)) return fail(storeError(backend, "a row version cannot be read"));
    }
    if (conflicts->count() && mergePolicy_ == NSErrorMergePolicy) {
        auto info = NSMutableDictionary::dictionary();
        info->setObjectForKey(NSStr("Could not merge changes."), NSLocalizedDescriptionKey);
        info->setObjectForKey(conflicts, NSPersistentStoreSaveConflictsErrorKey);
        return fail(NSError::errorWithDomain(NSCocoaErrorDomain, NSManagedObjectMergeError, info));
    }
    for (const auto& [object, present] : conflicting) {
        const int64_t key = CDAccess::primaryKey(*object->objectID());
        CDRow stored;
        const CDStore::Found found =
            present ? backend.readRow(CDAccess::layoutOf(*object), key, stored) : CDStore::Found::No;
        if (found == CDStore::Found::Failed) return fail(storeError(backend, "a changed row cannot be read"));
        // A row deleted by someone else is not written again under any policy that gets this far;
        // the object leaves the context after the commit.
        if (found == CDStore::Found::No) {
            vanished.push_back(object);
            continue;
        }
        writes.push_back(resolveConflict(mergePolicy_, object, key, std::move(stored)));
    }
    // The inserts follow from here in the order of the inserted list, so the write of inserted[i]
    // is writes[firstInsert + i].
    const std::size_t firstInsert = writes.size();
    for (const auto& object : inserted) {
        writes.push_back({object.get(), &CDAccess::layoutOf(*object), CDAccess::pendingKey(*object), 1,
                          Write::Kind::Insert, nullptr});
    }

    // Ordered relationships kept on the members' rows: a new member's position
    // goes into its insert, another member's is written on its own.
    // Per new row, its order columns' values (none: INT64_MIN).
    std::vector<std::size_t> orderOffsets(inserted.size() + 1, 0);
    // Running totals that give each new row its stretch of orderValues. Rows with 2, 0 and 1 order
    // columns give offsets 0, 2, 2 and 3, so the third row's value is at index 2.
    for (std::size_t i = 0; i < inserted.size(); ++i)
        orderOffsets[i + 1] = orderOffsets[i] + writes[firstInsert + i].entity->orderColumns.size();
    std::vector<int64_t> orderValues(orderOffsets.back(), std::numeric_limits<int64_t>::min());
    struct Placement {
        const CDSlot* slot;
        int64_t member;
        int64_t position;
    };
    std::vector<Placement> placements;
    // Join tables: the owners whose membership changed.
    std::vector<std::pair<const Write*, const CDSlot*>> joins;
    for (const auto& write : writes) {
        if (write.kind == Write::Kind::Keep) continue;
        const std::vector<id>& row = write.row();
        for (const auto& slot : write.entity->slots) {
            // An unordered relationship kept in the inverse column needs nothing here, since the
            // members' own to-one columns record it.
            if (!slot.isToMany() || (slot.storage == CDSlot::Storage::InverseColumn && !slot.ordered)) continue;
            const id& value = row[static_cast<std::size_t>(slot.index)];
            if (!value) continue;
            const id& before = CDAccess::committed(*write.object, slot.index);
            const auto& members = static_cast<const CDToManyValue&>(*value);
            // The same value object means no change without looking inside. Otherwise the members
            // are compared, and their order counts only for an ordered relationship.
            if (before && (before.get() == value.get() ||
                           members.sameAs(static_cast<const CDToManyValue&>(*before), slot.ordered)))
                continue;
            if (!before && members.members().empty()) continue;
            if (slot.storage == CDSlot::Storage::JoinTable) {
                // The stored pointer is into the writes vector, so nothing may be added to that
                // vector from here on.
                joins.emplace_back(&write, &slot);
                continue;
            }
            const auto& columns = slot.destination->orderColumns;
            // The column's place in the destination's list is also its place in the new row's
            // stretch of orderValues, because the insert appends the values in that same order.
            const std::size_t column =
                static_cast<std::size_t>(std::find(columns.begin(), columns.end(), slot.orderColumn) - columns.begin());
            int64_t position = 0;
            for (const auto& member : members.members()) {
                // Newness must be tested first, since keyOf finds a key for new members too. With
                // an old, a new and an old member, positions 0 and 2 become placements and 1 goes
                // into the new row's insert.
                if (NSManagedObject* fresh = newObject(*member)) {
                    orderValues[orderOffsets[CDAccess::pendingIndex(*fresh) - 1] + column] = position;
                } else if (auto key = keyOf(member)) {
                    placements.push_back({&slot, *key, position});
                }
                ++position;
            }
        }
    }

    // The rows.
    std::vector<CDSQLValue> columns;
    for (const auto& write : writes) {
        if (write.kind == Write::Kind::Keep) continue;
        const std::vector<id>& row = write.row();
        columns.clear();
        // The entity's columnSlots fixes the order of the values handed to the store; a row's
        // order columns, if any, come after them.
        for (int index : write.entity->columnSlots) {
            const CDSlot& slot = write.entity->slots[static_cast<std::size_t>(index)];
            const id& value = row[static_cast<std::size_t>(index)];
            CDSQLValue column;
            if (slot.kind == CDSlot::Kind::ToOne) {
                // The target's row may not exist yet, but its key was allotted before any write.
                // Two new objects can thus point at each other, whichever is written first.
                if (auto key = keyOf(value)) column = CDSQLValue::ofInteger(*key);
            } else {
                std::string problem;
                // A value that cannot be converted fails the whole save, including rows already
                // written in this transaction, and is reported against its attribute.
                if (!CDValues::toSQL(value, slot.type, column, problem))
                    return fail(validationError(NSManagedObjectValidationError,
                                                std::static_pointer_cast<NSManagedObject>(write.object->self()),
                                                slot.name, value, problem));
            }
            columns.push_back(std::move(column));
        }
        bool ok;
        if (write.kind == Write::Kind::Insert) {
            const std::size_t offset = orderOffsets[CDAccess::pendingIndex(*write.object) - 1];
            // Only inserts carry order columns. An update leaves them out, and the positions of
            // existing members are written separately below.
            for (std::size_t i = 0; i < write.entity->orderColumns.size(); ++i) {
                const int64_t value = orderValues[offset + i];
                columns.push_back(value == std::numeric_limits<int64_t>::min() ? CDSQLValue::null()
                                                                               : CDSQLValue::ofInteger(value));
            }
            ok = backend.insertRow(*write.entity, write.key, write.version, columns);
        } else {
            ok = backend.updateRow(*write.entity, write.key, write.version, columns);
        }
        if (!ok) return fail(storeError(backend, "a row of " + write.entity->name + " cannot be written"));
    }
    // These members may not be among the writes at all: moving an object within a list changes its
    // position without changing the object itself.
    for (const auto& placement : placements) {
        if (!backend.writeOrder(*placement.slot, placement.member, placement.position))
            return fail(storeError(backend, "the order of " + placement.slot->name + " cannot be written"));
    }
    for (const auto& [write, slot] : joins) {
        // The full membership is passed in relationship order, not just the difference from
        // before. A member without a key is left out.
        std::vector<int64_t> keys;
        for (const auto& member :
             static_cast<const CDToManyValue&>(*write->row()[static_cast<std::size_t>(slot->index)]).members())
            if (auto key = keyOf(member)) keys.push_back(*key);
        if (!backend.writeJoin(*slot, write->key, keys, write->kind == Write::Kind::Insert))
            return fail(storeError(backend, "the members of " + slot->name + " cannot be written"));
    }
    for (const auto& object : deleted) {
        if (!CDAccess::hasRow(*object)) continue;
        if (!backend.deleteRow(CDAccess::layoutOf(*object), CDAccess::primaryKey(*object->objectID())))
            return fail(storeError(backend, "a row cannot be deleted"));
    }
    if (!backend.commit()) {
        NSSetError(error, storeError(backend, "the transaction cannot be committed"));
        return false;
    }
    // Made while the lock is still held, because the backend is asked for them. They are in the
    // order of the inserted list, with no entry for objects whose identifier was already
    // permanent.
    std::vector<std::shared_ptr<NSManagedObjectID>> newIDs;
    for (const auto& object : inserted)
        if (object->objectID()->isTemporaryID())
            newIDs.push_back(backend.idFor(CDAccess::layoutOf(*object), CDAccess::pendingKey(*object)));
    guard.unlock();

    // Written: the objects take their new state.
    state.registered.reserve(state.registered.size() + inserted.size());
    const bool renamed = !newIDs.empty();
    auto next = newIDs.begin();
    for (const auto& object : inserted) {
        // Must skip exactly the objects skipped when newIDs was filled, or the iterator would pair
        // identifiers with the wrong objects.
        if (!object->objectID()->isTemporaryID()) continue;
        // The new identifier is set before the object is registered, so the registration sees the
        // permanent one.
        CDAccess::setObjectID(*object, std::move(*next++));
        CDAccess::registerObject(*this, object);
    }
    // Relationship values may still name new objects by their temporary identifiers. They are
    // replaced only after every new object has its permanent one, and before the values are
    // committed below.
    if (renamed) {
        for (const Objects* list : std::initializer_list<const Objects*>{&inserted, &updated, &deleted})
            for (const auto& object : *list) CDAccess::remapIdentifiers(*object);
    }
    // What the save announces, made only for someone to receive it.
    const bool heard = center->hasObserversForName(NSManagedObjectContextDidSaveNotification, this);
    NSSet::Storage insertedSet, updatedSet, deletedSet;
    if (heard) insertedSet.reserve(inserted.size());
    for (auto& write : writes) {
        NSManagedObject& object = *write.object;
        // A merge can change what the object shows, so the change notifications go before and
        // after the replacement, for the keys that differ and notify automatically.
        if (write.merged) {
            for (const auto& key : write.merged->keys)
                if (object.automaticallyNotifiesObserversForKey(key)) object.willChangeValueForKey(key);
            // The merged row is a separate vector, so it needs its own replacement of temporary
            // identifiers before it is moved into the object.
            CDAccess::remapIdentifiers(write.merged->row, *write.entity);
            CDAccess::commitSaved(object, std::move(write.merged->row), write.version);
            for (const auto& key : write.merged->keys)
                if (object.automaticallyNotifiesObserversForKey(key)) object.didChangeValueForKey(key);
        } else {
            // Without a merge the object's current values are what was written, so they become its
            // committed ones under the new version.
            CDAccess::commitCurrent(object, write.version);
        }
        // An object that only took over the store's row, of kind Keep, enters neither set: this
        // save wrote nothing for it.
        if (heard && write.kind == Write::Kind::Insert) insertedSet.insert(object.self());
        if (heard && write.kind == Write::Kind::Update) updatedSet.insert(object.self());
    }
    // Nothing was written for these, so only the updated mark goes; their version stays.
    for (const auto& object : unchanged) CDAccess::setUpdated(*object, false);
    // Both kinds leave the context, but only those deleted here are announced. The row of a
    // vanished object was removed by someone else.
    for (const Objects* list : std::initializer_list<const Objects*>{&deleted, &vanished}) {
        for (const auto& object : *list) {
            CDAccess::unregisterObject(*this, *object);
            CDAccess::detach(*object, true);
            if (heard && list == &deleted) deletedSet.insert(object);
        }
    }
    // Emptied before the didSave calls, so that changes recorded by those hooks are not wiped
    // along with the saved ones.
    state.inserted.clear();
    state.updated.clear();
    state.deleted.clear();
    // Objects that took a merged or kept row are told as well, while the unchanged and the
    // vanished ones are not.
    for (const auto& write : writes) write.object->didSave();
    for (const auto& object : deleted) object->didSave();
    // All three sets are empty when nobody listens or when no row was inserted, updated or
    // deleted, and then nothing is posted.
    if (!insertedSet.empty() || !updatedSet.empty() || !deletedSet.empty()) {
        auto info = NSMutableDictionary::dictionary();
        auto add = [&info](NSSet::Storage& set, const std::string& key) {
            // An empty group gets no key at all, so a receiver must accept its absence, as the
            // merge into another context does.
            if (!set.empty()) info->setObjectForKey(std::make_shared<NSSet>(std::move(set)), key);
        };
        add(insertedSet, NSInsertedObjectsKey);
        add(updatedSet, NSUpdatedObjectsKey);
        add(deletedSet, NSDeletedObjectsKey);
        center->postNotificationName(NSManagedObjectContextDidSaveNotification, self(), info);
    }
    return true;
}
