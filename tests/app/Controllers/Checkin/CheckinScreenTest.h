// The fixture of the check-in screens: the demo apps API of the process at a
// fixed reference instant (answers scripted by the tests), an in-memory store
// holding bookings mapped from the JSON the travel service receives, and the
// test driver on the manual clock at the same instant (the front page tests'
// application delegate: a window and the loader's) with a navigation
// controller at its window's root, on whose stack the screens are pushed as the
// front page pushes them. The front page given as delegate counts the boarding
// passes it is asked to open.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "Controllers/Checkin/ORBCheckInVC.h"
#include "Controllers/ORBFrontpageController.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITestApp.h"

class BookingMO;
class ORBCheckinTravelerCell;
class ORBMessageModal;
class UIView;

namespace checkin_tests {

// 2026-12-15 09:41:00 UTC.
inline constexpr std::time_t kNow = 1797327660;

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// A front page that only counts the requests to open the boarding passes
// (and runs whenOpened, when set, at each).
class CountingFrontpage : public ORBFrontpageController {
public:
    int boardingCardsOpened = 0;
    std::function<void()> whenOpened;
    void openBoardingCard(const std::function<void()>& completion) override {
        ++boardingCardsOpened;
        if (whenOpened) whenOpened();
        if (completion) completion();
    }
};

// A booking as the travel service receives it: one route BGO-OSL-LHR of two
// flights (legs 1 and 2) in one slice open for check-in, and the travellers
// and leg-1 segments a test lists.
struct TravellerSpec {
    int paxRef;
    int paxType;  // 1 adult, 3 infant
    std::string firstName, lastName;
    std::string infantRef;  // "" for none
};
struct SegmentSpec {
    int paxRef;
    std::string ticketNumber;
    int checkinStatus;                // 2 open
    std::optional<int> luggageCount;  // none: the key left out
};
std::string bookingJSON(const std::string& reference, const std::vector<TravellerSpec>& travellers,
                        const std::vector<SegmentSpec>& segments, bool withAirports = true);

class CheckinScreenTest : public AppBackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The JSON mapped into the store and saved, as a refresh stores a booking.
    std::shared_ptr<BookingMO> storeBooking(const std::string& json);
    // Ada (with the infant Mia) and Brede, both open on leg 1; Ada has two
    // checked bags, Brede no count.
    std::shared_ptr<BookingMO> storeFamily();
    // A new check-in screen for the booking (nil: none), pushed and shown.
    std::shared_ptr<ORBCheckInVC> openCheckin(const std::shared_ptr<BookingMO>& booking);
    // The rows as text: "trip <departure>|<arrival>", "<name>|<infant or ->|<luggage>|<height>", "extended".
    std::vector<std::string> rows(const std::shared_ptr<ORBCheckInVC>& screen);
    // The traveller cells of the table, in row order.
    std::vector<std::shared_ptr<ORBCheckinTravelerCell>> travellerCells(const std::shared_ptr<ORBCheckInVC>& screen);
    // The message boxes on screen.
    static std::vector<std::shared_ptr<ORBMessageModal>> messageBoxes();
    // Whether the loader's overlay is on screen (not closing).
    static bool loaderShown();
    std::shared_ptr<UIViewController> top() const { return navigation_->topViewController(); }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<UINavigationController> navigation_;
    std::shared_ptr<CountingFrontpage> front_;
};

}  // namespace checkin_tests
