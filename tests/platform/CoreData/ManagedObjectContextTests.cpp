// Contexts: saves and what they announce, merges between contexts, merge
// policies, objects whose rows another context deleted, permanent
// identifiers, and a save the store refuses.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "CoreDataTestSupport.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"

namespace {

using Texts = std::vector<std::string>;

// Records the notifications a context posts.
class Recorder {
public:
    // The center filters by name and by sender, so other contexts' posts are not recorded. With no
    // queue given, the block runs during the post, and notes is already filled when the call that
    // caused it returns. The block holds this, so a recorder must not be copied or moved.
    Recorder(const std::string& name, const std::shared_ptr<NSManagedObjectContext>& context) {
        token_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            name, context, nullptr, [this](const std::shared_ptr<NSNotification>& n) { notes.push_back(n); });
    }
    // Without the removal the center would go on calling a block whose recorder no longer exists.
    ~Recorder() { NSNotificationCenter::defaultCenter()->removeObserver(token_); }
    // "key: references" of the last notification, keys in a fixed order.
    Texts last(const std::string& attribute = "reference") const {
        Texts out;
        // With nothing recorded the result is an empty list, which is distinct from a notification
        // whose sets are missing only in part.
        if (notes.empty()) return out;
        auto info = notes.back()->userInfo();
        for (const auto& key :
             {NSInsertedObjectsKey, NSUpdatedObjectsKey, NSDeletedObjectsKey, NSRefreshedObjectsKey}) {
            auto set = as<NSSet>(info->objectForKey(std::string_view(key)));
            // A kind of change that the notification does not carry gives no line at all, so
            // expected lists name just the kinds that occurred.
            if (!set) continue;
            Texts values;
            for (const auto& object : *set) {
                auto managed = as<NSManagedObject>(object);
                // Deleted or detached objects are written as "gone" without reading the attribute,
                // as the read might have to fetch a row that no longer exists.
                values.push_back(managed->isDeleted() || !managed->managedObjectContext()
                                     ? "gone"
                                     : managed->valueForKey(attribute)->descriptionText());
            }
            // Sets have no dependable order. Sorting makes the line stable: inserted objects B and
            // A give "inserted: A B".
            std::sort(values.begin(), values.end());
            std::string line = key + ":";
            for (const auto& value : values) line += " " + value;
            out.push_back(line);
        }
        return out;
    }
    // Whole notifications are kept, not just their texts, because tests pass them on to another
    // context's merge.
    std::vector<std::shared_ptr<NSNotification>> notes;

private:
    id token_;
};

class ManagedObjectContext : public StoreTest {};

TEST_F(ManagedObjectContext, ASaveAnnouncesWhatItWroteAndAnotherContextMergesIt) {
    auto reader = newContext();
    auto kept = booking("KEEP"), changed = booking("CHANGE"), doomed = booking("DOOM");
    save();
    // The reader gets its own objects for the two rows before they change, so the merge has
    // registered objects to update and to detach.
    auto readerChanged = as<NSManagedObject>(
        fetch("Booking", NSPredicate::predicateWithFormat("reference == 'CHANGE'"), reader)->firstObject());
    auto readerDoomed = as<NSManagedObject>(
        fetch("Booking", NSPredicate::predicateWithFormat("reference == 'DOOM'"), reader)->firstObject());
    readerChanged->valueForKey("reference");             // fired
    // Touches a different attribute from the one the other context will write, so that both
    // changes can survive the merge.
    readerChanged->setValueForKey(NSNum(5), "count16");  // an unsaved change of its own

    // The recorders start after the setup save, so the counts of one below cover just the second
    // save and its merge.
    Recorder saved(NSManagedObjectContextDidSaveNotification, context_);
    Recorder merged(NSManagedObjectContextObjectsDidChangeNotification, reader);
    changed->setValueForKey(NSNum(42), "count32");
    context_->deleteObject(doomed);
    auto added = booking("NEW");
    save();
    ASSERT_EQ(saved.notes.size(), 1u);
    EXPECT_EQ(saved.last(), (Texts{"inserted: NEW", "updated: CHANGE", "deleted: gone"}));

    // Nothing reaches the reader until this call. The merge then reports its inserted, updated and
    // deleted objects in a single notification.
    reader->mergeChangesFromContextDidSaveNotification(saved.notes.back());
    ASSERT_EQ(merged.notes.size(), 1u);
    EXPECT_EQ(merged.last(), (Texts{"inserted: NEW", "updated: CHANGE", "deleted: gone"}));
    // The 42 comes from the row the other context saved, while the reader's unsaved 5 is laid over
    // it, which is why the object still counts as updated.
    EXPECT_EQ(readerChanged->valueForKey("count32")->descriptionText(), "42");
    EXPECT_EQ(readerChanged->valueForKey("count16")->descriptionText(), "5");  // kept on top
    EXPECT_TRUE(readerChanged->isUpdated());
    // The merge detaches the deleted object from the reader, but code still holding it can read
    // the values it had.
    EXPECT_EQ(readerDoomed->managedObjectContext(), nullptr);
    EXPECT_EQ(readerDoomed->valueForKey("reference")->descriptionText(), "DOOM");  // its last values
    EXPECT_EQ(
        texts(fetch("Booking", nullptr, reader, NSArr({NSSortDescriptor::sortDescriptorWithKey("reference", true)})),
              "reference"),
        (Texts{"CHANGE", "KEEP", "NEW"}));
    // The merged change does not conflict with the reader's own.
    save(reader);
}

TEST_F(ManagedObjectContext, ObjectsWhoseRowsAreGoneStaySafe) {
    auto trip = booking("GONE");
    save();
    auto reader = newContext();
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    // Leaves the attribute values out of the fetch, so the object stays a fault and has to go to
    // the store on its first read.
    request->setIncludesPropertyValues(false);
    auto fault = as<NSManagedObject>(reader->executeFetchRequest(request, nullptr)->firstObject());
    // The counterpart of the fault: its reference is read while the row still exists, so it holds
    // the value when the row goes.
    auto fired = as<NSManagedObject>(fetch("Booking", nullptr, newContext())->firstObject());
    fired->valueForKey("reference");
    // Taken before the deletion, to look the row up by identifier once it is gone.
    auto id = trip->objectID();
    context_->deleteObject(trip);
    save();
    // Not merged: the fired object keeps its values; the fault cannot be fulfilled.
    EXPECT_EQ(fired->valueForKey("reference")->descriptionText(), "GONE");
    EXPECT_RAISES(NSObjectInaccessibleException, fault->valueForKey("reference"));
    // Relationships go through the same fault as attributes, so this read is refused as well.
    EXPECT_RAISES(NSObjectInaccessibleException, fault->valueForKey("routes"));
    std::shared_ptr<NSError> error;
    // The two lookups differ on a missing row: existingObjectWithID checks that the object exists
    // and reports an error, while objectWithID hands back the registered fault without asking the
    // store.
    EXPECT_EQ(reader->existingObjectWithID(id, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSManagedObjectReferentialIntegrityError);
    EXPECT_EQ(reader->objectWithID(id), fault);
    // A context that went away leaves its faults unfulfillable too.
    auto orphan = as<NSManagedObject>(newContext()->executeFetchRequest(request, nullptr)->firstObject());
    EXPECT_EQ(orphan, nullptr);
}

TEST_F(ManagedObjectContext, MergePoliciesDecideConflictingSaves) {
    struct Case {
        NSMergePolicyType policy;
        bool saves;
        Texts stored;  // reference, count32, count16 after the second save
        Texts mine;    // the same of the second context's object afterwards
    };
    // The shared row starts as (original, 1, nil). The other context saves (theirs, 1, 7), then
    // mine tries (mine, 2, nil), so only reference was changed by both. Merging by property
    // therefore keeps count32 2 and count16 7 in either variant, and the policy picks just the
    // reference. Overwriting writes the whole object, losing the 7; rolling back drops the whole
    // edit, losing the 2. The error policy leaves both sides as they were.
    const std::vector<Case> cases = {
        {NSErrorMergePolicy, false, {"theirs", "1", "7"}, {"mine", "2", "nil"}},
        {NSMergeByPropertyStoreTrumpMergePolicy, true, {"theirs", "2", "7"}, {"theirs", "2", "7"}},
        {NSMergeByPropertyObjectTrumpMergePolicy, true, {"mine", "2", "7"}, {"mine", "2", "7"}},
        {NSOverwriteMergePolicy, true, {"mine", "2", "nil"}, {"mine", "2", "nil"}},
        {NSRollbackMergePolicy, true, {"theirs", "1", "7"}, {"theirs", "1", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.policy));
        auto setup = newContext();
        // Removes the booking left by the previous pass, so that firstObject in the fetches below
        // can only be this pass's row.
        const auto previous = fetch("Booking", nullptr, setup);
        for (const auto& object : *previous) setup->deleteObject(as<NSManagedObject>(object));
        auto original = booking("original", setup);
        original->setValueForKey(NSNum(1), "count32");
        save(setup);
        auto theirs = newContext(), mine = newContext();
        mine->setMergePolicy(c.policy);
        auto theirObject = as<NSManagedObject>(fetch("Booking", nullptr, theirs)->firstObject());
        auto myObject = as<NSManagedObject>(fetch("Booking", nullptr, mine)->firstObject());
        // Loads the row before the other context saves, so mine works from the old version and its
        // save meets a conflict.
        myObject->valueForKey("reference");
        theirObject->setValueForKey(NSStr("theirs"), "reference");
        theirObject->setValueForKey(NSNumber::numberWithShort(7), "count16");
        save(theirs);
        myObject->setValueForKey(NSStr("mine"), "reference");
        myObject->setValueForKey(NSNum(2), "count32");
        std::shared_ptr<NSError> error;
        EXPECT_EQ(mine->save(&error), c.saves);
        if (!c.saves) {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), NSManagedObjectMergeError);
            auto conflicts = as<NSArray>(error->userInfo()->objectForKey(NSPersistentStoreSaveConflictsErrorKey));
            ASSERT_TRUE(conflicts);
            EXPECT_EQ(conflicts->count(), 1u);
            // A refused save must not cost the user's edits: they remain pending in the context.
            EXPECT_TRUE(mine->hasChanges());
        }
        // Read through a fresh context, so the values come from the store and not from objects
        // that either side still holds.
        auto stored = as<NSManagedObject>(fetch("Booking", nullptr, newContext())->firstObject());
        EXPECT_EQ(Texts({texts(NSArr({stored}), "reference")[0], texts(NSArr({stored}), "count32")[0],
                         texts(NSArr({stored}), "count16")[0]}),
                  c.stored);
        EXPECT_EQ(Texts({texts(NSArr({myObject}), "reference")[0], texts(NSArr({myObject}), "count32")[0],
                         texts(NSArr({myObject}), "count16")[0]}),
                  c.mine);
    }
}

TEST_F(ManagedObjectContext, AChangeToARowAnotherContextDeletedIsDroppedUnlessTheErrorPolicyRules) {
    booking("VANISH");
    save();
    auto mine = newContext();
    mine->setMergePolicy(NSOverwriteMergePolicy);
    auto object = as<NSManagedObject>(fetch("Booking", nullptr, mine)->firstObject());
    // The edit has to be pending before the row is deleted elsewhere; that makes the save below an
    // update of a missing row.
    object->setValueForKey(NSStr("EDITED"), "reference");
    context_->deleteObject(as<NSManagedObject>(fetch("Booking")->firstObject()));
    save();
    // The save goes through even so, but does not bring the row back: the object is detached with
    // its edited value, and the store stays without bookings.
    save(mine);
    EXPECT_EQ(object->managedObjectContext(), nullptr);
    EXPECT_EQ(object->valueForKey("reference")->descriptionText(), "EDITED");
    EXPECT_EQ(fetch("Booking", nullptr, newContext())->count(), 0u);
}

TEST_F(ManagedObjectContext, PermanentIdentifiersComeBeforeTheSaveAndLast) {
    auto trip = booking("PERM");
    auto route = insert("Route");
    // Links the route while the booking still has its temporary identifier, to check that the
    // relationship survives the change of identifier.
    route->setValueForKey(trip, "booking");
    EXPECT_TRUE(trip->objectID()->isTemporaryID());
    auto temporary = trip->objectID();
    std::shared_ptr<NSError> error;
    ASSERT_TRUE(context_->obtainPermanentIDsForObjects(NSArr({trip}), &error));
    auto permanent = trip->objectID();
    EXPECT_FALSE(permanent->isTemporaryID());
    EXPECT_FALSE(permanent->isEqual(temporary));
    EXPECT_EQ(context_->objectWithID(permanent), trip);
    EXPECT_EQ(route->valueForKey("booking"), trip);
    // Obtaining the identifier writes no row; the booking is still waiting to be inserted.
    EXPECT_TRUE(trip->isInserted());
    save();
    // The save must keep the identifier handed out earlier, or references taken in between would
    // point nowhere.
    EXPECT_TRUE(trip->objectID()->isEqual(permanent));
    auto uri = permanent->URIRepresentation();
    EXPECT_EQ(uri->scheme()->text(), "x-coredata");
    // The round trip through the URI gives an equal identifier, and a fresh context then finds the
    // saved row by it, along with the route.
    auto back = coordinator_->managedObjectIDForURIRepresentation(uri);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(permanent));
    auto other = newContext();
    auto copy = other->existingObjectWithID(back, &error);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->valueForKey("reference")->descriptionText(), "PERM");
    EXPECT_EQ(as<NSOrderedSet>(copy->valueForKey("routes"))->count(), 1u);
}

TEST_F(ManagedObjectContext, AFailedSaveLeavesTheStoreAndTheContextsChanges) {
    booking("FIRST");
    save();
    // A trigger makes the store refuse the next insert.
    {
        // Uses a connection of its own, straight to the store's file. The first save has to come
        // before this, because the trigger can only be created on an existing table.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(storePath().c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TRIGGER refuse BEFORE INSERT ON ZBOOKING WHEN NEW.ZREFERENCE = 'BAD' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    // This context already has the row's object, so the pending changes now mix an update with
    // three inserts, of which the trigger refuses just BAD.
    auto first = as<NSManagedObject>(fetch("Booking")->firstObject());
    first->setValueForKey(NSStr("FIRST-CHANGED"), "reference");
    auto good = booking("GOOD"), bad = booking("BAD");
    auto route = insert("Route");
    route->setValueForKey(good, "booking");
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(context_->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSPersistentStoreSaveError);
    // The save error wraps the one from SQLite; RAISE(ABORT) in a trigger surfaces there as a
    // constraint failure.
    auto underlying = as<NSError>(error->userInfo()->objectForKey(NSUnderlyingErrorKey));
    ASSERT_TRUE(underlying);
    EXPECT_EQ(underlying->domain(), NSSQLiteErrorDomain);
    EXPECT_EQ(underlying->code(), SQLITE_CONSTRAINT);
    // The save is all or nothing: neither the changed FIRST nor GOOD nor the route reached the
    // store, although the trigger objects to BAD alone.
    EXPECT_EQ(texts(fetch("Booking", nullptr, newContext()), "reference"), Texts{"FIRST"});
    EXPECT_EQ(fetch("Route", nullptr, newContext())->count(), 0u);
    EXPECT_TRUE(context_->hasChanges());
    // GOOD is back to, or still on, a temporary identifier, since no row of it exists. The three
    // inserted objects are GOOD, BAD and the route.
    EXPECT_TRUE(good->objectID()->isTemporaryID());
    EXPECT_EQ(context_->insertedObjects()->count(), 3u);

    // The trigger is still in place, but the new reference no longer matches its condition, so the
    // same context can save everything it kept.
    bad->setValueForKey(NSStr("FINE"), "reference");
    save();
    EXPECT_EQ(texts(fetch("Booking", nullptr, newContext(),
                          NSArr({NSSortDescriptor::sortDescriptorWithKey("reference", true)})),
                    "reference"),
              (Texts{"FINE", "FIRST-CHANGED", "GOOD"}));
    EXPECT_EQ(route->valueForKey("booking"), good);
}

TEST_F(ManagedObjectContext, ResetAndRefreshDropUnsavedChanges) {
    auto trip = booking("R");
    save();
    trip->setValueForKey(NSStr("R2"), "reference");
    std::vector<std::string> seen;
    // Set up after the edit to R2, so the list holds just what the refresh causes. The token is
    // declared after seen and is released before it.
    auto observation = NSKeyValueObservation::observe(
        trip, "reference", NSKeyValueObservingOptionNew, [&](const id&, const std::shared_ptr<NSDictionary>& change) {
            seen.push_back(change->objectForKey(NSKeyValueChangeNewKey)->descriptionText());
        });
    Recorder changes(NSManagedObjectContextObjectsDidChangeNotification, context_);
    // Passing false throws the unsaved R2 away and lets the next read fetch the row, so the
    // observer and the getter both see R.
    context_->refreshObject(trip, false);
    EXPECT_FALSE(context_->hasChanges());
    EXPECT_EQ(seen, Texts{"R"});  // the observer read the row again
    EXPECT_EQ(trip->valueForKey("reference")->descriptionText(), "R");
    EXPECT_EQ(changes.last(), Texts{"refreshed: R"});

    // Merging keeps unsaved changes over a newer row.
    auto other = newContext();
    as<NSManagedObject>(fetch("Booking", nullptr, other)->firstObject())->setValueForKey(NSNum(3), "count32");
    save(other);
    trip->setValueForKey(NSStr("R3"), "reference");
    // Passing true takes the newer row, with count32 3, and puts the unsaved R3 back on top.
    // Having the newer row is also what lets the following save pass without a conflict.
    context_->refreshObject(trip, true);
    EXPECT_EQ(trip->valueForKey("reference")->descriptionText(), "R3");
    EXPECT_EQ(trip->valueForKey("count32")->descriptionText(), "3");
    save();

    // Reset lets go of every registered object, so trip is detached and must not be used for
    // further edits; the bookings have to be fetched again. Its notification carries the
    // invalidated-all key.
    context_->reset();
    EXPECT_FALSE(context_->hasChanges());
    EXPECT_EQ(trip->managedObjectContext(), nullptr);
    EXPECT_EQ(context_->registeredObjects()->count(), 0u);
    EXPECT_TRUE(changes.notes.back()->userInfo()->objectForKey(std::string_view(NSInvalidatedAllObjectsKey)));
    EXPECT_EQ(texts(fetch("Booking"), "reference"), Texts{"R3"});
}

TEST_F(ManagedObjectContext, ContextsOnTwoCoordinatorsOfOneFileMergeByURI) {
    // A second coordinator on the same file has its own identifiers, so the saved objects cannot
    // be matched to the reader's by identity and have to be found through their URIs.
    auto second = openCoordinator(model_);
    ASSERT_TRUE(second);
    auto reader = newContext(second);
    auto trip = booking("TWO");
    save();
    auto mirrored = as<NSManagedObject>(fetch("Booking", nullptr, reader)->firstObject());
    // Loads the row before the change, so the 9 at the end can only be seen if the merge refreshed
    // this object.
    mirrored->valueForKey("reference");
    Recorder saved(NSManagedObjectContextDidSaveNotification, context_);
    trip->setValueForKey(NSNum(9), "count32");
    save();
    reader->mergeChangesFromContextDidSaveNotification(saved.notes.back());
    EXPECT_EQ(mirrored->valueForKey("count32")->descriptionText(), "9");
}

}  // namespace
