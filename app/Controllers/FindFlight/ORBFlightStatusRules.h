// The pure decisions of the flight status results: which neighbouring days
// the user may page to, how a flight's row is marked, and which row the list
// scrolls to. Kept free of the screen so that they can be checked as tables.
//
// Days are UTC days: a day is the instant of its midnight UTC
// (ORBFormatAndStringHelper::normalizedDateWithDate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class NSDate;

// The previous day of `day` may be shown: it is not earlier than the UTC day
// of `now` (today is the first day).
bool ORBFlightStatusHasPreviousDay(const std::shared_ptr<NSDate>& day, const std::shared_ptr<NSDate>& now);
// The next day of `day` may be shown: its midnight lies less than three days
// (259200 s) from `now` itself (not its day). From today the user reaches
// the three following days, the third one except at the very midnight.
bool ORBFlightStatusHasNextDay(const std::shared_ptr<NSDate>& day, const std::shared_ptr<NSDate>& now);

// What a row needs to know of a flight to mark it.
struct ORBFlightStatusFacts {
    bool departures = false;  // the list shows departures (else arrivals)
    bool hasDeparted = false;
    bool hasArrived = false;
    bool isCancelled = false;
    int32_t estimatedDepartureDelay = 0;  // minutes, may be negative (early)
    int32_t estimatedArrivalDelay = 0;
};

// The cases in the order they are tried; the first that applies wins.
enum class ORBFlightStatusCase { Completed, Delayed, Cancelled, Normal };

struct ORBFlightStatusMarks {
    ORBFlightStatusCase statusCase = ORBFlightStatusCase::Normal;
    // The time struck through (and drawn grey).
    bool strikeDeparture = false;
    bool strikeArrival = false;
};

// A flight of the shown direction is delayed when its delay in that direction
// is not 0 and it has not yet left (departures) or landed (arrivals).
bool ORBFlightStatusIsDelayed(const ORBFlightStatusFacts& flight);
// Completed, then delayed (only a positive delay strikes the direction's
// time), then cancelled (both times struck), else normal.
ORBFlightStatusMarks ORBFlightStatusMarksOf(const ORBFlightStatusFacts& flight);

// The colours of a row, red, green and blue of 255, opaque.
struct ORBFlightStatusRGB {
    int red, green, blue;
};
inline constexpr ORBFlightStatusRGB ORBFlightStatusDarkGrey{82, 82, 82};
inline constexpr ORBFlightStatusRGB ORBFlightStatusGrey{153, 153, 153};
inline constexpr ORBFlightStatusRGB ORBFlightStatusRed{221, 38, 42};
inline constexpr ORBFlightStatusRGB ORBFlightStatusGreen{71, 154, 54};
// The status text's colour of a case: grey for completed, red for delayed and
// cancelled, green for normal.
ORBFlightStatusRGB ORBFlightStatusTextColour(ORBFlightStatusCase statusCase);

// The row to scroll to, given for each shown row whether its flight is done
// (departed or arrived, as the list shows): the first one not done, or the
// last row when all are; nothing when that is row 0 or the list is empty.
std::optional<std::size_t> ORBFlightStatusScrollRow(const std::vector<bool>& done);
