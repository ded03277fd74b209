// What a compiled trip summary holds, as text: one line per row data object
// and a section in short, for tests that compare sections as lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryEyeCandyCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "Foundation/NSString.h"

namespace trip_summary_tests {

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// ---- What a summary compiled, as text ----

// A traveller row: "Ada D" (dark) or "Brede L", "+Mia" for an infant, "*" on
// the section's first row.
inline std::string travellerShort(const ORBSummaryTravellerCellDO& row) {
    const std::string name = textOf(row.travellerFullNameAndTitle());  // "Nordvik, Ada Ms"
    const auto comma = name.find(", ");
    const auto blank = name.find(' ', comma + 2);
    std::string text = name.substr(comma + 2, blank - comma - 2) + (row.dark() ? " D" : " L");
    if (row.first()) text += "*";
    if (row.hasInfant()) {
        const std::string infant = textOf(row.infantFullName());
        const auto at = infant.find(", ") + 2;
        text += "+" + infant.substr(at, infant.find(' ', at) - at);
    }
    return text;
}

// One row of a section as text.
inline std::string rowText(const id& row) {
    if (as<ORBSummaryEyeCandyCellDO>(row)) return "~";
    if (auto fare = as<ORBSummaryFareTypeCellDO>(row)) return "fare " + textOf(fare->fareType());
    if (auto airport = as<ORBSummaryAirportCellDO>(row)) {
        const char* kinds[] = {"dep", "via", "arr"};
        return std::string(airport->flightStatus() < 3 ? kinds[airport->flightStatus()] : "?") + " " +
               textOf(airport->cityAndAirportDisplayName()) + " " + textOf(airport->temporalDescription());
    }
    if (auto gate = as<ORBSummaryGateCellDO>(row))
        return textOf(gate->flightNr()) + " gate " + textOf(gate->gate()) + " terminal " + textOf(gate->terminal()) +
               " by " + textOf(gate->operatedBy());
    if (auto traveller = as<ORBSummaryTravellerCellDO>(row)) {
        std::string text = travellerShort(*traveller) + " seat " + textOf(traveller->seatNumberOnFlight()) + " bags " +
                           std::to_string(traveller->numberOfCheckedInLugageItems());
        for (const auto& product : traveller->nonAirProducts()) text += " [" + textOf(product) + "]";
        return text;
    }
    if (auto extras = as<ORBSummaryPurchaseAncillaryCellDO>(row)) {
        std::string text = "extras:";
        for (const auto& model : extras->buttons()) text += " " + textOf(model->text());
        return text;
    }
    return "?";
}

// A section in short: "WM601 Flex: Ada D*, Brede L | extras", "(empty)".
inline std::string sectionShape(const std::vector<id>& rows) {
    if (rows.empty()) return "(empty)";
    std::string code, fare, travellers, extras;
    for (const auto& row : rows) {
        if (auto gate = as<ORBSummaryGateCellDO>(row)) code = textOf(gate->flightNr());
        if (auto f = as<ORBSummaryFareTypeCellDO>(row)) fare = textOf(f->fareType());
        if (auto t = as<ORBSummaryTravellerCellDO>(row))
            travellers += (travellers.empty() ? "" : ", ") + travellerShort(*t);
        if (as<ORBSummaryPurchaseAncillaryCellDO>(row)) extras = " | extras";
    }
    return code + " " + fare + ":" + (travellers.empty() ? "" : " " + travellers) + extras;
}

}  // namespace trip_summary_tests
