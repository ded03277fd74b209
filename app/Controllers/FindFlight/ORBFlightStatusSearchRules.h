// The decisions of the flight status search that need no screen: which stored
// airports are candidates, in which order, how many are "nearby", what a typed
// query matches and how a display name splits into its two labels.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreLocation/CLLocation.h"

class ORBFlightStatusSearchRules {
public:
    // The indices of the rows kept when one row per IATA code survives: the
    // first of each code in the given (stored, fetch) order. The same airport
    // hangs from the destination list, every route end and every summary end,
    // so the store holds many rows per code. A missing code is a key too.
    static std::vector<std::size_t> firstPerCode(const std::vector<std::optional<std::string>>& codes);

    // A usable coordinate: finite, latitude within ±90, longitude within ±180.
    // Anything else counts as no location at all.
    static bool isUsableLocation(const std::optional<CLLocationCoordinate2D>& location);

    // The device position as a position: the location service starts at
    // exactly (0, 0) until its first fix, which is read as no position.
    static std::optional<CLLocationCoordinate2D> positionFrom(const std::optional<CLLocationCoordinate2D>& current);

    // A stable order of the rows: located before unlocated; located by their
    // distance from the position, nearer first; equal keys keep the given
    // order (without a position every distance counts as 0).
    static std::vector<std::size_t> orderByDistance(const std::vector<std::optional<CLLocationCoordinate2D>>& locations,
                                                    const std::optional<CLLocationCoordinate2D>& position);

    // The number of nearby rows of an ordered list of that many candidates:
    // the first three when it holds four or more, else all of it.
    static std::size_t nearbyCount(std::size_t candidates);

    // Whether a lower-cased query matches the row: a plain substring test on
    // the lower-cased display name, else code, else airport name. An empty
    // query matches nothing; no pattern, no trimming.
    static bool matchesQuery(const std::optional<std::string>& displayName, const std::optional<std::string>& code,
                             const std::optional<std::string>& airportName, const std::string& lowerCasedQuery);

    // A row's three texts lower-cased once, for a list that is matched
    // against every keystroke: lower-casing is the expensive part of a match.
    struct SearchKeys {
        std::optional<std::string> displayName, code, airportName;
    };
    static SearchKeys searchKeys(const std::optional<std::string>& displayName, const std::optional<std::string>& code,
                                 const std::optional<std::string>& airportName);
    // matchesQuery on texts lower-cased beforehand.
    static bool matchesKeys(const SearchKeys& keys, const std::string& lowerCasedQuery);

    // A display name split at its first "-" only: the part before it and the
    // whole remainder (nullopt when there is no "-").
    static std::pair<std::string, std::optional<std::string>> splitAtFirstDash(const std::string& name);

    // Unicode lower-casing, as the text classes do it.
    static std::string lowerCased(const std::string& text);
};
