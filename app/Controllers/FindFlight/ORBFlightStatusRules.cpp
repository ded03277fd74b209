/*
 * Decides paging, row marks and the scroll target for flight status lists from plain values,
 * keeping no state between calls. The two paging checks reduce dates to UTC midnights through
 * utcDay. A row's marks follow from its facts, and the text colour follows from the case those
 * marks carry.
 */
#include "Controllers/FindFlight/ORBFlightStatusRules.h"

#include <cmath>

#include "Foundation/NSDate.h"
#include "Helpers/ORBFormatAndStringHelper.h"

namespace {

constexpr double kDay = 86400.0;
constexpr double kPagingWindow = 3 * kDay;

std::shared_ptr<NSDate> utcDay(const std::shared_ptr<NSDate>& date) {
    return ORBFormatAndStringHelper::normalizedDateWithDate(date);
}

}  // namespace

bool ORBFlightStatusHasPreviousDay(const std::shared_ptr<NSDate>& day, const std::shared_ptr<NSDate>& now) {
    if (!day || !now) return false;
    // If the shown day is tomorrow, the previous day is today and the difference is 0, so paging
    // back is allowed; from today it is -86400 and refused.
    auto previous = utcDay(day->dateByAddingTimeInterval(-kDay));
    auto today = utcDay(now);
    return previous && today && previous->timeIntervalSinceDate(*today) >= 0;
}

bool ORBFlightStatusHasNextDay(const std::shared_ptr<NSDate>& day, const std::shared_ptr<NSDate>& now) {
    if (!day || !now) return false;
    auto next = utcDay(day->dateByAddingTimeInterval(kDay));
    // At 10:00 UTC today, the midnight three days ahead is 62 hours away and allowed; the next one
    // is 86 hours away and refused. The absolute value limits days in the past in the same way.
    return next && std::fabs(now->timeIntervalSinceDate(*next)) < kPagingWindow;
}

bool ORBFlightStatusIsDelayed(const ORBFlightStatusFacts& flight) {
    if (flight.departures) return flight.estimatedDepartureDelay != 0 && !flight.hasDeparted;
    return flight.estimatedArrivalDelay != 0 && !flight.hasArrived;
}

// The order matters: a flight both cancelled and delayed by 20 minutes is marked Delayed, with
// only the shown direction's time struck. Cancelled is reached only when that delay is 0.
ORBFlightStatusMarks ORBFlightStatusMarksOf(const ORBFlightStatusFacts& flight) {
    ORBFlightStatusMarks marks;
    if (flight.departures ? flight.hasDeparted : flight.hasArrived) {
        marks.statusCase = ORBFlightStatusCase::Completed;
    } else if (ORBFlightStatusIsDelayed(flight)) {
        marks.statusCase = ORBFlightStatusCase::Delayed;
        // An early flight (a negative delay) is marked red but strikes nothing.
        if (flight.departures)
            marks.strikeDeparture = flight.estimatedDepartureDelay >= 1;
        else
            marks.strikeArrival = flight.estimatedArrivalDelay >= 1;
    } else if (flight.isCancelled) {
        marks.statusCase = ORBFlightStatusCase::Cancelled;
        marks.strikeDeparture = marks.strikeArrival = true;
    }
    return marks;
}

ORBFlightStatusRGB ORBFlightStatusTextColour(ORBFlightStatusCase statusCase) {
    switch (statusCase) {
        case ORBFlightStatusCase::Completed:
            return ORBFlightStatusGrey;
        case ORBFlightStatusCase::Delayed:
        case ORBFlightStatusCase::Cancelled:
            return ORBFlightStatusRed;
        case ORBFlightStatusCase::Normal:
            break;
    }
    return ORBFlightStatusGreen;
}

std::optional<std::size_t> ORBFlightStatusScrollRow(const std::vector<bool>& done) {
    if (done.empty()) return std::nullopt;
    // Done flags {true, true, false} give row 2, and three true flags also give 2, since the count
    // of 3 is pulled back to the last row. A first flag of false gives nothing.
    std::size_t row = 0;
    while (row < done.size() && done[row]) ++row;
    if (row >= done.size()) row = done.size() - 1;
    if (row < 1) return std::nullopt;
    return row;
}
