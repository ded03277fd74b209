// The results screen's fixture: the demo apps API of the process at a fixed
// reference instant, the stored destinations fetched from it as the app does,
// the test driver on the manual clock at the same instant, and a side-menu
// container (owned by the front page tests' application delegate, which
// holds it as the app's does) whose root is the screen, so that the
// navigation title behaves as in the app.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport/AppBackendTest.h"
#include "Controllers/FindFlight/ORBSearchFlightResultViewController.h"
#include "Foundation/NSString.h"
#include "UIKit/UITestApp.h"

namespace front_page_tests {
class FrontPageAppDelegate;
}

namespace flight_status_results {

// 2026-12-15 10:00:00 UTC (11:00 in Oslo).
inline constexpr std::time_t kNow = 1797328800;

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

class FlightStatusResultsTest : public AppBackendTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The screen for an airport code (query type 0), the container's root, shown.
    void show(const char* code);
    // Runs the main loop until the screen's search has answered, then lets
    // the reload's and the scroll's animations end.
    void waitForAnswer();
    // The shown rows, one line each: "code | location | departure arrival |
    // status colour", a struck-through time with a leading "~", the colour
    // by its name (dark grey times are not named, grey ones are "grey:").
    std::vector<std::string> rows() const;
    std::string header() const;
    // The DelayInfoAirport requests' paths after the airport, in order ("2026-12-15/Arrivals").
    std::vector<std::string> airportRequests() const;
    // The stored history rows as "query header subHeader", oldest first.
    std::vector<std::string> history() const;

    // The reference instant of the backend and the driver's clock; a test
    // class may move it in its constructor.
    std::time_t now_ = kNow;
    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<front_page_tests::FrontPageAppDelegate> delegate_;
    std::shared_ptr<ORBSearchFlightResultViewController> screen_;
};

// A scripted DelayInfoAirport answer from flight objects' JSON texts.
std::string airportAnswer(const std::vector<std::string>& flights);

}  // namespace flight_status_results
