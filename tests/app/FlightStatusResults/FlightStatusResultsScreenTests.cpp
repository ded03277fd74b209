// The results screen against the demo apps API: the day's rows with their
// marks, the header, the paging window, the direction buttons in the title,
// failures, late answers and the search history.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/DelayInfoAirportMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/SearchMO.h"
#include "DataObjects/ORBAppConstants.h"
#include "FlightStatusResultsTest.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

namespace flight_status_results {
namespace {

// One scripted flight as plain values. The members after arrival have defaults, so a row such as
// WM99's can stop there and mean a flight on time, not yet departed and without delay. The
// initialisers in the tests are positional, so a member added anywhere but at the end shifts the
// meaning of the rows that fill the later fields.
struct Flight {
    const char* code;
    const char* origin;
    const char* destination;
    const char* departure;  // "HHMM" local, on the reference day
    const char* arrival;
    bool departed = false, arrived = false, cancelled = false;
    int departureDelay = 0, arrivalDelay = 0;
    const char* status = "On time";
};

// Builds the flight's JSON by joining text around the values, with nothing escaped, so a quote or
// backslash in a field would break the answer. The "00" after each time supplies the seconds:
// "1130" becomes "2026-12-15T113000". Both times get the same date, so a flight landing after
// midnight can't be expressed, and the one status text serves for departure and arrival alike.
std::string json(const Flight& f) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    return std::string(R"({"FlightCode": ")") + f.code + R"(", "Origin": ")" + f.origin + R"(", "Destination": ")" +
           f.destination + R"(", "DepartureLocalDateTime": "2026-12-15T)" + f.departure +
           R"(00", "ArrivalLocalDateTime": "2026-12-15T)" + f.arrival + R"(00", "HasDeparted": )" + b(f.departed) +
           R"(, "HasArrived": )" + b(f.arrived) + R"(, "IsCancelled": )" + b(f.cancelled) +
           R"(, "EstimatedDepartureDelay": )" + std::to_string(f.departureDelay) + R"(, "EstimatedArrivalDelay": )" +
           std::to_string(f.arrivalDelay) + R"(, "FlightStatusDeparture": ")" + f.status +
           R"(", "FlightStatusArrival": ")" + f.status + R"("})";
}

// An empty list is allowed and gives an answer without flights, which is how the empty day is
// scripted.
std::string answer(const std::vector<Flight>& flights) {
    std::vector<std::string> texts;
    for (const auto& flight : flights) texts.push_back(json(flight));
    return airportAnswer(texts);
}

// The path given here names neither airport, day nor direction, so what an answer applies to
// depends on the order of calls. The tests script an answer just before the step that sends the
// request meant to receive it.
void scriptAnswer(DemoBackend& backend, const std::vector<Flight>& flights) {
    backend.script("V1/Travel/DelayInfoAirport", DemoAnswer::envelope(0, "", answer(flights)));
}

using Lines = std::vector<std::string>;

class FlightStatusResultsScreen : public FlightStatusResultsTest {};

TEST_F(FlightStatusResultsScreen, AFreshScreenShowsTodaysArrivalsFromTheTimetable) {
    show("OSL");
    // Read before any wait, while the request is still open, so the table must already hold its
    // placeholder row.
    EXPECT_EQ(rows(), Lines{"searching: Loading"});
    waitForAnswer();
    EXPECT_EQ(header(), "To Oslo Today");
    EXPECT_FALSE(screen_->arrivalSearchButton()->isEnabled());
    EXPECT_TRUE(screen_->departureSearchButton()->isEnabled());
    EXPECT_FALSE(screen_->previousButton()->isEnabled());
    EXPECT_TRUE(screen_->nextButton()->isEnabled());
    EXPECT_EQ(airportRequests(), Lines{"2026-12-15/Arrivals"});
    // These rows come from the demo timetable rather than a scripted answer, so only a lower bound
    // is checked.
    EXPECT_GT(screen_->resultTbl()->numberOfRowsInSection(0), 5u);
    EXPECT_EQ(history(), Lines{"OSL Oslo OSL"});
    EXPECT_EQ(screen_->TitleType(), 0);
}

// One answer holds every case of both directions; the other airport's flight
// and the flight of another airport are filtered out by direction.
const std::vector<Flight> kMixedDay = {
    {"WM10", "OSL", "BGO", "0700", "0750", true, true, false, 0, 0, "Arrived"},
    {"WM11", "OSL", "TRD", "1130", "1225", false, false, false, 15, 10, "Delayed"},
    {"WM12", "OSL", "SVG", "1200", "1255", false, false, false, -5, -5, "On time"},
    {"WM13", "OSL", "CPH", "1300", "1410", false, false, true, 0, 0, "Cancelled"},
    {"WM14", "OSL", "ARN", "1400", "1500", false, false, true, 30, 30, "Cancelled"},
    {"WM15", "OSL", "LHR", "1500", "1645", false, false, false, 0, 0, "On time"},
    {"WM20", "BGO", "OSL", "0900", "0950", true, false, false, 0, 25, "Departed"},
    {"WM21", "TRD", "OSL", "0800", "0855", true, true, false, 0, 0, "Arrived"},
    {"WM99", "BGO", "TRD", "1000", "1100"},
};

// Both directions get the same nine flights, so differences between the two boards come from the
// screen's own filtering and marking. The answer lists WM20 at 09:00 before WM21 at 08:00, and the
// expected rows have them the other way round, which shows the sorting.
TEST_F(FlightStatusResultsScreen, RowsAreFilteredSortedAndMarkedInBothDirections) {
    scriptAnswer(backend(), kMixedDay);
    show("OSL");
    waitForAnswer();
    EXPECT_EQ(rows(), (Lines{
                          "WM21 | From Trondheim | 08:00 08:55 | Arrived grey",
                          "WM20 | From Bergen | 09:00 grey:~09:50 | Departed red",
                      }));
    // Changing direction sends a new request instead of filtering the flights already held, so a
    // second answer has to be scripted first.
    scriptAnswer(backend(), kMixedDay);
    screen_->setDepartureSearch(nullptr);
    waitForAnswer();
    EXPECT_EQ(header(), "From Oslo Today");
    // A delay marks only the time at this airport's end: WM11 is 15 late out and 10 late in, yet
    // just 11:30 is marked. WM13, cancelled without a delay, has both times marked, while WM14,
    // cancelled with a delay of 30, has only its departure marked. The colour doesn't follow the
    // status text alone: WM12 reads "On time" but is red because of its delay of -5, and WM15 with
    // 0 is green.
    EXPECT_EQ(rows(), (Lines{
                          "WM10 | To Bergen | 07:00 07:50 | Arrived grey",
                          "WM11 | To Trondheim | grey:~11:30 12:25 | Delayed red",
                          "WM12 | To Stavanger | 12:00 12:55 | On time red",
                          "WM13 | To Copenhagen-Kastrup | grey:~13:00 grey:~14:10 | Cancelled red",
                          "WM14 | To Stockholm-Arlanda | grey:~14:00 15:00 | Cancelled red",
                          "WM15 | To London | 15:00 16:45 | On time green",
                      }));
    EXPECT_EQ(airportRequests(), (Lines{"2026-12-15/Arrivals", "2026-12-15/Departures"}));
}

TEST_F(FlightStatusResultsScreen, AFailureAndAnEmptyDayShowTheNoFlightsRowUnderTheHeader) {
    backend().script("V1/Travel/DelayInfoAirport", DemoAnswer::status(500, "down"));
    show("OSL");
    waitForAnswer();
    EXPECT_EQ(header(), "To Oslo Today");
    EXPECT_EQ(rows(), Lines{"none: No flights found for this day"});
    // After a failure there is no flight list at all, unlike an answer whose flights are all
    // filtered out, where the list exists but yields no rows.
    EXPECT_FALSE(screen_->flights());

    scriptAnswer(backend(), {});
    screen_->refreshSearch();
    waitForAnswer();
    EXPECT_EQ(rows(), Lines{"none: No flights found for this day"});
    // Neither the failed nor the empty answer counts as a successful search: no history row is
    // written and the screen still regards its next search as the first.
    EXPECT_EQ(history(), Lines{});
    EXPECT_TRUE(screen_->isFirstSearch());
}

// What decides about the history is whether the answer carried flights, not whether a row could be
// shown. WM99 touches Oslo at neither end, so the table stays empty, yet the search is recorded.
TEST_F(FlightStatusResultsScreen, AnAnswerOfOnlyOtherAirportsWritesHistoryButShowsNoFlights) {
    scriptAnswer(backend(), {{"WM99", "BGO", "TRD", "1000", "1100"}});
    show("OSL");
    waitForAnswer();
    EXPECT_EQ(rows(), Lines{"none: No flights found for this day"});
    ASSERT_TRUE(screen_->flights());
    EXPECT_EQ(history(), Lines{"OSL Oslo OSL"});
}

// Where no name is known for a code, the code itself stands in for it in the header, in the row's
// origin and in the history texts.
TEST_F(FlightStatusResultsScreen, AnUnknownAirportShowsItsCode) {
    scriptAnswer(backend(), {{"WM70", "QQQ", "XYZ", "1600", "1700"}});
    show("XYZ");
    waitForAnswer();
    EXPECT_EQ(header(), "To XYZ Today");
    EXPECT_EQ(rows(), Lines{"WM70 | From QQQ | 16:00 17:00 | On time green"});
    finishBackgroundSaves();
    EXPECT_EQ(history(), Lines{"XYZ XYZ XYZ"});
}

TEST_F(FlightStatusResultsScreen, ALateAnswerIsDropped) {
    backend().script("V1/Travel/DelayInfoAirport",
                     DemoAnswer::envelope(0, "", answer({{"WM20", "BGO", "OSL", "0900", "0950"}})).held());
    show("OSL");
    // The arrivals request must have taken the held answer before the next one is scripted.
    // Otherwise the departures request could be given the held answer and the two would be
    // swapped.
    ASSERT_TRUE(backend().waitUntilHeld("V1/Travel/DelayInfoAirport"));
    scriptAnswer(backend(), {{"WM15", "OSL", "LHR", "1500", "1645"}});
    screen_->setDepartureSearch(nullptr);
    waitForAnswer();
    const Lines departures{"WM15 | To London | 15:00 16:45 | On time green"};
    EXPECT_EQ(rows(), departures);

    // The arrivals' answer comes after the departures were shown.
    backend().release("V1/Travel/DelayInfoAirport");
    // Dropping concerns the screen only: the late answer is still written to the store. Waiting
    // until WM20 can be found there proves that the answer was processed. Without this the checks
    // below could pass merely because it had not arrived yet.
    ASSERT_TRUE(app_->waitFor(
        [this] {
            auto stored = DelayInfoAirportMO::findAllInContext(context_);
            for (const auto& status : objectsOfArray<DelayInfoAirportMO>(stored)) {
                for (const auto& flight : objectsOfSet<FlightMO>(status->flightDataList())) {
                    if (textOf(flight->flightCode()) == "WM20") return true;
                }
            }
            return false;
        },
        20))
        << "the late answer stored";
    // Leaves time for a reload set off by the late answer to reach the table, so that it would be
    // noticed.
    app_->advance(1.0);
    EXPECT_EQ(header(), "From Oslo Today");
    EXPECT_EQ(rows(), departures);
}

TEST_F(FlightStatusResultsScreen, PagingStaysWithinTodayAndTheThreeFollowingDays) {
    show("OSL");
    waitForAnswer();
    // Already on today, so this step must do nothing. The first step forward below therefore lands
    // on tomorrow, and no request for 14 December appears in the list at the end.
    screen_->gotoPreviousDay();
    struct Step {
        const char* header;
        bool previous, next;
    };
    const Step steps[] = {{"To Oslo Tomorrow", true, true},
                          {"To Oslo 17 December  2026", true, true},
                          {"To Oslo 18 December  2026", true, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.header);
        screen_->gotoNextDay();
        // The table shows the one searching row at once, not the previous day's rows.
        EXPECT_EQ(rows(), Lines{"searching: Loading"});
        EXPECT_EQ(header(), "");
        waitForAnswer();
        EXPECT_EQ(header(), step.header);
        EXPECT_EQ(screen_->previousButton()->isEnabled(), step.previous);
        EXPECT_EQ(screen_->nextButton()->isEnabled(), step.next);
    }
    screen_->gotoNextDay();  // beyond the window: nothing
    // The change of direction keeps the chosen day, so the departures are those of the 18th and
    // not of today.
    screen_->setDepartureSearch(nullptr);
    waitForAnswer();
    EXPECT_EQ(header(), "From Oslo 18 December  2026");
    // Four steps from the 18th, without waiting in between: the first three reach the 17th, 16th
    // and 15th, and the fourth is ignored because today is the lower end.
    for (int day = 0; day < 4; ++day) screen_->gotoPreviousDay();
    waitForAnswer();
    EXPECT_EQ(header(), "From Oslo Today");
    EXPECT_FALSE(screen_->previousButton()->isEnabled());
    auto requests = airportRequests();
    // One request for the first arrivals, three for the days forward, one for the change of
    // direction and three for the days back make eight. The steps ignored at either end of the
    // window send none.
    ASSERT_EQ(requests.size(), 8u);
    // The three quick steps back race on their connections; only the last one's answer is shown.
    std::sort(requests.begin() + 5, requests.end());
    // The last three are compared in sorted order, so the 15th comes first although it was asked
    // for last.
    EXPECT_EQ(requests, (Lines{"2026-12-15/Arrivals", "2026-12-16/Arrivals", "2026-12-17/Arrivals",
                               "2026-12-18/Arrivals", "2026-12-18/Departures", "2026-12-15/Departures",
                               "2026-12-16/Departures", "2026-12-17/Departures"}));
}

// The departed flags decide where the list scrolls, not the clock. With 12 flights gone, indexes 0
// to 11 have left, including the one at 11:30, which is later than the 11:00 of kNow, and row 12
// is the target. With none gone the list stays at the top even though early times have passed.
TEST_F(FlightStatusResultsScreen, TheListScrollsToTheFirstFlightNotYetGone) {
    std::vector<Flight> day;
    static const char* const kCodes[] = {"WM30", "WM31", "WM32", "WM33", "WM34", "WM35", "WM36",
                                         "WM37", "WM38", "WM39", "WM40", "WM41", "WM42", "WM43",
                                         "WM44", "WM45", "WM46", "WM47", "WM48", "WM49"};
    static const char* const kTimes[] = {"0600", "0630", "0700", "0730", "0800", "0830", "0900",
                                         "0930", "1000", "1030", "1100", "1130", "1200", "1230",
                                         "1300", "1330", "1400", "1430", "1500", "1530"};
    struct Case {
        const char* what;
        int departed;  // how many of the 20 have left
        double row;    // the row expected in the middle, -1 for no scroll
    };
    const Case cases[] = {
        {"none gone: no scroll", 0, -1}, {"a middle row", 12, 12}, {"all gone: the last row", 20, 19}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        day.clear();
        for (int i = 0; i < 20; ++i) {
            // The times rise by half an hour, so sorting keeps the order and index i is also the
            // row number on the departures board.
            Flight flight{kCodes[i], "OSL", "BGO", kTimes[i], kTimes[i]};
            flight.departed = i < c.departed;
            day.push_back(flight);
        }
        // This first answer goes to the arrivals search that a new screen starts with. None of the
        // flights lands in Oslo, so that board is empty, and the same day is scripted again for
        // the departures.
        scriptAnswer(backend(), day);
        // Gives up the previous case's screen, so its scroll offset can't carry over into this
        // one.
        screen_ = nullptr;
        show("OSL");
        scriptAnswer(backend(), day);
        screen_->setDepartureSearch(nullptr);
        waitForAnswer();
        auto table = screen_->resultTbl();
        const double offset = table->contentOffset().y;
        if (c.row < 0) {
            EXPECT_EQ(offset, 0);
        } else {
            // Content shorter than the table would give a negative limit. Cutting it off at 0 also
            // keeps the bounds of std::clamp below in order, which it requires.
            const double maxOffset = std::max(0.0, table->contentSize().height - table->bounds().size.height);
            const double header = screen_->headerView()->frame().size.height;
            // Rows are 36 high, so 18 more reaches a row's middle. For row 12 that is header + 432
            // + 18, less half the table's height to centre it. Near the end of the list the clamp
            // takes over, because the table can't scroll past its content.
            const double middle = header + c.row * 36 + 18 - table->bounds().size.height / 2;
            EXPECT_DOUBLE_EQ(offset, std::clamp(middle, 0.0, maxOffset));
            // Rules out a target clamped to 0, which would look the same as no scroll.
            EXPECT_GT(offset, 0);
        }
    }
}

TEST_F(FlightStatusResultsScreen, TheDirectionButtonsStayInTheTitleWhenTheTitleIsRefreshed) {
    show("OSL");
    waitForAnswer();
    ASSERT_EQ(screen_->navigationItem()->titleView(), screen_->togleQueryType());
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBUpdateTitleView, nullptr);
    app_->advance(0.5);
    EXPECT_EQ(screen_->navigationItem()->titleView(), screen_->togleQueryType());
    // A button that has a window is still part of the visible view tree, which comparing the title
    // view alone would not show.
    EXPECT_TRUE(screen_->departureSearchButton()->window());
    EXPECT_TRUE(screen_->arrivalSearchButton()->window());
    EXPECT_TRUE(screen_->navigationItem()->hidesBackButton());

    // The refresh button asks again for the same day and direction.
    auto refresh = screen_->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(refresh && refresh->customView());
    app_->tap(refresh->customView());
    EXPECT_TRUE(screen_->isSearching());
    waitForAnswer();
    // The same path twice shows that refreshing goes back to the server and changes neither day
    // nor direction.
    EXPECT_EQ(airportRequests(), (Lines{"2026-12-15/Arrivals", "2026-12-15/Arrivals"}));
}

TEST_F(FlightStatusResultsScreen, TwoScreensOfOneAirportWriteOneHistoryRow) {
    const auto london = DemoAnswer::envelope(0, "", answer({{"WM15", "OSL", "LHR", "1500", "1645"}})).held();
    // The count of 2 holds back an answer for each of the two screens' requests.
    backend().script("V1/Travel/DelayInfoAirport", london, 2);
    // Both screens are made directly and kept in locals, because they must be alive and searching
    // at the same time.
    auto first = ORBSearchFlightResultViewController::initWithSearch(NSStr("LHR"), 0);
    auto second = ORBSearchFlightResultViewController::initWithSearch(NSStr("LHR"), 0);
    (void)first->view();
    (void)second->view();
    first->runSearch();
    second->runSearch();
    // Both answers are let go together, so that the two first answers land
    // close to each other.
    ASSERT_TRUE(backend().waitUntilHeld("V1/Travel/DelayInfoAirport", 2));
    backend().release("V1/Travel/DelayInfoAirport");
    ASSERT_TRUE(app_->waitFor([&] { return !first->isSearching() && !second->isSearching(); }, 20));
    finishBackgroundSaves();
    EXPECT_EQ(history(), Lines{"LHR London LHR"});
}

// The history holds seven airports, oldest search first. The seeded rows are ten minutes apart,
// from 6 h 50 min to 5 h 50 min before kNow, so BGO is the oldest and gives way to OSL, which
// joins at the end.
TEST_F(FlightStatusResultsScreen, TheEighthAirportReplacesTheOldestAndAKnownOneKeepsItsRow) {
    const char* const kEarlier[] = {"BGO", "TRD", "SVG", "CPH", "ARN", "LHR", "JFK"};
    double at = kNow - 7 * 3600;
    for (const char* code : kEarlier) {
        auto row = SearchMO::createInContext(context_);
        row->setQuery(NSStr(code));
        row->setHeader(NSStr(code));
        row->setSubHeader(NSStr(code));
        row->setLastSearch(NSDate::dateWithTimeIntervalSince1970(at += 600));
    }
    ASSERT_TRUE(CDK_save(context_));

    scriptAnswer(backend(), {{"WM15", "OSL", "LHR", "1500", "1645"}});
    show("OSL");
    waitForAnswer();
    finishBackgroundSaves();
    EXPECT_EQ(history(), (Lines{"TRD TRD TRD", "SVG SVG SVG", "CPH CPH CPH", "ARN ARN ARN", "LHR LHR LHR",
                                "JFK JFK JFK", "OSL Oslo OSL"}));

    // An airport already there keeps its row and its time.
    scriptAnswer(backend(), {{"WM16", "LHR", "OSL", "1700", "2040"}});
    show("LHR");
    waitForAnswer();
    finishBackgroundSaves();
    EXPECT_EQ(history().size(), 7u);
    // Had LHR been added as a new row, TRD, now the oldest, would have been pushed out and SVG
    // would stand first.
    EXPECT_EQ(history().front(), "TRD TRD TRD");
}

// At 14:00 in Oslo the departures show completed rows above, delayed ones
// around the middle and a cancelled evening flight below.
class FlightStatusResultsGolden : public FlightStatusResultsTest {
protected:
    // Set in the constructor because gtest runs it before SetUp, so the later time is in place
    // when the fixture is prepared.
    FlightStatusResultsGolden() { now_ = kNow + 3 * 3600; }
};

// The flights come from the demo timetable and not from a script, so a change to that timetable
// also changes this picture. A new screen opens on the arrivals, hence the first wait before the
// change to departures. The status bar is left out of the comparison.
TEST_F(FlightStatusResultsGolden, OsloDepartures) {
    show("OSL");
    waitForAnswer();
    screen_->setDepartureSearch(nullptr);
    waitForAnswer();
    EXPECT_TRUE(wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(app_->snapshot()),
                                                  wayminder::testing::goldenPath("osl-departures")));
}

}  // namespace
}  // namespace flight_status_results
