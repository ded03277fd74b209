// Managed objects: values of every type through a store file, relationships
// with inverse maintenance, delete rules, validation, key-value coding and
// observation, faults.
#include <gtest/gtest.h>

#include "CoreDataTestSupport.h"
#include "Foundation/NSData.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNull.h"

namespace {

// The fixture adds nothing to StoreTest. Like the other empty ones below, it only gives a group of
// tests a suite name of its own.
class ManagedObject : public StoreTest {};

// The values are chosen so that a column or conversion that is too narrow shows up as a difference
// after the reopen.
TEST_F(ManagedObject, EveryAttributeTypeSurvivesASaveAndAReopen) {
    // A quarter of a second has an exact binary form, so the date can be compared for equality and
    // still proves that fractions are kept.
    auto date = NSDate::dateWithTimeIntervalSinceReferenceDate(456789.25);
    // The length is spelled out because the data starts with a zero byte: three control bytes and
    // the six letters of "binary" make 9. Without it the string would end before its first
    // character.
    auto bytes = NSData::dataWithString(std::string("\0\1\2binary", 9));
    auto payload =
        NSArr({NSDictionary::dictionaryWithPairs(
                   {{NSStr("name"), NSStr("Oslo")}, {NSStr("count"), NSNum(3)}, {NSStr("none"), NSNull::null()}}),
               NSDictionary::dictionaryWithPairs({{NSStr("ratio"), NSNum(0.5)}})});
    auto object = booking("ABC123");
    object->setValueForKey(NSNumber::numberWithShort(-12), "count16");
    // 70000 doesn't fit in 16 bits, and 1 << 40 on the next line doesn't fit in 32, so each value
    // needs the full width of its own type.
    object->setValueForKey(NSNum(70000), "count32");
    object->setValueForKey(NSNum(1LL << 40), "count64");
    object->setValueForKey(NSNum(12.75), "price");
    object->setValueForKey(NSNum(0.1), "ratio");
    // Written and read back as a float. 0.1f widened to a double isn't equal to 0.1, so checking
    // it with doubleValue against 0.1 would fail.
    object->setValueForKey(NSNumber::numberWithFloat(0.1f), "weight");
    object->setValueForKey(NSBool(true), "isActive");
    object->setValueForKey(date, "departure");
    object->setValueForKey(bytes, "blob");
    object->setValueForKey(payload, "payload");
    save();
    // Everything after this line is read through the reopened store, not from the object filled in
    // above.
    reopen();

    auto results = fetch("Booking");
    // Guards the use of firstObject below and shows that the save wrote exactly one row.
    ASSERT_EQ(results->count(), 1u);
    auto loaded = as<NSManagedObject>(results->firstObject());
    EXPECT_EQ(loaded->valueForKey("reference")->descriptionText(), "ABC123");
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("count16"))->intValue(), -12);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("count32"))->intValue(), 70000);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("count64"))->longLongValue(), 1LL << 40);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("price"))->doubleValue(), 12.75);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("ratio"))->doubleValue(), 0.1);
    EXPECT_EQ(as<NSNumber>(loaded->valueForKey("weight"))->floatValue(), 0.1f);
    EXPECT_TRUE(as<NSNumber>(loaded->valueForKey("isActive"))->boolValue());
    EXPECT_TRUE(isEqualObjects(loaded->valueForKey("departure"), date));
    EXPECT_TRUE(isEqualObjects(loaded->valueForKey("blob"), bytes));
    EXPECT_TRUE(isEqualObjects(loaded->valueForKey("payload"), payload));
    auto first = as<NSDictionary>(as<NSArray>(loaded->valueForKey("payload"))->firstObject());
    // A null inside the payload comes back as an NSNull object under its key, not as a missing
    // key.
    EXPECT_TRUE(isKind<NSNull>(first->objectForKey("none")));
    EXPECT_TRUE(isKind<BookingMO>(loaded));
}

}  // namespace

namespace {

// Reads one key from every member. An ordered set keeps its order, so the tests can check it; a
// plain set has none, so its names are sorted to make the comparison stable. A collection of
// neither kind gives an empty list.
std::vector<std::string> names(const std::shared_ptr<NSObject>& collection, const std::string& key) {
    std::vector<std::string> out;
    auto add = [&](const id& element) { out.push_back(element->valueForKey(key)->descriptionText()); };
    if (auto ordered = as<NSOrderedSet>(collection)) {
        const auto array = ordered->array();
        for (const auto& element : *array) add(element);
    } else if (auto set = as<NSSet>(collection)) {
        for (const auto& element : *set) add(element);
        std::sort(out.begin(), out.end());
    }
    return out;
}

using Names = std::vector<std::string>;

class ManagedObjectRelationships : public StoreTest {};

// Each step changes one side of a relationship and reads the other, first in memory and then again
// from the reopened store.
TEST_F(ManagedObjectRelationships, BothSidesFollowEveryKindOfChange) {
    auto first = booking("B1"), second = booking("B2");
    auto route = insert("Route");
    route->setValueForKey(NSStr("OSL"), "origin");
    // Setting the to-one side is enough; the route appears in the booking's ordered routes without
    // being added there.
    route->setValueForKey(first, "booking");
    EXPECT_EQ(names(first->valueForKey("routes"), "origin"), Names({"OSL"}));

    // A to-many addition moves the member away from its former owner.
    auto traveller = insert("Traveller");
    traveller->setValueForKey(NSStr("Ada"), "name");
    first->mutableSetValueForKey("travellers")->addObject(traveller);
    EXPECT_EQ(traveller->valueForKey("booking"), first);
    // Nothing removes the traveller from the first booking. Its inverse holds a single booking, so
    // joining the second has to take it out of the first.
    second->mutableSetValueForKey("travellers")->addObject(traveller);
    EXPECT_EQ(traveller->valueForKey("booking"), second);
    EXPECT_EQ(as<NSSet>(first->valueForKey("travellers"))->count(), 0u);

    // One-to-one: the summary's former booking loses it.
    auto summary = insert("Summary");
    summary->setValueForKey(first, "booking");
    EXPECT_EQ(first->valueForKey("summary"), summary);
    // Set from the booking's side this time, while the line above used the summary's. Three values
    // must agree afterwards: the summary's booking, the second's summary and the first's, which is
    // now null.
    second->setValueForKey(summary, "summary");
    EXPECT_EQ(summary->valueForKey("booking"), second);
    EXPECT_EQ(first->valueForKey("summary"), nullptr);

    // Many-to-many.
    auto tag = insert("Tag");
    tag->setValueForKey(NSStr("work"), "name");
    tag->mutableSetValueForKey("bookings")->addObject(first);
    // With many on both sides, a second booking doesn't push out the first, unlike the traveller
    // above.
    tag->mutableSetValueForKey("bookings")->addObject(second);
    EXPECT_EQ(names(first->valueForKey("tags"), "name"), Names({"work"}));
    // Removed from the opposite side to the one it was added from. Only this pair is undone, so
    // the tag keeps B2.
    first->mutableSetValueForKey("tags")->removeObject(tag);
    EXPECT_EQ(names(tag->valueForKey("bookings"), "reference"), Names({"B2"}));

    save();
    reopen();
    // Sorted by reference, so index 0 is B1 and index 1 is B2 whatever order the rows are stored
    // in.
    auto fetched =
        fetch("Booking", nullptr, nullptr, NSArr({NSSortDescriptor::sortDescriptorWithKey("reference", true)}));
    auto b1 = as<NSManagedObject>(fetched->objectAtIndex(0)), b2 = as<NSManagedObject>(fetched->objectAtIndex(1));
    EXPECT_EQ(names(b1->valueForKey("routes"), "origin"), Names({"OSL"}));
    EXPECT_EQ(names(b2->valueForKey("travellers"), "name"), Names({"Ada"}));
    EXPECT_EQ(as<NSSet>(b1->valueForKey("travellers"))->count(), 0u);
    // The text was never set, so null is right. The check also reaches through the relationship,
    // so the summary itself must have been stored with B2.
    EXPECT_EQ(as<NSManagedObject>(b2->valueForKey("summary"))->valueForKey("text"), nullptr);
    EXPECT_EQ(b1->valueForKey("summary"), nullptr);
    EXPECT_EQ(names(b2->valueForKey("tags"), "name"), Names({"work"}));
    EXPECT_EQ(as<NSSet>(b1->valueForKey("tags"))->count(), 0u);
    auto fetchedTag = as<NSManagedObject>(fetch("Tag")->firstObject());
    EXPECT_EQ(names(fetchedTag->valueForKey("bookings"), "reference"), Names({"B2"}));
}

TEST_F(ManagedObjectRelationships, AnOrderedRelationshipKeepsItsOrderInTheStore) {
    auto trip = booking("ORD");
    // The proxy stands for the relationship itself: what is added to it becomes part of the
    // booking, with no need to set the collection back.
    auto routes = trip->mutableOrderedSetValueForKey("routes");
    for (const char* origin : {"A", "B", "C"}) {
        auto route = insert("Route");
        route->setValueForKey(NSStr(origin), "origin");
        routes->addObject(route);
    }
    save();
    reopen();
    trip = as<NSManagedObject>(fetch("Booking")->firstObject());
    EXPECT_EQ(names(trip->valueForKey("routes"), "origin"), Names({"A", "B", "C"}));

    // Reordered through the proxy: C first; then B removed, the others keep their order.
    routes = trip->mutableOrderedSetValueForKey("routes");
    auto c = routes->lastObject();
    // From A, B, C the removal leaves A, B, and the insertion at 0 gives C, A, B. The local
    // variable holds the route while it's in neither place.
    routes->removeObject(c);
    routes->insertObject(c, 0);
    EXPECT_EQ(names(trip->valueForKey("routes"), "origin"), Names({"C", "A", "B"}));
    EXPECT_EQ(routes->count(), 3u);
    // Index 2 is B in the new order, not C as it was in the store.
    auto b = routes->objectAtIndex(2);
    routes->removeObject(b);
    // Taking a route out also clears its booking. The route isn't deleted by this, which is why
    // three routes are still found at the end.
    EXPECT_EQ(static_cast<NSManagedObject&>(*b).valueForKey("booking"), nullptr);
    save();
    reopen();
    trip = as<NSManagedObject>(fetch("Booking")->firstObject());
    EXPECT_EQ(names(trip->valueForKey("routes"), "origin"), Names({"C", "A"}));
    EXPECT_EQ(fetch("Route")->count(), 3u);
}

// One booking is linked to an object of each kind, so a single deletion shows every rule at work.
TEST_F(ManagedObjectRelationships, DeleteRulesCascadeNullifyAndDeny) {
    auto user = insert("User");
    auto trip = booking("DEL");
    trip->setValueForKey(user, "owner");
    auto route = insert("Route");
    route->setValueForKey(trip, "booking");
    auto summary = insert("Summary");
    summary->setValueForKey(trip, "booking");
    auto traveller = insert("Traveller");
    traveller->setValueForKey(trip, "booking");
    auto tag = insert("Tag");
    tag->mutableSetValueForKey("bookings")->addObject(trip);
    // Saved first, so the deletions below act on stored rows and the refused save can be compared
    // with what the store holds.
    save();

    // The user denies its deletion while it has bookings.
    context_->deleteObject(user);
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(context_->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSValidationRelationshipDeniedDeleteError);
    // A new context sees what the store holds: the user is still there.
    EXPECT_EQ(fetch("User", nullptr, newContext())->count(), 1u);

    // Deleting the booking too: routes and summary go with it, travellers and tags stay.
    context_->deleteObject(trip);
    // The cascade runs at once within deleteObject, before any save, and so does the clearing of
    // the links checked below.
    EXPECT_TRUE(route->isDeleted());
    EXPECT_TRUE(summary->isDeleted());
    EXPECT_FALSE(traveller->isDeleted());
    EXPECT_EQ(traveller->valueForKey("booking"), nullptr);
    EXPECT_EQ(as<NSSet>(tag->valueForKey("bookings"))->count(), 0u);
    save();
    reopen();
    EXPECT_EQ(fetch("User")->count(), 0u);
    EXPECT_EQ(fetch("Booking")->count(), 0u);
    EXPECT_EQ(fetch("Route")->count(), 0u);
    EXPECT_EQ(fetch("Summary")->count(), 0u);
    ASSERT_EQ(fetch("Traveller")->count(), 1u);
    EXPECT_EQ(as<NSManagedObject>(fetch("Traveller")->firstObject())->valueForKey("booking"), nullptr);
    ASSERT_EQ(fetch("Tag")->count(), 1u);
    EXPECT_EQ(as<NSSet>(as<NSManagedObject>(fetch("Tag")->firstObject())->valueForKey("bookings"))->count(), 0u);
}

// Relationships refuse a wrong value at the moment it's set. Attributes behave differently: they
// take it and fail at the save (see the validation test).
TEST_F(ManagedObjectRelationships, WrongValuesAreRefused) {
    auto trip = booking("X");
    auto other = newContext();
    // A booking is the right kind of object for a route; only its foreign context makes it
    // unacceptable below.
    auto stranger = booking("Y", other);
    EXPECT_RAISES(NSInvalidArgumentException, trip->setValueForKey(NSStr("text"), "owner"));
    EXPECT_RAISES(NSInvalidArgumentException, trip->setValueForKey(insert("Route"), "owner"));
    EXPECT_RAISES(NSInvalidArgumentException, insert("Route")->setValueForKey(stranger, "booking"));
    // The kind of proxy must fit the relationship: owner holds a single object, and travellers on
    // the next line is to-many but not ordered.
    EXPECT_RAISES(NSInvalidArgumentException, trip->mutableSetValueForKey("owner"));
    EXPECT_RAISES(NSInvalidArgumentException, trip->mutableOrderedSetValueForKey("travellers"));
    // Asking for this proxy is fine; the exception comes from adding a tag where travellers
    // belong.
    EXPECT_RAISES(NSInvalidArgumentException, trip->mutableSetValueForKey("travellers")->addObject(insert("Tag")));
}

class ManagedObjectValidation : public StoreTest {};

TEST_F(ManagedObjectValidation, AFailedValidationNamesTheObjectAndKeyAndSavesNothing) {
    struct Case {
        const char* key;
        id value;
        long code;
    };
    // A null in a required attribute, two values of the wrong type and two numbers out of range.
    // 40000 is above the 16-bit maximum of 32767, and -3000000000 is below the 32-bit minimum of
    // -2147483648.
    const std::vector<Case> cases = {
        {"reference", nullptr, NSValidationMissingMandatoryPropertyError},
        {"count32", NSStr("12"), NSManagedObjectValidationError},
        {"departure", NSNum(3), NSManagedObjectValidationError},
        {"count16", NSNum(40000), NSValidationNumberTooLargeError},
        {"count32", NSNum(-3000000000LL), NSValidationNumberTooSmallError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Each case gets its own context, because the rejected object stays pending there and
        // would make the save of the next case fail as well.
        auto context = newContext();
        auto object = booking("V", context);
        // Raises nothing, even for a string in a number attribute; the value is judged when the
        // context is saved.
        object->setValueForKey(c.value, c.key);
        std::shared_ptr<NSError> error;
        EXPECT_FALSE(context->save(&error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), NSCocoaErrorDomain);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->userInfo()->objectForKey(NSValidationObjectErrorKey), object);
        EXPECT_EQ(error->userInfo()->objectForKey(NSValidationKeyErrorKey)->descriptionText(), c.key);
        // A failed save keeps the pending change, so a caller can correct the value and save
        // again.
        EXPECT_TRUE(context->hasChanges());
        // Counted through another context, which doesn't see the pending object, so zero means
        // that nothing reached the store.
        EXPECT_EQ(fetch("Booking", nullptr, newContext())->count(), 0u);
    }
    auto object = booking("V");
    object->setValueForKey(nullptr, "reference");
    // A second fault on the same object. One fault is reported directly, while two are wrapped in
    // an error with a code of its own that lists both in its details.
    object->setValueForKey(NSStr("x"), "ratio");
    std::shared_ptr<NSError> error;
    EXPECT_FALSE(context_->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), NSValidationMultipleErrorsError);
    EXPECT_EQ(as<NSArray>(error->userInfo()->objectForKey(NSDetailedErrorsKey))->count(), 2u);
}

class ManagedObjectKeys : public StoreTest {};

TEST_F(ManagedObjectKeys, UnknownKeysRaiseTheUnknownKeyException) {
    auto object = booking("K");
    // The primitive accessors must be as strict as the usual ones, so all four ways to reach a key
    // are tried.
    EXPECT_RAISES("NSUnknownKeyException", object->valueForKey("nope"));
    EXPECT_RAISES("NSUnknownKeyException", object->setValueForKey(NSNum(1), "nope"));
    EXPECT_RAISES("NSUnknownKeyException", object->primitiveValueForKey("nope"));
    EXPECT_RAISES("NSUnknownKeyException", object->setPrimitiveValue(NSNum(1), "nope"));
    // The hand-written class answers its own keys first.
    EXPECT_TRUE(isKind<BookingMO>(object));
    // isActiveValue isn't an attribute of the model, so BookingMO must supply it. With isActive
    // never set, it answers false instead of null.
    EXPECT_FALSE(as<NSNumber>(object->valueForKey("isActiveValue"))->boolValue());
}

TEST_F(ManagedObjectKeys, ObserversSeeChangesDependentKeysAndInverseSidesButNotPrimitiveWrites) {
    auto object = std::static_pointer_cast<BookingMO>(booking("OBS"));
    auto route = insert("Route");
    // The observers append to this by reference. It's declared before them and so destroyed after
    // them, which keeps the reference valid for as long as they exist.
    std::vector<std::string> seen;
    auto watch = [&](const std::shared_ptr<NSObject>& target, const char* key) {
        return NSKeyValueObservation::observe(
            target, key, NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
            [&seen, key](const id&, const std::shared_ptr<NSDictionary>& change) {
                // Writes each change as "key: old -> new", so a single comparison covers the
                // order, the number and the values of the notifications.
                seen.push_back(std::string(key) + ": " +
                               change->objectForKey(NSKeyValueChangeOldKey)->descriptionText() + " -> " +
                               change->objectForKey(NSKeyValueChangeNewKey)->descriptionText());
            });
    };
    auto active = watch(object, "isActive");
    auto activeValue = watch(object, "isActiveValue");
    auto reference = watch(object, "reference");
    // One call gives two entries, as isActiveValue depends on isActive. The attribute goes from
    // null to 1, but the derived value goes from 0 to 1, because it reads an unset attribute as
    // false.
    object->setIsActiveValue(true);
    // A primitive write changes the value without telling anyone, so the list below has no entry
    // for reference although that key is watched.
    object->setPrimitiveValue(NSStr("quiet"), "reference");
    EXPECT_EQ(object->valueForKey("reference")->descriptionText(), "quiet");
    EXPECT_EQ(seen, (Names{"isActive: <null> -> 1", "isActiveValue: 0 -> 1"}));

    seen.clear();
    auto routes = watch(object, "routes");
    // The route is changed, but the observer watches the booking: keeping the inverse up to date
    // must notify there too, and just once.
    route->setValueForKey(object, "booking");
    ASSERT_EQ(seen.size(), 1u);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix. The old value must be the empty set; the text of the new one is left open.
    EXPECT_EQ(seen[0].rfind("routes: {(\n)} -> ", 0), 0u) << seen[0];
}

class ManagedObjectState : public StoreTest {};

TEST_F(ManagedObjectState, ChangesAreTrackedUntilSaved) {
    auto object = booking("CH");
    EXPECT_TRUE(object->isInserted());
    EXPECT_TRUE(context_->hasChanges());
    EXPECT_EQ(object->changedValues()->count(), 2u);  // reference and the default of count32
    save();
    EXPECT_FALSE(object->isInserted());
    EXPECT_FALSE(context_->hasChanges());
    // The temporary identifier of a new object is replaced by a permanent one during the save.
    EXPECT_FALSE(object->objectID()->isTemporaryID());

    object->setValueForKey(NSStr("CH2"), "reference");
    EXPECT_TRUE(object->isUpdated());
    EXPECT_EQ(object->changedValues()->allKeys()->componentsJoinedByString(",")->text(), "reference");
    EXPECT_EQ(object->committedValuesForKeys({"reference"})->objectForKey("reference")->descriptionText(), "CH");
    // Changes are measured against the saved value and not counted by assignment: going from CH to
    // CH2 and back to CH leaves nothing changed.
    object->setValueForKey(NSStr("CH"), "reference");
    EXPECT_EQ(object->changedValues()->count(), 0u);
    // Changed once more so that the coming save has an update to write.
    object->setValueForKey(NSStr("CH3"), "reference");
    EXPECT_EQ(context_->updatedObjects()->count(), 1u);
    save();
    EXPECT_FALSE(object->isUpdated());

    context_->deleteObject(object);
    EXPECT_TRUE(object->isDeleted());
    EXPECT_EQ(context_->deletedObjects()->count(), 1u);
    save();
    // The deleted mark lasts only until the save. After that the object belongs to no context,
    // though the local variable still keeps it alive.
    EXPECT_FALSE(object->isDeleted());
    EXPECT_EQ(object->managedObjectContext(), nullptr);
    EXPECT_EQ(fetch("Booking")->count(), 0u);
}

TEST_F(ManagedObjectState, AnInsertedObjectThatIsDeletedIsNeverSaved) {
    auto object = booking("GONE");
    // The insertion and the deletion cancel out. The object leaves the context at once, whereas a
    // stored one stays until the save.
    context_->deleteObject(object);
    EXPECT_FALSE(context_->hasChanges());
    EXPECT_EQ(object->managedObjectContext(), nullptr);
    save();
    EXPECT_EQ(fetch("Booking")->count(), 0u);
}

TEST_F(ManagedObjectState, HooksRunAtInsertFetchAndSave) {
    auto object = std::static_pointer_cast<BookingMO>(booking("H"));
    // BookingMO counts the calls of its hooks; creating the object has already run the insert hook
    // once.
    EXPECT_EQ(object->inserts, 1);
    save();
    EXPECT_EQ(object->willSaves, 1);
    EXPECT_EQ(object->didSaves, 1);
    reopen();
    auto fetched = std::static_pointer_cast<BookingMO>(fetch("Booking")->firstObject());
    EXPECT_EQ(fetched->inserts, 0);
    // Fetching alone doesn't run the fetch hook; it waits until the object is filled with its
    // values.
    EXPECT_EQ(fetched->fetches, 0);
    EXPECT_TRUE(fetched->isFault());
    // The result is dropped on purpose: reading any value fills the fault, and that is what runs
    // the hook.
    fetched->valueForKey("reference");
    EXPECT_FALSE(fetched->isFault());
    EXPECT_EQ(fetched->fetches, 1);
}

class ManagedObjectFaults : public StoreTest {};

TEST_F(ManagedObjectFaults, FetchedObjectsStayFaultsUntilTouchedAndTheContextHoldsOnlyWhatIsKept) {
    for (int i = 0; i < 50; ++i) booking("F" + std::to_string(i));
    save();
    reopen();
    auto request = NSFetchRequest::fetchRequestWithEntityName("Booking");
    // Asks for the rows without their values, so each object should arrive as a fault.
    request->setIncludesPropertyValues(false);
    auto results = context_->executeFetchRequest(request, nullptr);
    ASSERT_EQ(results->count(), 50u);
    std::size_t faults = 0;
    // Each true adds one, so the sum is the number of faults.
    for (const auto& object : *results) faults += as<NSManagedObject>(object)->isFault();
    EXPECT_EQ(faults, 50u);
    auto one = as<NSManagedObject>(results->objectAtIndex(7));
    // The request has no sort descriptor, so finding F7 at index 7 rests on the rows coming back
    // in the order they were inserted.
    EXPECT_EQ(one->valueForKey("reference")->descriptionText(), "F7");
    EXPECT_FALSE(one->isFault());
    // Reading one object fills that one alone; its neighbour from the same fetch is still a fault.
    EXPECT_TRUE(as<NSManagedObject>(results->objectAtIndex(8))->isFault());
    // The array was the last owner of 49 of the objects. The context doesn't keep unchanged
    // objects alive, so only the one held by the local variable stays registered.
    results.reset();
    EXPECT_EQ(context_->registeredObjects()->count(), 1u);
    // The same row gives the same object while it is held.
    EXPECT_EQ(context_->objectWithID(one->objectID()), one);
}

}  // namespace
