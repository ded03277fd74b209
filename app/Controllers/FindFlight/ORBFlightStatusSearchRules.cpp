/*
 * Filters, orders and matches places for the flight status search. Rows are handled as indices
 * into the caller's lists, so the caller's own objects are neither copied nor moved. Distance
 * ordering checks each location with isUsableLocation, the test that positionFrom also applies to
 * the user's position. Text matching works on lower-cased keys, which searchKeys prepares and
 * matchesKeys compares with a query the caller has already lower-cased.
 */
#include "Controllers/FindFlight/ORBFlightStatusSearchRules.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>

#include "Foundation/NSString.h"

std::vector<std::size_t> ORBFlightStatusSearchRules::firstPerCode(
    const std::vector<std::optional<std::string>>& codes) {
    std::vector<std::size_t> kept;
    std::set<std::optional<std::string>> seen;
    for (std::size_t at = 0; at < codes.size(); ++at) {
        // The insert reports true only for a code not seen before, so codes A, B, A keep indices 0
        // and 1. Missing codes equal one another, so only the first row without a code is kept.
        if (seen.insert(codes[at]).second) kept.push_back(at);
    }
    return kept;
}

bool ORBFlightStatusSearchRules::isUsableLocation(const std::optional<CLLocationCoordinate2D>& location) {
    if (!location) return false;
    const double latitude = location->latitude;
    const double longitude = location->longitude;
    // The limits themselves are allowed: latitude 90 and longitude -180 are usable. NaN and
    // infinite values are not.
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90.0 &&
           std::fabs(longitude) <= 180.0;
}

std::optional<CLLocationCoordinate2D> ORBFlightStatusSearchRules::positionFrom(
    const std::optional<CLLocationCoordinate2D>& current) {
    if (!isUsableLocation(current)) return std::nullopt;
    // Exactly 0, 0 is taken as no position; a single zero coordinate is accepted.
    if (current->latitude == 0.0 && current->longitude == 0.0) return std::nullopt;
    return current;
}

std::vector<std::size_t> ORBFlightStatusSearchRules::orderByDistance(
    const std::vector<std::optional<CLLocationCoordinate2D>>& locations,
    const std::optional<CLLocationCoordinate2D>& position) {
    // The keys are computed once, so the comparator never meets a NaN: a
    // location that is not usable has no key and goes after every located row.
    std::vector<std::optional<double>> keys(locations.size());
    std::shared_ptr<CLLocation> from;
    if (position) from = CLLocation::initWithLatitude(position->latitude, position->longitude);
    for (std::size_t at = 0; at < locations.size(); ++at) {
        if (!isUsableLocation(locations[at])) continue;
        // Without a position each usable location keeps the key 0, so the stable sort leaves those
        // rows in their given order, ahead of the rows without a key.
        double distance = 0.0;
        if (from) {
            distance = from->distanceFromLocation(
                *CLLocation::initWithLatitude(locations[at]->latitude, locations[at]->longitude));
            // A distance that is not finite would upset the sort, so it becomes 0 and the row
            // ranks with the nearest.
            if (!std::isfinite(distance)) distance = 0.0;
        }
        keys[at] = distance;
    }
    std::vector<std::size_t> order(locations.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Keys {none, 5, 2} give the order 2, 1, 0. Two rows without a key compare as equal, which
    // keeps their given order.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t left, std::size_t right) {
        if (keys[left].has_value() != keys[right].has_value()) return keys[left].has_value();
        if (!keys[left]) return false;
        return *keys[left] < *keys[right];
    });
    return order;
}

// Four or more candidates give 3; with fewer, all of them count.
std::size_t ORBFlightStatusSearchRules::nearbyCount(std::size_t candidates) { return candidates >= 4 ? 3 : candidates; }

std::string ORBFlightStatusSearchRules::lowerCased(const std::string& text) {
    return NSString::stringWithText(text)->lowercaseString()->text();
}

bool ORBFlightStatusSearchRules::matchesQuery(const std::optional<std::string>& displayName,
                                              const std::optional<std::string>& code,
                                              const std::optional<std::string>& airportName,
                                              const std::string& lowerCasedQuery) {
    if (lowerCasedQuery.empty()) return false;
    return matchesKeys(searchKeys(displayName, code, airportName), lowerCasedQuery);
}

// A field that is absent stays absent rather than becoming an empty text. The result does not
// depend on the query, so it can be kept and matched against several.
ORBFlightStatusSearchRules::SearchKeys ORBFlightStatusSearchRules::searchKeys(
    const std::optional<std::string>& displayName, const std::optional<std::string>& code,
    const std::optional<std::string>& airportName) {
    const auto lowered = [](const std::optional<std::string>& text) -> std::optional<std::string> {
        if (!text) return std::nullopt;
        return lowerCased(*text);
    };
    return {lowered(displayName), lowered(code), lowered(airportName)};
}

bool ORBFlightStatusSearchRules::matchesKeys(const SearchKeys& keys, const std::string& lowerCasedQuery) {
    // An empty text is found in every string, so without this test an empty query would match each
    // row that has a field.
    if (lowerCasedQuery.empty()) return false;
    for (const auto* field : {&keys.displayName, &keys.code, &keys.airportName}) {
        if (*field && field->value().find(lowerCasedQuery) != std::string::npos) return true;
    }
    return false;
}

// Only the first dash splits: "A-B-C" gives "A" and "B-C". Spaces around it stay, and "A-" gives
// an empty second part, not a missing one.
std::pair<std::string, std::optional<std::string>> ORBFlightStatusSearchRules::splitAtFirstDash(
    const std::string& name) {
    const auto dash = name.find('-');
    if (dash == std::string::npos) return {name, std::nullopt};
    return {name.substr(0, dash), name.substr(dash + 1)};
}
