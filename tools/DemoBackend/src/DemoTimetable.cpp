/*
 * Reads a weekly schedule with irregularities laid over it and makes dated flights from it on
 * demand. DemoSchedule::read checks the JSON and stops at the first broken rule, so the lookups
 * after it can rely on unique codes and sensible ranges. No dated flight is stored: a lookup picks
 * an entry and a local date at its origin, and madeFlight works out times and state as of `now`.
 * An irregularity's day counts from the current date at the origin, so it moves along with `now`.
 */
#include "DemoTimetable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "DemoBackend/DemoBackend.h"
#include "DemoFixtures.h"

using nlohmann::json;
using Clock = std::chrono::system_clock;
using std::chrono::days;
using std::chrono::minutes;
using std::chrono::sys_days;

namespace {

constexpr const char* kTimetableFile = "timetable.json";
// A block time beyond this is a typing error, not a flight.
constexpr int kLongestBlockMinutes = 20 * 60;
// Delays and days beyond these are typing errors too.
constexpr int kLargestDelayMinutes = 24 * 60;
// scheduleInteger applies a limit both ways, so a day may lie up to 366 before or after the
// current one.
constexpr int kFarthestDay = 366;
// More free seats than an aircraft has are a typing error.
constexpr int kMostFreeSeats = 999;

// Callers use an optional's value right after the check that leads here, with no else branch, so
// they depend on this never returning.
[[noreturn]] void scheduleFault(const std::string& entry, const std::string& fault) {
    demoFixtureFault(kTimetableFile, entry + ": " + fault);
}

// The lengths are compared first because std::equal reads as many characters of `b` as `a` has.
// The casts keep bytes above 0x7f from reaching toupper as negative numbers.
bool sameFlightCode(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

std::string scheduleText(const json& owner, const char* key, const std::string& entry) {
    auto found = owner.find(key);
    if (found == owner.end() || !found->is_string() || found->get_ref<const std::string&>().empty())
        scheduleFault(entry, std::string("has no text \"") + key + "\"");
    return *found;
}

// How a fault names an entry: by its code, whatever the code's type.
std::string scheduleEntryName(const char* kind, const json& element) {
    // Runs before the entry has been checked, so a missing or non-text code must not be a fault
    // here; scheduleText reports it next under this name.
    auto code = element.find("FlightCode");
    return std::string(kind) + (code != element.end() && code->is_string() ? code->get<std::string>() : "(no code)");
}

// The range is the same on both sides of zero: with a limit of 1440, both 1440 and -1440 pass and
// 1441 is a fault, as is a fraction such as 30.0. `absent` is returned without a check.
int scheduleInteger(const json& owner, const char* key, int limit, const std::string& entry, int absent) {
    auto found = owner.find(key);
    if (found == owner.end()) return absent;
    // A number too large for a signed integer is read as unsigned; it is out of range as such.
    const bool inRange =
        found->is_number_unsigned()
            ? found->get<unsigned long long>() <= static_cast<unsigned long long>(limit)
            : found->is_number_integer() && found->get<long long>() >= -limit && found->get<long long>() <= limit;
    if (!inRange)
        scheduleFault(entry, std::string("\"") + key + "\" is no whole number from " + std::to_string(-limit) + " to " +
                                 std::to_string(limit));
    return found->get<int>();
}

// "FreeSeats", 0 to 999; nullopt when absent.
std::optional<int> scheduleFreeSeats(const json& owner, const std::string& entry) {
    if (!owner.contains("FreeSeats")) return std::nullopt;
    const int seats = scheduleInteger(owner, "FreeSeats", kMostFreeSeats, entry, 0);
    // scheduleInteger lets -999 to -1 through, so negative numbers are caught here.
    if (seats < 0) scheduleFault(entry, "\"FreeSeats\" is no whole number from 0 to 999");
    return seats;
}

// "HH:mm" (hours below `hourLimit`) in minutes; nullopt for anything else.
std::optional<int> minutesOfClock(const std::string& text, int hourLimit) {
    auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(text[i])) != 0; };
    // The length test comes first, since the digit tests index the text. "7:35" is refused for its
    // length; "07:35" gives 455.
    if (text.size() != 5 || !digit(0) || !digit(1) || text[2] != ':' || !digit(3) || !digit(4)) return std::nullopt;
    const int hours = (text[0] - '0') * 10 + (text[1] - '0'), minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours >= hourLimit || minute > 59) return std::nullopt;
    return hours * 60 + minute;
}

// "1234567" with "." for a day without the flight ("12345.."): bit 0 Monday.
std::optional<unsigned> weekdaysNamed(const std::string& text) {
    if (text.size() != 7) return std::nullopt;
    unsigned bits = 0;
    for (std::size_t i = 0; i < 7; ++i) {
        // Each day's digit is accepted only in its own place, so "12345.." gives the bits 0011111
        // (31), while "1111111" fails at its second character.
        if (text[i] == static_cast<char>('1' + i))
            bits |= 1u << i;
        else if (text[i] != '.')
            return std::nullopt;
    }
    // A pattern of seven dots would be a flight that never flies.
    if (bits == 0) return std::nullopt;
    return bits;
}

// An unknown airport counts as UTC. DemoSchedule::read refuses entries whose airports the map
// lacks, so the fallback matters only if a lookup is given another map.
int utcOffsetOf(const std::map<std::string, int>& utcOffsetMinutes, const std::string& airport) {
    auto found = utcOffsetMinutes.find(airport);
    return found == utcOffsetMinutes.end() ? 0 : found->second;
}

// The date of an instant at a clock `utcOffset` minutes ahead of UTC.
sys_days localDateOf(Clock::time_point instant, int utcOffset) {
    // The offset is added before rounding down to the day: 23:30 UTC at a clock 60 minutes ahead
    // is 00:30, so the result is the next date.
    return std::chrono::floor<days>(instant + minutes(utcOffset));
}

// The scheduled departure of the entry on a local date (whether it flies that day or not).
Clock::time_point departureOn(const DemoScheduledDeparture& entry, sys_days localDate, int utcOffset) {
    // The date's midnight is taken as if it were UTC and the offset then subtracted. A departure
    // at 00:30 on a clock 120 minutes ahead is 30 - 120 = -90 minutes, so 22:30 UTC on the day
    // before.
    return Clock::time_point(localDate) + minutes(entry.departureMinute - utcOffset);
}

bool fliesOn(const DemoScheduledDeparture& entry, sys_days localDate) {
    // iso_encoding runs from 1 for Monday to 7 for Sunday; less 1 it is the bit that weekdaysNamed
    // set.
    const unsigned monday0 = std::chrono::weekday(localDate).iso_encoding() - 1;
    return (entry.weekdays >> monday0) & 1u;
}

// The entry's flight of a local date, its state at `now`.
json madeFlight(const DemoSchedule& schedule, const std::map<std::string, int>& utcOffsetMinutes,
                const DemoScheduledDeparture& entry, sys_days localDate, Clock::time_point now) {
    const int atOrigin = utcOffsetOf(utcOffsetMinutes, entry.origin);
    const int atDestination = utcOffsetOf(utcOffsetMinutes, entry.destination);
    // Day 0 is the current date at the origin, whatever the date at the destination or in UTC.
    const int day = static_cast<int>((localDate - localDateOf(now, atOrigin)).count());
    // Keeps its default values when no irregularity fits. At most one can fit, as
    // DemoSchedule::read refuses a second one for the same flight and day.
    DemoIrregularity irregularity;
    for (const auto& candidate : schedule.irregularities)
        if (candidate.flightCode == entry.flightCode && candidate.day == day) irregularity = candidate;

    const auto departure = departureOn(entry, localDate, atOrigin);
    // The block time is added to the instant, and only the text below goes over to the
    // destination's clock. Leaving at 10:00 UTC with a block time of 2:00 for an airport 60
    // minutes ahead lands at 13:00 local time.
    const auto arrival = departure + minutes(entry.blockMinutes);
    // Progress follows the estimated times; a cancelled flight never leaves.
    const bool departed = !irregularity.cancelled && now >= departure + minutes(irregularity.departureDelay);
    const bool arrived = !irregularity.cancelled && now >= arrival + minutes(irregularity.arrivalDelay);
    // The order decides: cancelled beats departed or arrived, and those beat a delay. A negative
    // delay, a flight ahead of time, reads "On time".
    auto status = [&](bool done, const char* doneText, int delay) {
        if (irregularity.cancelled) return "Cancelled";
        if (done) return doneText;
        return delay > 0 ? "Delayed" : "On time";
    };
    // The two local times are the scheduled ones; delays are given beside them and not added in.
    // An irregular gate replaces the entry's own.
    return {{"FlightCode", entry.flightCode},
            {"Origin", entry.origin},
            {"Destination", entry.destination},
            {"DepartureLocalDateTime", demoServerDateText(departure, atOrigin)},
            {"ArrivalLocalDateTime", demoServerDateText(arrival, atDestination)},
            {"OriginGate", irregularity.gate.value_or(entry.gate)},
            {"EstimatedDepartureDelay", irregularity.departureDelay},
            {"EstimatedArrivalDelay", irregularity.arrivalDelay},
            {"IsDelayInfoSet", irregularity.departureDelay != 0 || irregularity.arrivalDelay != 0},
            {"IsCancelled", irregularity.cancelled},
            {"HasDeparted", departed},
            {"HasArrived", arrived},
            {"FlightStatusDeparture", status(departed, "Departed", irregularity.departureDelay)},
            {"FlightStatusArrival", status(arrived, "Arrived", irregularity.arrivalDelay)}};
}

}  // namespace

// The departures are read before the irregularities because each irregularity is looked up among
// them.
DemoSchedule DemoSchedule::read(const json& timetable, const std::map<std::string, int>& utcOffsetMinutes,
                                const std::set<std::string>& takenCodes) {
    DemoSchedule schedule;
    // The shape of both arrays is checked up front, so the loops below can call find and contains
    // on each element as an object. A missing key counts as an empty array.
    for (const char* key : {"Schedule", "Irregularities"}) {
        if (!timetable.contains(key)) continue;
        if (!timetable[key].is_array()) demoFixtureFault(kTimetableFile, std::string("\"") + key + "\" is no array");
        for (const auto& element : timetable[key])
            if (!element.is_object())
                demoFixtureFault(kTimetableFile, std::string("an element of \"") + key + "\" is no object");
    }

    for (const auto& element : timetable.value("Schedule", json::array())) {
        const std::string entry = scheduleEntryName("the schedule's ", element);
        DemoScheduledDeparture departure;
        departure.flightCode = scheduleText(element, "FlightCode", entry);
        // Codes that differ only in case count as the same here and in the next loop.
        // demoScheduledFlight ignores case too, so it could not tell such flights apart.
        for (const auto& taken : takenCodes)
            if (sameFlightCode(taken, departure.flightCode))
                scheduleFault(entry, "repeats the code of a one-off or booking flight");
        for (const auto& other : schedule.departures)
            if (sameFlightCode(other.flightCode, departure.flightCode))
                scheduleFault(entry, "repeats a code of the schedule");
        departure.origin = scheduleText(element, "Origin", entry);
        departure.destination = scheduleText(element, "Destination", entry);
        for (const auto& airport : {departure.origin, departure.destination})
            if (!utcOffsetMinutes.count(airport))
                scheduleFault(entry, "names the airport \"" + airport + "\", which destinations.json lacks");
        if (departure.origin == departure.destination) scheduleFault(entry, "leaves from where it lands");
        auto minute = minutesOfClock(scheduleText(element, "DepartureLocalTime", entry), 24);
        if (!minute) scheduleFault(entry, "\"DepartureLocalTime\" is no time \"HH:mm\"");
        departure.departureMinute = *minute;
        // Hours up to 99 are parsed here, so "21:00" is well formed and it is the limit of 1200
        // minutes that refuses it; "20:00" just passes.
        auto block = minutesOfClock(scheduleText(element, "BlockTime", entry), 100);
        if (!block || *block == 0 || *block > kLongestBlockMinutes)
            scheduleFault(entry, "\"BlockTime\" is no time \"HH:mm\" from 00:01 to 20:00");
        departure.blockMinutes = *block;
        auto weekdays = weekdaysNamed(scheduleText(element, "Days", entry));
        if (!weekdays) scheduleFault(entry, "\"Days\" is no pattern such as \"1234567\" or \"12345..\"");
        departure.weekdays = *weekdays;
        if (element.contains("OriginGate")) departure.gate = scheduleText(element, "OriginGate", entry);
        departure.freeSeats = scheduleFreeSeats(element, entry);
        schedule.departures.push_back(std::move(departure));
    }

    for (const auto& element : timetable.value("Irregularities", json::array())) {
        std::string entry = scheduleEntryName("the irregularity of ", element);
        DemoIrregularity irregularity;
        irregularity.flightCode = scheduleText(element, "FlightCode", entry);
        // scheduleInteger would turn a missing "Day" into 0 and so quietly make it the current
        // day.
        if (!element.contains("Day")) scheduleFault(entry, "has no whole number \"Day\"");
        irregularity.day = scheduleInteger(element, "Day", kFarthestDay, entry, 0);
        // Added once the day is known, so that later faults tell apart several irregularities of
        // one flight.
        entry += " on day " + std::to_string(irregularity.day);
        // Compared exactly, case included, because madeFlight and demoScheduledFreeSeats match
        // irregularities the same way; a code in another case would never apply.
        if (std::none_of(schedule.departures.begin(), schedule.departures.end(),
                         [&](const auto& departure) { return departure.flightCode == irregularity.flightCode; }))
            scheduleFault(entry, "names no flight of the schedule");
        for (const auto& other : schedule.irregularities)
            if (other.flightCode == irregularity.flightCode && other.day == irregularity.day)
                scheduleFault(entry, "repeats another irregularity's flight and day");
        irregularity.departureDelay =
            scheduleInteger(element, "EstimatedDepartureDelay", kLargestDelayMinutes, entry, 0);
        // A flight that leaves late lands late unless told otherwise.
        irregularity.arrivalDelay =
            scheduleInteger(element, "EstimatedArrivalDelay", kLargestDelayMinutes, entry, irregularity.departureDelay);
        if (element.contains("IsCancelled")) {
            if (!element["IsCancelled"].is_boolean()) scheduleFault(entry, "\"IsCancelled\" is no true or false");
            irregularity.cancelled = element["IsCancelled"];
        }
        if (element.contains("OriginGate")) irregularity.gate = scheduleText(element, "OriginGate", entry);
        // Stays nullopt when absent, which lets demoScheduledFreeSeats fall back to the entry's
        // number.
        irregularity.freeSeats = scheduleFreeSeats(element, entry);
        schedule.irregularities.push_back(std::move(irregularity));
    }
    return schedule;
}

// Lists the flights that leave or land at the airport from `from` up to, but not including, `to`,
// so adjoining windows do not list a flight twice. The result follows the schedule's order and,
// within an entry, the date; it is not sorted by time. An entry either leaves or lands here, never
// both, since DemoSchedule::read refuses equal airports.
std::vector<json> demoScheduledFlightsAt(const DemoSchedule& schedule,
                                         const std::map<std::string, int>& utcOffsetMinutes, const std::string& airport,
                                         bool departures, bool arrivals, Clock::time_point from, Clock::time_point to,
                                         Clock::time_point now) {
    std::vector<json> flights;
    for (const auto& entry : schedule.departures) {
        const bool leaves = departures && entry.origin == airport;
        const bool lands = arrivals && entry.destination == airport;
        if (!leaves && !lands) continue;
        // The departures that matter lie in the window, or a block time before it for arrivals; a
        // departure on a local date lies within a day after that date's midnight at the origin, so the
        // dates to make are those from the window's start to its end at the origin's clock (two for a
        // day at a clock that is not UTC, the day and its neighbour).
        const auto earliest = leaves ? from : from - minutes(entry.blockMinutes);
        // One second less because `to` is exclusive: a window that ends at midnight would
        // otherwise try one date too many. For arrivals with a block time of 3:00, a window from
        // 00:00 to 24:00 means departures from 21:00 the day before to 20:59:59.
        const auto latest = (lands ? to - minutes(entry.blockMinutes) : to) - std::chrono::seconds(1);
        const int atOrigin = utcOffsetOf(utcOffsetMinutes, entry.origin);
        for (sys_days date = localDateOf(earliest, atOrigin); date <= localDateOf(latest, atOrigin); date += days(1)) {
            if (!fliesOn(entry, date)) continue;
            const auto departure = departureOn(entry, date, atOrigin);
            const auto arrival = departure + minutes(entry.blockMinutes);
            // The dates only narrow the search to whole days, so the exact instants still have to
            // be tested against the window.
            if ((leaves && departure >= from && departure < to) || (lands && arrival >= from && arrival < to))
                flights.push_back(madeFlight(schedule, utcOffsetMinutes, entry, date, now));
        }
    }
    return flights;
}

std::optional<json> demoScheduledFlight(const DemoSchedule& schedule,
                                        const std::map<std::string, int>& utcOffsetMinutes,
                                        const std::string& flightCode, const std::string& localDay,
                                        Clock::time_point now) {
    int year = 0;
    unsigned month = 0, day = 0;
    char extra = 0;
    // The trailing %c has to find nothing, so exactly three values are read. The length alone
    // would let "yyyy-3-015" pass, where the day is read as 01 and a 5 is left over.
    if (localDay.size() != 10 || std::sscanf(localDay.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &extra) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // Refuses days the calendar lacks, such as 30 February, before sys_days turns the date into a
    // day count.
    if (!date.ok()) return std::nullopt;
    for (const auto& entry : schedule.departures)
        if (sameFlightCode(entry.flightCode, flightCode) && fliesOn(entry, sys_days(date)))
            return madeFlight(schedule, utcOffsetMinutes, entry, sys_days(date), now);
    return std::nullopt;
}

// Finds the free seats of a flight from its JSON, using its code and the date at the start of its
// local departure time. An irregularity's number comes before the entry's, and nullopt means that
// no number is known, which is not the same as 0 seats.
std::optional<int> demoScheduledFreeSeats(const DemoSchedule& schedule,
                                          const std::map<std::string, int>& utcOffsetMinutes, const json& flight,
                                          Clock::time_point now) {
    const std::string code = flight.value("FlightCode", "");
    const std::string departure = flight.value("DepartureLocalDateTime", "");
    int year = 0;
    unsigned month = 0, day = 0;
    // Only the first ten characters count here, so a time may follow the date, unlike in
    // demoScheduledFlight.
    if (departure.size() < 10 || std::sscanf(departure.c_str(), "%4d-%2u-%2u", &year, &month, &day) != 3)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    if (!date.ok()) return std::nullopt;
    for (const auto& entry : schedule.departures) {
        if (entry.flightCode != code) continue;
        // Counted as in madeFlight, from the current date at the origin, so that both find the
        // same irregularity for a flight.
        const int dayIndex =
            static_cast<int>((sys_days(date) - localDateOf(now, utcOffsetOf(utcOffsetMinutes, entry.origin))).count());
        // The last condition asks whether a number is present, not whether it is above zero: an
        // irregularity with 0 seats is used, and one that gives none is passed over.
        for (const auto& irregularity : schedule.irregularities)
            if (irregularity.flightCode == code && irregularity.day == dayIndex && irregularity.freeSeats)
                return irregularity.freeSeats;
        // Codes are unique in the schedule, so the first match settles it, even if the entry gives
        // no number.
        return entry.freeSeats;
    }
    return std::nullopt;
}
