// The flight status results' pure decisions, as tables: which neighbouring
// UTC days the paging buttons allow, how a flight's row is marked in either
// direction, and the row the list scrolls to.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Controllers/FindFlight/ORBFlightStatusRules.h"
#include "Foundation/NSDate.h"

namespace {

// 2026-12-15 00:00:00 UTC.
constexpr double kMidnight = 1797292800;
constexpr double kHour = 3600;
constexpr double kDay = 86400;

std::shared_ptr<NSDate> at(double seconds) { return NSDate::dateWithTimeIntervalSince1970(seconds); }

struct PagingCase {
    const char* what;
    double momentOfDay;  // seconds after today's midnight UTC
    int dayOffset;       // the shown day, from today
    bool previous, next;
};

TEST(FlightStatusResultsPaging, TodayUpToTheThirdFollowingDay) {
    const PagingCase cases[] = {
        {"today, mid-morning", 10 * kHour, 0, false, true},
        {"tomorrow", 10 * kHour, 1, true, true},
        {"the second day", 10 * kHour, 2, true, true},
        {"the third day ends the window", 10 * kHour, 3, true, false},
        {"the very midnight: the third day is out of reach", 0, 2, true, false},
        {"a second after midnight", 1, 2, true, true},
        {"a minute before the next midnight", kDay - 60, 2, true, true},
        {"a minute before the next midnight, third day", kDay - 60, 3, true, false},
        {"today at the very midnight", 0, 0, false, true},
        {"a day before today (never shown) may only go forward", 10 * kHour, -1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto now = at(kMidnight + c.momentOfDay);
        const auto day = at(kMidnight + c.dayOffset * kDay);
        EXPECT_EQ(ORBFlightStatusHasPreviousDay(day, now), c.previous);
        EXPECT_EQ(ORBFlightStatusHasNextDay(day, now), c.next);
    }
}

TEST(FlightStatusResultsPaging, NilDatesAllowNothing) {
    EXPECT_FALSE(ORBFlightStatusHasPreviousDay(nullptr, at(kMidnight)));
    EXPECT_FALSE(ORBFlightStatusHasNextDay(nullptr, at(kMidnight)));
    EXPECT_FALSE(ORBFlightStatusHasNextDay(at(kMidnight), nullptr));
}

struct MarksCase {
    const char* what;
    ORBFlightStatusFacts flight;
    ORBFlightStatusCase statusCase;
    bool strikeDeparture, strikeArrival;
};

std::string caseName(ORBFlightStatusCase statusCase) {
    switch (statusCase) {
        case ORBFlightStatusCase::Completed:
            return "completed";
        case ORBFlightStatusCase::Delayed:
            return "delayed";
        case ORBFlightStatusCase::Cancelled:
            return "cancelled";
        case ORBFlightStatusCase::Normal:
            return "normal";
    }
    return "?";
}

TEST(FlightStatusResultsMarks, CasesInOrderForBothDirections) {
    using C = ORBFlightStatusCase;
    // departures, departed, arrived, cancelled, departure delay, arrival delay
    const MarksCase cases[] = {
        {"departure delayed 15, not departed", {true, false, false, false, 15, 0}, C::Delayed, true, false},
        {"the same flight once departed", {true, true, false, false, 15, 0}, C::Completed, false, false},
        {"departure 5 early", {true, false, false, false, -5, 0}, C::Delayed, false, false},
        {"cancelled, no delay", {true, false, false, true, 0, 0}, C::Cancelled, true, true},
        {"cancelled with a delay shows as delayed", {true, false, false, true, 30, 0}, C::Delayed, true, false},
        {"on time", {true, false, false, false, 0, 0}, C::Normal, false, false},
        {"departures ignore the arrival delay", {true, false, false, false, 0, 20}, C::Normal, false, false},
        {"arrival delayed 20, not arrived", {false, true, false, false, 0, 20}, C::Delayed, false, true},
        {"arrived", {false, true, true, false, 10, 20}, C::Completed, false, false},
        {"arrival 5 early", {false, true, false, false, 0, -5}, C::Delayed, false, false},
        {"arrivals: cancelled", {false, false, false, true, 0, 0}, C::Cancelled, true, true},
        {"arrivals: cancelled with an arrival delay", {false, false, false, true, 0, 45}, C::Delayed, false, true},
        {"arrivals ignore the departure delay", {false, true, false, false, 25, 0}, C::Normal, false, false},
        {"departed but cancelled counts as completed", {true, true, false, true, 0, 0}, C::Completed, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto marks = ORBFlightStatusMarksOf(c.flight);
        EXPECT_EQ(caseName(marks.statusCase), caseName(c.statusCase));
        EXPECT_EQ(marks.strikeDeparture, c.strikeDeparture);
        EXPECT_EQ(marks.strikeArrival, c.strikeArrival);
        EXPECT_EQ(ORBFlightStatusIsDelayed(c.flight), c.statusCase == C::Delayed);
    }
}

TEST(FlightStatusResultsMarks, ExactColours) {
    struct Row {
        ORBFlightStatusCase statusCase;
        int red, green, blue;
    };
    const Row rows[] = {{ORBFlightStatusCase::Completed, 153, 153, 153},
                        {ORBFlightStatusCase::Delayed, 221, 38, 42},
                        {ORBFlightStatusCase::Cancelled, 221, 38, 42},
                        {ORBFlightStatusCase::Normal, 71, 154, 54}};
    for (const auto& row : rows) {
        SCOPED_TRACE(caseName(row.statusCase));
        const auto rgb = ORBFlightStatusTextColour(row.statusCase);
        EXPECT_EQ(rgb.red, row.red);
        EXPECT_EQ(rgb.green, row.green);
        EXPECT_EQ(rgb.blue, row.blue);
    }
    EXPECT_EQ(ORBFlightStatusDarkGrey.red, 82);
    EXPECT_EQ(ORBFlightStatusDarkGrey.green, 82);
    EXPECT_EQ(ORBFlightStatusDarkGrey.blue, 82);
}

TEST(FlightStatusResultsScroll, FirstFlightNotGoneClampedToTheLastRow) {
    struct Case {
        const char* what;
        std::vector<bool> done;
        std::optional<std::size_t> row;
    };
    const Case cases[] = {
        {"empty list", {}, std::nullopt},
        {"the first row is not gone: no scroll", {false, false, false}, std::nullopt},
        {"a middle row", {true, true, false, false}, 2},
        {"all gone: the last row", {true, true, true}, 2},
        {"one row, gone", {true}, std::nullopt},
        {"a later row gone again does not count", {true, false, true}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ORBFlightStatusScrollRow(c.done), c.row);
    }
}

}  // namespace
