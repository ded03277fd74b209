// The cancelled-flight view's tap: the booking's cancellation stored as
// handled by a background save that finds it by its reference, the booking
// let go before the contact screen is asked for, so the next title is no
// longer the cancelled flight; and bookings that a refresh deleted while the
// generator held them, as the cancelled or the selected booking.
#include <functional>
#include <map>

#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "Foundation/NSException.h"
#include "TitleViewTest.h"

namespace title_view_tests {

class TitleViewContact : public TitleViewTest {
protected:
    void SetUp() override {
        TitleViewTest::SetUp();
        generator()->setContactScreenAsRootHook(
            [this] { heldWhenAsked_.push_back(generator()->bookingWithCancelledFlights()); });
    }
    // "reference=handled" of every stored booking, by reference.
    std::string handledFlags() {
        std::map<std::string, bool> flags;
        for (const auto& booking : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context_))) {
            flags[booking->reference() ? booking->reference()->text() : "(none)"] = booking->handledCancelationValue();
        }
        std::string text;
        for (const auto& [reference, handled] : flags) text += reference + "=" + (handled ? "YES " : "NO ");
        return text;
    }

    // What the generator held each time it asked for the contact screen.
    std::vector<std::shared_ptr<BookingMO>> heldWhenAsked_;
};

TEST_F(TitleViewContact, ATapStoresTheCancellationAsHandledAndAsksForTheContactScreen) {
    generator()->setBookingWithCancelledFlights(cancelled_);
    generator()->setFlightWithCountDown(flightOf(own_));
    auto title = generator()->showLogo();
    title->setFrame(CGRectMake(60, 100, 185, 40));
    app_->window()->addSubview(title);
    // On the help line, where the texts let the touch through to the button.
    app_->tap(CGPointMake(100, 130));
    ASSERT_EQ(heldWhenAsked_.size(), 1u);
    EXPECT_EQ(heldWhenAsked_[0], nullptr) << "the booking is let go before the contact screen comes";
    EXPECT_EQ(generator()->bookingWithCancelledFlights(), nullptr);
    finishBackgroundSaves();
    EXPECT_EQ(handledFlags(), "CXL=YES OTHER=NO OWN=NO ");
    EXPECT_TRUE(cancelled_->handledCancelationValue());  // merged into the booking the screens read
    EXPECT_EQ(shown(generator()->showLogo()), "Time until departure / 03:00");
}

// Whatever the generator holds, the tap lets it go and asks for the contact
// screen; only a booking that is still stored under a readable reference is
// marked, and a reference that cannot be read marks nothing (a search for a
// nil reference would find another booking without one).
TEST_F(TitleViewContact, OnlyAStoredBookingFoundByItsReferenceIsMarked) {
    const auto noReference = storeBooking(nullptr, 4 * 3600);
    const struct {
        const char* name;
        std::function<std::shared_ptr<BookingMO>()> held;
        const char* flags;
    } cases[] = {
        {"stored", [&] { return cancelled_; }, "(none)=NO CXL=YES OTHER=NO OWN=NO "},
        {"deleted by a refresh, read before",
         [&] {
             deleteInAnotherContext("CXL");
             EXPECT_EQ(cancelled_->managedObjectContext(), nullptr);
             EXPECT_EQ(cancelled_->reference()->text(), "CXL");  // its last values stay readable
             return cancelled_;
         },
         "(none)=NO OTHER=NO OWN=NO "},
        {"never read, its row gone",
         [&] {
             auto objectID = other_->objectID();
             other_ = nullptr;
             drainMainRunLoop();  // the default context holds its objects weakly
             auto fault = as<BookingMO>(context_->objectWithID(objectID));
             EXPECT_TRUE(fault && fault->isFault());
             deleteInAnotherContext("OTHER");
             EXPECT_THROW((void)fault->reference(), NSExceptionError);
             return fault;
         },
         "(none)=NO OWN=NO "},
        {"without a reference", [&] { return noReference; }, "(none)=NO OWN=NO "},
        {"none", [] { return std::shared_ptr<BookingMO>(); }, "(none)=NO OWN=NO "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the three bookings and the one without a reference, none marked.
        CDKCoreDataAction::saveDataWithBlock([](const std::shared_ptr<NSManagedObjectContext>& context) {
            for (const auto& booking : objectsOfArray<BookingMO>(BookingMO::findAllInContext(context))) {
                booking->setHandledCancelationValue(false);
            }
        });
        heldWhenAsked_.clear();
        auto held = c.held();
        generator()->setBookingWithCancelledFlights(held);
        // Whatever state it is in, a held booking keeps the cancelled-flight title until the tap.
        EXPECT_EQ(shown(generator()->showLogo()).rfind("[button] ", 0) == 0, held != nullptr);
        generator()->showContactInfo();
        ASSERT_EQ(heldWhenAsked_.size(), 1u);
        EXPECT_EQ(heldWhenAsked_[0], nullptr);
        EXPECT_EQ(generator()->bookingWithCancelledFlights(), nullptr);
        finishBackgroundSaves();
        EXPECT_EQ(handledFlags(), c.flags);
    }
}

// A selected booking the store has lost holds no flights any more: the
// countdown of another booking's flight reads as the first departure, and the
// title is built without fault, whether the booking was read before or not.
TEST_F(TitleViewContact, ASelectedBookingDeletedByARefreshHoldsNoFlights) {
    generator()->setFlightWithCountDown(flightOf(own_));
    generator()->setSelectedBooking(own_);
    EXPECT_EQ(shown(generator()->showLogo()), "Time until departure / 03:00");

    generator()->setFlightWithCountDown(flightOf(cancelled_));  // two hours from now
    generator()->setSelectedBooking(other_);
    deleteInAnotherContext("OTHER");
    ASSERT_EQ(other_->managedObjectContext(), nullptr);
    EXPECT_EQ(shown(generator()->showLogo()), "Time until first departure / 02:00");

    auto objectID = own_->objectID();
    own_ = nullptr;
    drainMainRunLoop();
    auto fault = as<BookingMO>(context_->objectWithID(objectID));
    ASSERT_TRUE(fault && fault->isFault());
    deleteInAnotherContext("OWN");
    generator()->setSelectedBooking(fault);
    EXPECT_EQ(shown(generator()->showLogo()), "Time until first departure / 02:00");
    EXPECT_EQ(shown(generator()->showTitle(NSStr("Trips"))), "Time until first departure / 02:00");
}

}  // namespace title_view_tests
