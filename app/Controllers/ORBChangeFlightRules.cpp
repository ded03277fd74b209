#include "Controllers/ORBChangeFlightRules.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/ORBAvailabilityForm.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"

namespace {

bool changeRulesSameText(const std::shared_ptr<NSString>& a, const std::shared_ptr<NSString>& b) {
    if (!a || !b) return !a && !b;
    return a->isEqualToString(b);
}

bool changeRulesSameDate(const std::shared_ptr<NSDate>& a, const std::shared_ptr<NSDate>& b) {
    if (!a || !b) return !a && !b;
    return a->isEqualToDate(b.get());
}

double changeRulesSeconds(const std::shared_ptr<NSDate>& date) {
    return date ? date->timeIntervalSinceReferenceDate() : 0;
}

bool changeRulesIsDirect(const std::shared_ptr<RouteMO>& route) {
    auto flights = route ? route->flightList() : nullptr;
    return flights && flights->count() == 1;
}

}  // namespace

bool ORBChangeFlightRules::isFlexibleFare(const std::shared_ptr<NSString>& fareType) {
    return fareType && (fareType->text() == "FULLFLEX" || fareType->text() == "FLEX");
}

// Segments are per traveller, so every traveller's segment on a flight would
// pass the tests and list the flight once per traveller, although the change
// moves the whole leg (and the seat count already counts everyone on it). The
// first segment of each leg that passes stands for the flight. All travellers'
// segments are looked at, so a leg without a segment of the first traveller
// is listed too.
//
// The entries are sorted by the booking's own flight of each leg: leg numbers
// are per booking, so a search of the whole store by leg number can find
// another booking's flight (or a flight-status answer's) with the same number.
std::vector<std::shared_ptr<SegmentMO>> ORBChangeFlightRules::changeableSegments(
    const std::shared_ptr<BookingMO>& booking) {
    struct Entry {
        std::shared_ptr<SegmentMO> segment;
        double departure;
    };
    std::vector<Entry> entries;
    if (!booking) return {};
    // The booking's flight of each leg, found once: the first of its flights
    // with that leg, as findFlightWithLegRef finds it (which compiles the
    // whole flight list again on every call).
    std::map<int, std::shared_ptr<FlightMO>> flightOfLeg;
    for (auto& flight : booking->compileFlightList())
        if (flight->legRef()) flightOfLeg.emplace(flight->legRefValue(), std::move(flight));
    std::set<int> listedLegs;
    for (auto& segment : booking->compileSegmentList()) {
        if (!isFlexibleFare(segment->fareType())) continue;
        if (!segment->isOpenForCheckin()) continue;
        if (!segment->legRef()) continue;
        const int leg = segment->legRefValue();
        // A leg already listed would be dropped below anyway: its other
        // travellers' segments need no look-up of their own.
        if (listedLegs.count(leg)) continue;
        if (segment->hasSegmentsOnSameFlightBeenCheckedIn()) continue;
        const auto found = flightOfLeg.find(leg);
        if (found == flightOfLeg.end()) continue;
        const auto& flight = found->second;
        // NaN (no departure) is not more than 30 minutes.
        if (!(flight->timeUntilDepartureInSeconds() > kLeastSecondsBeforeDeparture)) continue;
        if (!changeRulesIsDirect(flight->route())) continue;
        listedLegs.insert(leg);
        entries.push_back({std::move(segment), changeRulesSeconds(flight->departureLocalDateTime())});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.departure < b.departure; });
    std::vector<std::shared_ptr<SegmentMO>> segments;
    segments.reserve(entries.size());
    for (auto& entry : entries) segments.push_back(std::move(entry.segment));
    return segments;
}

unsigned ORBChangeFlightRules::numberOfSeats(const std::shared_ptr<BookingMO>& booking,
                                             const std::shared_ptr<FlightMO>& flight) {
    if (!booking || !flight || !flight->legRef()) return 0;
    unsigned seats = 0;
    for (const auto& segment : booking->compileSegmentList()) {
        if (segment->legRef() && segment->legRefValue() == flight->legRefValue()) ++seats;
    }
    return seats;
}

std::shared_ptr<ORBAvailabilityForm> ORBChangeFlightRules::availabilityForm(const std::shared_ptr<FlightMO>& original,
                                                                            unsigned seats,
                                                                            const std::shared_ptr<NSDate>& day) {
    auto form = std::make_shared<ORBAvailabilityForm>();
    if (original) {
        form->setOrigin(original->origin());
        form->setDestination(original->destination());
    }
    form->setNumberOfSeats(static_cast<int32_t>(seats));
    form->setDepartureDate(day);
    form->setReturnDate(day);
    return form;
}

// A route without a flight (or whose flights have no departure) has nothing to
// show or to choose; it is left out before anything is counted.
std::vector<std::shared_ptr<RouteMO>> ORBChangeFlightRules::sortedRoutesWithFlights(
    const std::shared_ptr<NSSet>& routes, std::vector<std::shared_ptr<FlightMO>>* firstFlights) {
    struct Kept {
        std::shared_ptr<RouteMO> route;
        std::shared_ptr<FlightMO> first;
        double departure;
    };
    std::vector<Kept> kept;
    for (auto& route : objectsOfSet<RouteMO>(routes)) {
        auto first = route->firstFlight();
        if (!first) {
            NSLogFormat("Route %@-%@ holds no flight, left out", route->origin(), route->destination());
            continue;
        }
        const double departure = changeRulesSeconds(route->departureLocalDateTime());
        kept.push_back({std::move(route), std::move(first), departure});
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.departure < b.departure; });
    std::vector<std::shared_ptr<RouteMO>> sorted;
    sorted.reserve(kept.size());
    if (firstFlights) {
        firstFlights->clear();
        firstFlights->reserve(kept.size());
    }
    for (auto& entry : kept) {
        sorted.push_back(std::move(entry.route));
        if (firstFlights) firstFlights->push_back(std::move(entry.first));
    }
    return sorted;
}

// The change request names one flight: a connection's first leg alone would
// end at an airport the booking's route does not end at. So only direct
// routes make the window and can be chosen.
std::vector<std::shared_ptr<RouteMO>> ORBChangeFlightRules::directRoutes(
    const std::vector<std::shared_ptr<RouteMO>>& routes) {
    std::vector<std::shared_ptr<RouteMO>> direct;
    for (const auto& route : routes)
        if (changeRulesIsDirect(route)) direct.push_back(route);
    return direct;
}

std::optional<std::size_t> ORBChangeFlightRules::indexOfOriginalRoute(
    const std::vector<std::shared_ptr<RouteMO>>& routes, const std::shared_ptr<FlightMO>& original) {
    auto originalRoute = original ? original->route() : nullptr;
    if (!originalRoute || !originalRoute->departureLocalDateTime()) return std::nullopt;
    for (std::size_t i = 0; i < routes.size(); ++i) {
        const auto& route = routes[i];
        if (changeRulesSameDate(route->departureLocalDateTime(), originalRoute->departureLocalDateTime()) &&
            changeRulesSameText(route->origin(), original->origin()) &&
            changeRulesSameText(route->destination(), original->destination()))
            return i;
    }
    return std::nullopt;
}

ORBChangeFlightWindow ORBChangeFlightRules::windowForRoutes(std::size_t count,
                                                            std::optional<std::size_t> originalIndex) {
    ORBChangeFlightWindow window;
    if (count < 2) return window;
    if (originalIndex && *originalIndex >= count) originalIndex.reset();
    if (originalIndex && *originalIndex > 0 && count >= 5)
        window.start = std::min(*originalIndex - 1, count - kWindowSize);
    window.length = std::min(kWindowSize, count - window.start);
    if (originalIndex) window.selected = *originalIndex - window.start;
    return window;
}

bool ORBChangeFlightRules::isChange(const std::shared_ptr<FlightMO>& chosen,
                                    const std::shared_ptr<FlightMO>& original) {
    if (!chosen || !original) return chosen != original;
    return !changeRulesSameText(chosen->flightCode(), original->flightCode()) ||
           !changeRulesSameDate(chosen->departureLocalDateTime(), original->departureLocalDateTime()) ||
           !changeRulesSameDate(chosen->arrivalLocalDateTime(), original->arrivalLocalDateTime()) ||
           !changeRulesSameText(chosen->origin(), original->origin()) ||
           !changeRulesSameText(chosen->destination(), original->destination());
}

// The stored departure is the origin's wall-clock reading kept as a GMT
// instant, so comparing it with the device's "now" is off by the origin's UTC
// offset (an Oslo flight 20 minutes away reads as 80, a New York flight four
// hours away as an hour ago). It is moved onto the device's clock the way the
// countdown moves the delayed departure: by the device time of the last
// synchronisation minus the origin's clock at that moment, unmoved when
// either is missing. The scheduled time counts here, not the delayed one the
// list of changeable flights uses.
std::shared_ptr<NSDate> ORBChangeFlightRules::scheduledDepartureDeviceDateTime(
    const std::shared_ptr<FlightMO>& flight) {
    auto departure = flight ? flight->departureLocalDateTime() : nullptr;
    if (!departure) return nullptr;
    auto synchronized = flight->synchronizedCoreData();
    auto atOrigin = flight->currentLocalTimeAtOrigin();
    if (!synchronized || !atOrigin) return departure;
    return departure->dateByAddingTimeInterval(synchronized->timeIntervalSinceDate(*atOrigin));
}

// Exactly 30 minutes passes. A flight without a departure cannot be judged and
// is refused rather than let through.
bool ORBChangeFlightRules::leavesTimeToConfirmChange(const std::shared_ptr<FlightMO>& flight) {
    auto departure = scheduledDepartureDeviceDateTime(flight);
    return departure && departure->timeIntervalSinceNow() >= kLeastSecondsBeforeDeparture;
}

std::shared_ptr<NSString> ORBChangeFlightRules::statusText(bool cancelled, int delayMinutes, const char* cancelledKey) {
    const char* key = cancelled ? cancelledKey : delayMinutes >= 1 ? "COMMON_DELAYED" : "COMMON_ON_TIME";
    return NSLocalizedString(key, "");
}

std::shared_ptr<NSString> ORBChangeFlightRules::airportText(const std::shared_ptr<NSString>& airportCode,
                                                            AirportTexts* known) {
    if (!airportCode) return NSStr("");
    if (known) {
        if (const auto found = known->find(airportCode->text()); found != known->end()) return found->second;
    }
    auto airport = DestinationMO::findByIata(airportCode, CDK_defaultContext());
    auto text = airport ? NSString::stringWithFormat("%@ (%@)", airport->displayName(), airport->iataAirportCode())
                        : airportCode;
    if (known) known->emplace(airportCode->text(), text);
    return text;
}

std::shared_ptr<NSString> ORBChangeFlightRules::colloquialEndText(const std::shared_ptr<NSDate>& time,
                                                                  const std::shared_ptr<NSString>& airportCode,
                                                                  AirportTexts* known, DayTexts* days) {
    std::shared_ptr<NSString> day;
    if (days && time) {
        const auto wholeDays = [](NSTimeInterval seconds) { return static_cast<int64_t>(std::floor(seconds / 86400)); };
        const std::pair key{wholeDays(time->timeIntervalSince1970()),
                            wholeDays(NSDate::date()->timeIntervalSince1970())};
        auto found = days->find(key);
        if (found == days->end()) found = days->emplace(key, ORBFormatAndStringHelper::formateColloquial(time)).first;
        day = found->second;
    } else {
        day = ORBFormatAndStringHelper::formateColloquial(time);
    }
    return NSString::stringWithFormat("%@ %@ %@", day, ORBFormatAndStringHelper::formatToTimeOfDay(time),
                                      airportText(airportCode, known));
}
