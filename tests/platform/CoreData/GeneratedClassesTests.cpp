// The classes generated from data/Travel.wmmodel (compiled into this program
// by wayminder_generate_model_classes) with the hand-written BookingMO and
// RouteMO on top: typed and scalar accessors, the primitive pair, to-many
// proxies, the entity helpers, and the key-value notices the setters send.
#include <gtest/gtest.h>

#include <type_traits>

#include "CoreDataTestSupport.h"
#include "Foundation/NSKeyValueObserving.h"
#include "RouteMO.h"

namespace {

using Texts = std::vector<std::string>;

// The hand-written class must sit on the generated one, and that one on NSManagedObject; a break
// in this chain stops the build instead of failing a test.
static_assert(std::is_base_of_v<_BookingMO, BookingMO> && std::is_base_of_v<NSManagedObject, _BookingMO>);
static_assert(std::is_same_v<BookingMOID, NSManagedObjectID>);

class GeneratedClasses : public StoreTest {
protected:
    // Goes through the typed factory and setter, and leaves the booking inserted but unsaved; a
    // test that needs a stored row calls save() itself.
    std::shared_ptr<BookingMO> newBooking(const std::string& reference) {
        auto object = BookingMO::insertInManagedObjectContext(context_);
        object->setReference(NSStr(reference));
        return object;
    }
};

// Records notices of keys as "key: old -> new".
class Watcher {
public:
    // Both old and new values are requested because the callback dereferences both. It captures
    // this, so a watcher has to stay at its address while it observes; key is copied into the
    // callback because the argument may be a temporary.
    void watch(const std::shared_ptr<NSObject>& target, const std::string& key) {
        tokens_.push_back(NSKeyValueObservation::observe(
            target, key, NSKeyValueObservingOptionNew | NSKeyValueObservingOptionOld,
            [this, key](const id&, const std::shared_ptr<NSDictionary>& change) {
                seen.push_back(key + ": " + change->objectForKey(NSKeyValueChangeOldKey)->descriptionText() + " -> " +
                               change->objectForKey(NSKeyValueChangeNewKey)->descriptionText());
            }));
    }
    Texts seen;

private:
    // Keeps the observations alive as long as the watcher. Declared after seen, the tokens are
    // released before the list that their callbacks append to.
    std::vector<std::shared_ptr<NSKeyValueObservation>> tokens_;
};

}  // namespace

TEST_F(GeneratedClasses, EntityHelpersMakeObjectsOfTheHandWrittenClass) {
    EXPECT_EQ(BookingMO::entityName(), "Booking");
    EXPECT_EQ(RouteMO::entityInManagedObjectContext(context_), model_->entityNamed("Route"));
    auto booking = newBooking("GEN");
    EXPECT_EQ(booking->className(), "BookingMO");
    EXPECT_EQ(booking->managedObjectContext(), context_);
    EXPECT_TRUE(booking->isInserted());
    EXPECT_EQ(booking->reference()->text(), "GEN");
    // Assigning to the typed pointer without a cast also checks at compile time that objectID()
    // fits BookingMOID.
    std::shared_ptr<BookingMOID> objectID = booking->objectID();
    EXPECT_TRUE(objectID->isTemporaryID());

    // Without the registration the objects would be plain ones: refused, and nothing stays inserted.
    NSManagedObject::registerClass("RouteMO", [] { return std::shared_ptr<NSManagedObject>(new NSManagedObject()); });
    EXPECT_RAISES(NSInternalInconsistencyException, RouteMO::insertInManagedObjectContext(context_));
    // The one object left is the booking GEN from above, so the refused route was taken out of the
    // context again.
    EXPECT_EQ(context_->insertedObjects()->count(), 1u);
    // The replacement was registered through a static function, not on this test's context, so the
    // real classes are put back before a RouteMO is inserted again.
    registerTravelModelClasses();
    EXPECT_TRUE(isKind<RouteMO>(RouteMO::insertInManagedObjectContext(context_)));
}

TEST_F(GeneratedClasses, ScalarAccessorsReadZeroForNilAndWriteNumbers) {
    auto booking = newBooking("SCALAR");
    // Read before any value (count32 has the model's default 0).
    EXPECT_FALSE(booking->isActiveValue());
    EXPECT_EQ(booking->count16Value(), 0);
    EXPECT_EQ(booking->count64Value(), 0);
    EXPECT_EQ(booking->ratioValue(), 0.0);
    // The attribute itself is still nil, so the zeros above come from the scalar readers and not
    // from a stored number.
    EXPECT_EQ(booking->isActive(), nullptr);

    // Each writer stores a number object, which the reader and the scalar key read back.
    struct Case {
        const char* key;
        std::function<void()> write;
        // Every reader is widened to double so that one table serves all types. No case loses
        // precision: the largest, 2 to the power 40, is well below 2 to the power 53, and 1.5 and
        // -0.25 are exact in binary, so plain equality is enough.
        std::function<double()> read;
        double value;
        const char* stored;  // the number object's description
    };
    // The integers are picked to expose a wrong width: -2000000000 does not fit in 16 bits, and
    // 1099511627776 does not fit in 32.
    const std::vector<Case> cases = {
        {"isActive", [&] { booking->setIsActiveValue(true); }, [&] { return double(booking->isActiveValue()); }, 1,
         "1"},
        {"count16", [&] { booking->setCount16Value(-12345); }, [&] { return double(booking->count16Value()); }, -12345,
         "-12345"},
        {"count32", [&] { booking->setCount32Value(-2000000000); }, [&] { return double(booking->count32Value()); },
         -2000000000, "-2000000000"},
        {"count64", [&] { booking->setCount64Value(int64_t(1) << 40); },
         [&] { return double(booking->count64Value()); }, 1099511627776.0, "1099511627776"},
        {"weight", [&] { booking->setWeightValue(1.5f); }, [&] { return double(booking->weightValue()); }, 1.5, "1.5"},
        {"ratio", [&] { booking->setRatioValue(-0.25); }, [&] { return booking->ratioValue(); }, -0.25, "-0.25"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        c.write();
        auto number = as<NSNumber>(booking->valueForKey(c.key));
        // Stops the test here, since the next line dereferences the number.
        ASSERT_TRUE(number);
        EXPECT_EQ(number->descriptionText(), c.stored);
        EXPECT_EQ(c.read(), c.value);
        // The scalar property is also reachable by name: for count16 this asks for "count16Value"
        // and expects an object described as "-12345".
        EXPECT_EQ(booking->valueForKey(std::string(c.key) + "Value")->descriptionText(), c.stored);
    }
    EXPECT_EQ(booking->count16Value(), -12345);  // the sign of 16-bit values is kept
    // The save has to come first, because refreshing without merging discards unsaved values. The
    // reads after it then take the numbers from the store, which checks the widths and signs there
    // too.
    save();
    context_->refreshObject(booking, false);
    EXPECT_EQ(booking->count16Value(), -12345);
    EXPECT_EQ(booking->count64Value(), int64_t(1) << 40);
    EXPECT_TRUE(booking->isActiveValue());
}

TEST_F(GeneratedClasses, SettersNotifyObserversAndThePrimitivePairDoesNot) {
    auto booking = newBooking("KVO");
    Watcher watcher;
    watcher.watch(booking, "count32");
    // The scalar key is watched separately: one call of setCount32Value(7) has to produce a notice
    // for count32 and then one for count32Value, both starting from the model's default 0.
    watcher.watch(booking, "count32Value");
    watcher.watch(booking, "reference");
    booking->setCount32Value(7);
    booking->setReference(NSStr("KVO2"));
    EXPECT_EQ(watcher.seen, (Texts{"count32: 0 -> 7", "count32Value: 0 -> 7", "reference: KVO -> KVO2"}));

    // Drops the three notices from the public setters, so anything found below would come from the
    // primitive ones.
    watcher.seen.clear();
    booking->setPrimitiveCount32Value(9);
    booking->setPrimitiveIsActiveValue(true);
    EXPECT_TRUE(watcher.seen.empty());
    // The silent write still lands in the same storage: the primitive reader and the public reader
    // both give 9.
    EXPECT_EQ(booking->primitiveCount32Value(), 9);
    EXPECT_EQ(booking->count32Value(), 9);
    EXPECT_TRUE(booking->primitiveIsActiveValue());
}

TEST_F(GeneratedClasses, RelationshipAccessorsAreTypedAndToManyProxiesLive) {
    auto booking = newBooking("REL");
    auto first = RouteMO::insertInManagedObjectContext(context_);
    auto second = RouteMO::insertInManagedObjectContext(context_);
    Watcher watcher;
    watcher.watch(booking, "routes");
    // The proxy is fetched once and kept through the changes below, which is what lets the later
    // count show that it is live and not a copy.
    auto routes = booking->routesSet();
    routes->addObject(first);
    // Inserting at index 0 puts second ahead of first, although first was added earlier. The two
    // changes give two notices on routes.
    routes->insertObject(second, 0);
    EXPECT_EQ(watcher.seen.size(), 2u);
    // Nothing set this side directly; adding the route to the booking filled in the inverse.
    std::shared_ptr<BookingMO> owner = first->booking();
    EXPECT_EQ(owner, booking);
    ASSERT_EQ(booking->routes()->count(), 2u);
    EXPECT_EQ(booking->routes()->objectAtIndex(0), second);

    second->setBooking(nullptr);
    EXPECT_EQ(routes->count(), 1u);  // the proxy shows the inverse's change
    EXPECT_EQ(booking->routes()->count(), 1u);

    auto traveller = insert("Traveller");
    booking->travellersSet()->addObject(traveller);
    EXPECT_TRUE(booking->travellers()->containsObject(traveller));
    EXPECT_EQ(traveller->valueForKey("booking"), booking);
    auto user = insert("User");
    // The same inverse upkeep from the to-one side: setting the owner puts the booking into the
    // user's bookings.
    booking->setOwner(user);
    EXPECT_EQ(booking->owner(), user);
    EXPECT_TRUE(as<NSSet>(user->valueForKey("bookings"))->containsObject(booking));
    save();
}
