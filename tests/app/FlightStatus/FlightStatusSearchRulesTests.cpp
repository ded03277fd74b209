// The flight status search's decisions without a screen: one row per code,
// the stable distance order with unusable locations last, the (0, 0) start
// of the location service read as no position, the nearby count, the plain
// substring match and the split of a display name at its first "-".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/FindFlight/ORBFlightStatusSearchRules.h"

namespace {

using Rules = ORBFlightStatusSearchRules;
using Coordinate = std::optional<CLLocationCoordinate2D>;

// Feeds plain values to the static functions of ORBFlightStatusSearchRules and compares what comes
// back, with no store, screen or location service involved. Functions that pick or order rows
// answer with indexes into the input, so an expected {3, 1, 0, 2} names stored positions, not
// ranks. The helper declared here builds an optional coordinate without checking its range, which
// lets the tables hold NaN, infinite and out-of-range places next to std::nullopt. The tests keep
// no state between them.
Coordinate at(double latitude, double longitude) { return CLLocationCoordinate2D{latitude, longitude}; }

// NaN compares false with every number, itself included, so a distance made from it has no place
// in an order.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(FlightStatusSearchRules, TheFirstRowOfEachCodeSurvivesInStoredOrder) {
    const struct {
        const char* name;
        std::vector<std::optional<std::string>> codes;
        // Indexes of the surviving rows. In the route ends case OSL is first met at 0, BGO at 1
        // and LHR at 5, and the repeats at 2, 3 and 4 are dropped.
        std::vector<std::size_t> kept;
    } cases[] = {
        {"none", {}, {}},
        {"distinct", {"OSL", "BGO", "TRF"}, {0, 1, 2}},
        {"route ends repeat the list's airports", {"OSL", "BGO", "OSL", "OSL", "BGO", "LHR"}, {0, 1, 5}},
        {"a missing code is one key", {std::nullopt, "OSL", std::nullopt}, {0, 1}},
        {"codes compare exactly", {"osl", "OSL", "OSL "}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::firstPerCode(c.codes), c.kept);
    }
}

TEST(FlightStatusSearchRules, TheOrderIsStableLocatedFirstAndNearerFirst) {
    const Coordinate gardermoen = at(60.1976, 11.1004);
    const Coordinate oslo = at(60.1939, 11.1004), bergen = at(60.2934, 5.2181), torp = at(59.1867, 10.2586),
                     london = at(51.47, -0.4543), newYork = at(40.6413, -73.7781);
    const struct {
        const char* name;
        std::vector<Coordinate> locations;
        Coordinate position;
        // Stored indexes in display order: {3, 4, 2, 0, 1} in the first case reads Oslo, Torp,
        // Bergen, London, New York.
        std::vector<std::size_t> order;
    } cases[] = {
        {"by distance", {london, newYork, bergen, oslo, torp}, gardermoen, {3, 4, 2, 0, 1}},
        {"unlocated after located, in stored order",
         {std::nullopt, bergen, std::nullopt, oslo},
         gardermoen,
         {3, 1, 0, 2}},
        {"NaN, infinite and out-of-range count as unlocated",
         {at(kNaN, 10), london, at(200, 10), at(10, kInfinity), oslo, at(-91, 0), at(0, 181)},
         gardermoen,
         {4, 1, 0, 2, 3, 5, 6}},
        {"no position keeps stored order", {london, std::nullopt, bergen, oslo}, std::nullopt, {0, 2, 3, 1}},
        {"equal distances keep stored order", {bergen, oslo, bergen, oslo}, gardermoen, {1, 3, 0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a position there is no distance to compare, yet located rows still come before
        // unlocated ones: {0, 2, 3, 1} only moves row 1 to the end.
        EXPECT_EQ(Rules::orderByDistance(c.locations, c.position), c.order);
    }
}

TEST(FlightStatusSearchRules, TheOrderOfManyRowsWithNaNAmongThemIsAWellDefinedPermutation) {
    // A NaN key inside a comparator breaks the strict weak order a sort
    // relies on; here every unusable location must simply go last.
    std::vector<Coordinate> locations;
    for (int row = 0; row < 2000; ++row) {
        // Every seventh row, from row 0 on, is unusable. The others stay in range, as the
        // remainders give latitudes from -60 to 59 and longitudes from -170 to 169.
        locations.push_back(row % 7 == 0 ? at(kNaN, kNaN) : at(-60 + (row * 37) % 120, -170 + (row * 53) % 340));
    }
    const auto order = Rules::orderByDistance(locations, at(60.1976, 11.1004));
    // An equal size together with no index seen twice below makes the result a permutation. The
    // test must stop on a wrong size, since seen is indexed by the answer.
    ASSERT_EQ(order.size(), locations.size());
    std::vector<bool> seen(locations.size());
    bool unlocatedReached = false;
    for (std::size_t at = 0; at < order.size(); ++at) {
        ASSERT_FALSE(seen[order[at]]);
        seen[order[at]] = true;
        // The same rule as in the filling loop, applied to the stored index and not to the place
        // in the order.
        const bool located = order[at] % 7 != 0;
        if (!located) unlocatedReached = true;
        // The flag stays set after the first unlocated row, so a located row found later fails,
        // wherever it stands.
        EXPECT_FALSE(unlocatedReached && located) << "a located row after an unlocated one at " << at;
    }
}

TEST(FlightStatusSearchRules, APositionAtExactlyZeroZeroOrUnusableIsNoPosition) {
    EXPECT_FALSE(Rules::positionFrom(at(0, 0)));
    EXPECT_FALSE(Rules::positionFrom(std::nullopt));
    EXPECT_FALSE(Rules::positionFrom(at(kNaN, 11)));
    // Latitude ends at 90 degrees, so 95 is refused although the longitude is fine.
    EXPECT_FALSE(Rules::positionFrom(at(95, 11)));
    // Only the exact pair of zeros is refused: one ten-thousandth of a degree on one axis makes it
    // a position.
    ASSERT_TRUE(Rules::positionFrom(at(0, 0.0001)));
    EXPECT_EQ(Rules::positionFrom(at(60.1976, 11.1004))->latitude, 60.1976);
}

TEST(FlightStatusSearchRules, NearbyIsThreeOfFourOrMoreElseAll) {
    // Candidates and expected count, placed around the limit: 3 gives 3, 4 still gives 3, and 0
    // gives 0.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {3, 3}, {4, 3}, {10, 3}, {2000, 3}};
    for (const auto& [candidates, nearby] : cases) EXPECT_EQ(Rules::nearbyCount(candidates), nearby) << candidates;
}

TEST(FlightStatusSearchRules, AQueryIsAPlainLowerCasedSubstringOfNameCodeOrAirport) {
    const struct {
        // Each field may be missing and then matches nothing, but the others still count: "sl" is
        // found in the code "OSL" alone.
        std::optional<std::string> display, code, airport;
        std::string query;
        bool matches;
    } cases[] = {
        {"Oslo", "OSL", "Oslo Gardermoen", "os", true},
        {"Oslo", "OSL", "Oslo Gardermoen", "gard", true},
        {"Copenhagen-Kastrup", "CPH", "Copenhagen Airport", "cph", true},
        {"Oslo", "OSL", "Oslo Gardermoen", "", false},
        // A space is a character like any other: no trimming.
        {"Oslo", "OSL", "Oslo Gardermoen", " ", true},
        {"Oslo", "OSL", "Oslo", " ", false},
        {std::nullopt, std::nullopt, std::nullopt, "o", false},
        {std::nullopt, "OSL", std::nullopt, "sl", true},
        {"Ørland", "OLA", std::nullopt, Rules::lowerCased("Ø"), true},
        {"Ørland", "OLA", std::nullopt, "ø", true},
        // No pattern: these characters stand for themselves.
        {"Oslo", "OSL", "Oslo Gardermoen", "%@", false},
        {"Oslo", "OSL", "Oslo Gardermoen", ".", false},
        {"Oslo", "OSL", "Oslo Gardermoen", "*", false},
        {"Oslo", "OSL", "Oslo Gardermoen", "(", false},
        {"St. (Main)", "XXX", std::nullopt, "t. (", true},
        {"Oslo", "OSL", "Oslo Gardermoen", std::string(500, 'o'), false},
        {"Tel Aviv", "TLV", "\xD7\xAA\xD7\x9C \xD7\x90\xD7\x91\xD7\x99\xD7\x91", "\xD7\x90\xD7\x91", true},
        {"Oslo", "OSL", "Oslo \xF0\x9F\x9B\xAB", "\xF0\x9F\x9B\xAB", true},
    };
    for (const auto& c : cases) {
        // Cut to 20 bytes because one query is 500 characters long.
        SCOPED_TRACE(c.query.substr(0, 20));
        // The caller lower-cases the query, while the fields go in as stored. The row with "Ø" is
        // lowered twice, so lowering again must change nothing.
        EXPECT_EQ(Rules::matchesQuery(c.display, c.code, c.airport, Rules::lowerCased(c.query)), c.matches);
    }
}

TEST(FlightStatusSearchRules, ADisplayNameSplitsAtItsFirstDashOnly) {
    const struct {
        std::string name, dark;
        // std::nullopt means there was no dash, as in "Oslo". An empty text means there was a dash
        // with nothing behind it, as in "-".
        std::optional<std::string> light;
    } cases[] = {
        {"Sandefjord-Torp", "Sandefjord", "Torp"},
        {"A-B-C", "A", "B-C"},
        {"Oslo", "Oslo", std::nullopt},
        {"-", "", ""},
        {"", "", std::nullopt},
        {"-Torp", "", "Torp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [dark, light] = Rules::splitAtFirstDash(c.name);
        EXPECT_EQ(dark, c.dark);
        EXPECT_EQ(light, c.light);
    }
}

}  // namespace
