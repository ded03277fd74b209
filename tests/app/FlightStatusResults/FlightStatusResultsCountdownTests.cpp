// The navigation title's countdown after a flight status board was stored:
// the board's flights are strangers' and must not take the countdown from
// the logged-in traveller's next flight.
#include <gtest/gtest.h>

#include <string>

#include "DataObjects/ManagedObjects/FlightMO.h"
#include "FlightStatusResultsTest.h"
#include "Foundation/NSString.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "UIKit/UITableView.h"

namespace flight_status_results {
namespace {

class FlightStatusResultsCountdown : public FlightStatusResultsTest {};

TEST_F(FlightStatusResultsCountdown, AnAirportBoardDoesNotTakeTheCountdownFromTheTravellersFlight) {
    AwaitCallBack logIn;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                      logIn.callBack());
    ASSERT_TRUE(logIn.wait("the log-in").success);
    AwaitCallBack bookings;
    ORBTravelManager::fetchAllBookingsWithCallBack(bookings.callBack());
    (void)bookings.wait("the bookings");
    finishBackgroundSaves();
    // The demo profile's soonest flight at the reference instant.
    auto before = FlightMO::findClosestCountdownFlight();
    ASSERT_TRUE(before);
    const std::string travellers = textOf(before->flightCode());

    // Oslo's departures hold flights leaving within the hour.
    show("OSL");
    waitForAnswer();
    screen_->setDepartureSearch(nullptr);
    waitForAnswer();
    finishBackgroundSaves();
    ASSERT_GT(screen_->resultTbl()->numberOfRowsInSection(0), 5u);
    auto after = FlightMO::findClosestCountdownFlight();
    ASSERT_TRUE(after);
    EXPECT_EQ(textOf(after->flightCode()), travellers);
}

}  // namespace
}  // namespace flight_status_results
