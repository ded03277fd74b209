// The rules of a change of flight, shared by the choose-flight box, the
// change-flight screen and the list of alternatives: which flights of a
// booking may be changed, how many seats a search asks for, the window of
// alternatives on the change-flight screen, whether a chosen departure is a
// change at all, and the time rule at confirmation. Pure functions of stored
// objects and counts; nothing is kept (a caller may keep airport texts). Main thread only (they read the default
// context's objects).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class BookingMO;
class FlightMO;
class NSDate;
class NSSet;
class NSString;
class ORBAvailabilityForm;
class RouteMO;
class SegmentMO;

// The part of the day's routes the change-flight screen shows as panels:
// `length` routes from `start` (0 for no window), the original one at
// `selected` within the window, when it is among them.
struct ORBChangeFlightWindow {
    std::size_t start = 0;
    std::size_t length = 0;
    std::optional<std::size_t> selected;

    bool operator==(const ORBChangeFlightWindow&) const = default;
};

class ORBChangeFlightRules {
public:
    ORBChangeFlightRules() = delete;

    // The least time before departure, in seconds, at which a flight may be
    // listed (strictly more) and a change confirmed (this much or more).
    static constexpr double kLeastSecondsBeforeDeparture = 1800;
    // Most panels in the window.
    static constexpr std::size_t kWindowSize = 4;

    // "FULLFLEX" or "FLEX", exactly (case counts); nil is no flexible fare.
    static bool isFlexibleFare(const std::shared_ptr<NSString>& fareType);

    // The segments of the booking whose flight may be changed, one per flight,
    // sorted by the booking's own flight of their leg (earliest departure
    // first). A segment is kept when, in this order: its fare is flexible, it
    // is not checked in itself, nobody else on the flight is, the booking has
    // a flight of its leg, that flight leaves more than 30 minutes from now on
    // the device's clock (a flight without departure does not), and the
    // flight's route holds that flight alone (connections are not changed).
    static std::vector<std::shared_ptr<SegmentMO>> changeableSegments(const std::shared_ptr<BookingMO>& booking);

    // The booking's segments on the flight's leg: the seats every search of the flow asks for.
    static unsigned numberOfSeats(const std::shared_ptr<BookingMO>& booking, const std::shared_ptr<FlightMO>& flight);

    // The availability search of every screen of the flow: the original
    // flight's airports, the seats, and the day both ways (only the day
    // counts). The travel manager adds the position when it sends it.
    static std::shared_ptr<ORBAvailabilityForm> availabilityForm(const std::shared_ptr<FlightMO>& original,
                                                                 unsigned seats, const std::shared_ptr<NSDate>& day);

    // The routes of an availability answer that hold a flight with a
    // departure, by departure (earliest first). The others are left out with
    // a log line: the screens show each route by its first flight. With
    // `firstFlights`, that flight of each route kept, in the same order: a
    // caller that holds them while it reads the routes again finds them
    // loaded (the context keeps no object nobody holds, so a flight let go
    // here is read from the store again on its next use).
    static std::vector<std::shared_ptr<RouteMO>> sortedRoutesWithFlights(
        const std::shared_ptr<NSSet>& routes, std::vector<std::shared_ptr<FlightMO>>* firstFlights = nullptr);
    // Of those, the routes of one flight: only they can be chosen.
    static std::vector<std::shared_ptr<RouteMO>> directRoutes(const std::vector<std::shared_ptr<RouteMO>>& routes);
    // The index of the first route that leaves when the original flight's
    // route leaves, between the original flight's airports; none when there
    // is no such route (or the flight has no route).
    static std::optional<std::size_t> indexOfOriginalRoute(const std::vector<std::shared_ptr<RouteMO>>& routes,
                                                           const std::shared_ptr<FlightMO>& original);
    // The window over `count` routes with the original at `originalIndex`:
    // none for fewer than two routes; from 0 when the original is the first,
    // is not found or there are fewer than five routes; else from one route
    // before the original, pushed back so that it ends at the last route.
    // At most four routes; the original selected when it is found.
    static ORBChangeFlightWindow windowForRoutes(std::size_t count, std::optional<std::size_t> originalIndex);

    // Whether `chosen` differs from `original` in code, departure, arrival,
    // origin or destination (nil and a value differ; two nils do not).
    static bool isChange(const std::shared_ptr<FlightMO>& chosen, const std::shared_ptr<FlightMO>& original);

    // The flight's scheduled departure (no delay) on the device's clock; nil without a departure.
    static std::shared_ptr<NSDate> scheduledDepartureDeviceDateTime(const std::shared_ptr<FlightMO>& flight);
    // Whether a change of the flight may still be confirmed: its scheduled
    // departure at least 30 minutes from now on the device's clock.
    static bool leavesTimeToConfirmChange(const std::shared_ptr<FlightMO>& flight);

    // A flight's status as the flow shows it: the cancelled text (its key
    // given, as the screens word it differently) over delayed (a delay of a
    // minute or more) over on time.
    static std::shared_ptr<NSString> statusText(bool cancelled, int delayMinutes, const char* cancelledKey);

    // Airport texts by code, kept by a screen that names the same airports
    // on several labels, so that each code is looked up in the store once.
    using AirportTexts = std::map<std::string, std::shared_ptr<NSString>>;

    // How the flow's screens name an airport: "Oslo (OSL)" from the stored
    // airport of the code; the code alone when the store has none (never
    // "(null)"); empty for nil. With `known`, a code found there is not
    // looked up again, and one looked up is added.
    static std::shared_ptr<NSString> airportText(const std::shared_ptr<NSString>& airportCode,
                                                 AirportTexts* known = nullptr);
    // Colloquial day texts ("Today", "Tomorrow", "12 Mar") by the day named
    // and the day it was named on (both whole days since 1970, as the stored
    // times are kept on the origin's clock read as GMT), kept by a screen
    // whose labels name the same days: making one costs a calendar and a
    // date formatter of its own pattern each time.
    using DayTexts = std::map<std::pair<int64_t, int64_t>, std::shared_ptr<NSString>>;

    // One end of a flight: "Tomorrow 12:41 Oslo (OSL)" (the day said the
    // colloquial way, the time of day, the airport). With `days`, a day text
    // made on the same day is not made again.
    static std::shared_ptr<NSString> colloquialEndText(const std::shared_ptr<NSDate>& time,
                                                       const std::shared_ptr<NSString>& airportCode,
                                                       AirportTexts* known = nullptr, DayTexts* days = nullptr);
};
