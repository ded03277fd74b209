// The trip summary's tests: bookings written as the server answers them and
// stored as the app stores them (an in-memory store), summaries of them with
// their rows compiled, and what a summary compiled as text.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Controllers/TripSummary/ORBSummaryAirportCellDO.h"
#include "Controllers/TripSummary/ORBSummaryEyeCandyCellDO.h"
#include "Controllers/TripSummary/ORBSummaryFareTypeCellDO.h"
#include "Controllers/TripSummary/ORBSummaryGateCellDO.h"
#include "Controllers/TripSummary/ORBSummaryPurchaseAncillaryCellDO.h"
#include "Controllers/TripSummary/ORBSummaryTravellerCellDO.h"
#include "Controllers/TripSummary/ORBTripSummaryViewController.h"
#include "Controllers/TripSummary/ORBTripSummaryViewControllerDelegate.h"
#include "CoreData/CoreData.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/PurchaseAncillaryButtonMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Misc/WayminderAppClasses.h"
#include "SummaryRowText.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace trip_summary_tests {

inline std::string textOf(const std::shared_ptr<UILabel>& label) {
    return label ? textOf(label->text()) : "(no label)";
}

// ---- Bookings as the server answers them ----

// A flight of leg `leg` on 1 May 2026 (day 1) or later, two hours long, in the
// airports' own clocks; `extra` adds members ("\"OriginGate\": \"B12\"").
inline std::string flight(int leg, const char* code, const char* from, const char* to, int day, int hour,
                          const std::string& extra = "") {
    char departure[32], arrival[32];
    std::snprintf(departure, sizeof departure, "2026-05-%02dT%02d0000", day, hour);
    std::snprintf(arrival, sizeof arrival, "2026-05-%02dT%02d0000", day, hour + 2);
    return "{\"LegRef\": " + std::to_string(leg) + ", \"FlightCode\": \"" + code + "\", \"Origin\": \"" + from +
           "\", \"Destination\": \"" + to + "\", \"DepartureLocalDateTime\": \"" + departure +
           "\", \"ArrivalLocalDateTime\": \"" + arrival + "\"" + (extra.empty() ? "" : ", " + extra) + "}";
}

// A route of the flights given (as JSON objects); it departs with the first of `departure`.
inline std::string route(int ref, int day, int hour, const std::vector<std::string>& flights) {
    char departure[32];
    std::snprintf(departure, sizeof departure, "2026-05-%02dT%02d0000", day, hour);
    std::string list;
    for (const auto& f : flights) list += (list.empty() ? "" : ", ") + f;
    return "{\"RouteRef\": " + std::to_string(ref) + ", \"DepartureLocalDateTime\": \"" + departure +
           "\", \"FlightList\": [" + list + "]}";
}

// A segment of a traveller on a leg, with the fare "Flex" unless `extra` says otherwise.
inline std::string segment(int leg, int pax, const std::string& extra = "") {
    return "{\"LegRef\": " + std::to_string(leg) + ", \"PaxRef\": " + std::to_string(pax) +
           ", \"TicketNumber\": \"07421" + std::to_string(leg) + std::to_string(pax) + "\"" +
           (extra.find("FareTypeDisplay") == std::string::npos ? ", \"FareTypeDisplay\": \"Flex\"" : "") +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// An extras button, purchase-enabled unless `extra` says otherwise.
// Its start address is the portal's page named after the text, blanks as "-".
inline std::string button(const char* text, const std::string& extra = "") {
    std::string page = text;
    for (char& c : page)
        if (c == ' ') c = '-';
    auto unless = [&extra](const char* key, const std::string& member) {
        return extra.find(key) == std::string::npos ? ", " + member : std::string();
    };
    return std::string("{\"Text\": \"") + text + "\", \"GaCode\": \"extra-" + text +
           "\", \"WebviewSuccessSignal\": \"/done\", \"WebviewFailSignal\": \"/failed\"" +
           unless("\"Price\"", "\"Price\": \"NOK 350\"") +
           unless("\"StartUrl\"", "\"StartUrl\": \"https://portal.example/extras/" + page + "\"") +
           unless("\"PurchaseEnabled\"", "\"PurchaseEnabled\": true") + (extra.empty() ? "" : ", " + extra) + "}";
}

inline std::string slice(const std::vector<std::string>& segments, const std::vector<std::string>& buttons = {}) {
    std::string s, b;
    for (const auto& item : segments) s += (s.empty() ? "" : ", ") + item;
    for (const auto& item : buttons) b += (b.empty() ? "" : ", ") + item;
    return "{\"SegmentList\": [" + s + "], \"ButtonList\": [" + b + "]}";
}

// Travellers in the booking's order: Ada (1, owner), Brede (2), Sigrid (3), an
// infant Mia (4); `extra` adds members per traveller.
inline std::string traveller(int pax, const char* first, int gender, const std::string& extra = "") {
    return "{\"PaxRef\": " + std::to_string(pax) + ", \"FirstName\": \"" + first +
           "\", \"LastName\": \"Nordvik\", \"Gender\": " + std::to_string(gender) + ", \"PaxType\": 1" +
           (extra.empty() ? "" : ", " + extra) + "}";
}
inline const std::string kAda = traveller(1, "Ada", 1, "\"IsBookingOwner\": true");
inline const std::string kBrede = traveller(2, "Brede", 2);
inline const std::string kSigrid = traveller(3, "Sigrid", 1);
inline const std::string kMia = "{\"PaxRef\": 4, \"FirstName\": \"Mia\", \"LastName\": \"Nordvik\", \"PaxType\": 3}";

struct Trip {
    std::vector<std::string> routes;
    std::vector<std::string> slices;
    std::vector<std::string> travellers;
    // "NonAirTransactionList" items: ticket number, product, count.
    std::vector<std::tuple<std::string, std::string, int>> bought{};
};

inline std::string bookingJSON(const Trip& trip) {
    auto join = [](const std::vector<std::string>& items) {
        std::string joined;
        for (const auto& item : items) joined += (joined.empty() ? "" : ", ") + item;
        return joined;
    };
    std::string items;
    for (const auto& [ticket, product, count] : trip.bought)
        items += std::string(items.empty() ? "" : ", ") + "{\"ProductCount\": " + std::to_string(count) +
                 ", \"FlightInformation\": {\"TicketNumber\": \"" + ticket + "\"}, \"NonAirProduct\": {\"Name\": \"" +
                 product + "\"}}";
    return "{\"Reference\": \"WMTS01\", \"RouteList\": [" + join(trip.routes) + "], \"SliceList\": [" +
           join(trip.slices) + "], \"TravellerList\": [" + join(trip.travellers) +
           "], \"NonAirTransactionList\": [{\"OrderItemList\": [" + items + "]}]}";
}

class RebuildRecorder : public ORBTripSummaryViewControllerDelegate {
public:
    void tripSummaryViewNeedsRebuildUI(const std::shared_ptr<ORBTripSummaryViewController>& summary) override {
        asked.push_back(summary);
    }
    std::vector<std::shared_ptr<ORBTripSummaryViewController>> asked;
};

class TripSummaryScreen : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        context_ = CDK_defaultContext();
        ASSERT_TRUE(context_);
        for (const auto& [code, name] : {std::pair{"OSL", "Oslo-Gardermoen"}, std::pair{"BGO", "Bergen-Flesland"},
                                         std::pair{"LHR", "London-Heathrow"}}) {
            auto airport = DestinationMO::createInContext(context_);
            airport->setIataAirportCode(NSStr(code));
            airport->setDisplayName(NSStr(name));
        }
        ASSERT_TRUE(CDK_save(context_));
    }
    void TearDown() override {
        drainMainRunLoop();
        context_ = nullptr;
        CoreDataKitHelpers::cleanUp();
        TemporaryHomeTest::TearDown();
    }

    std::shared_ptr<BookingMO> store(const Trip& trip) {
        auto answer = as<NSDictionary>(objectFromJSONString(*NSStr(bookingJSON(trip))));
        EXPECT_TRUE(answer) << bookingJSON(trip);
        auto booking = as<BookingMO>(managedObjectFromJSON(answer, nullptr, BookingMO::entityDescription(), context_));
        EXPECT_TRUE(CDK_save(context_));
        return booking;
    }
    // A summary of the stored trip with its view loaded (the rows compiled).
    std::shared_ptr<ORBTripSummaryViewController> summaryOf(const Trip& trip) {
        auto summary = ORBTripSummaryViewController::initWithBooking(store(trip));
        (void)summary->view();
        return summary;
    }
    static std::vector<std::string> shapes(const ORBTripSummaryViewController& summary) {
        std::vector<std::string> all;
        for (const auto& rows : summary.sections()) all.push_back(sectionShape(rows));
        return all;
    }
    static std::vector<std::string> rowsOf(const ORBTripSummaryViewController& summary, std::size_t section) {
        std::vector<std::string> texts;
        if (section < summary.sections().size())
            for (const auto& row : summary.sections()[section]) texts.push_back(rowText(row));
        return texts;
    }
    static std::shared_ptr<UITableViewCell> cellAt(ORBTripSummaryViewController& summary, std::size_t section,
                                                   std::size_t row) {
        return summary.tableViewCellForRowAtIndexPath(*summary.tableView(), NSIndexPath::indexPathForRow(row, section));
    }

    // Outbound OSL-LHR (WM601, 1 May 10:00, gate B12, terminal 2) and the
    // return LHR-OSL (WM602, 5 May 18:00, no gate or terminal), the return
    // listed first; Ada and Brede on both, Ada with two bags, seat 12A and a
    // bag bought on her outbound ticket; one extras button.
    static Trip returnTrip() {
        return {.routes = {route(2, 5, 18, {flight(2, "WM602", "LHR", "OSL", 5, 18, "\"OriginGate\": \"\"")}),
                           route(1, 1, 10,
                                 {flight(1, "WM601", "OSL", "LHR", 1, 10,
                                         "\"OriginGate\": \"B12\", \"OriginTerminal\": \"2\", "
                                         "\"OperatedByDisplayText\": \"Operated by Fjordfly\"")})},
                .slices = {slice({segment(1, 1, "\"LuggageCount\": 2, \"SeatNumber\": \"12A\""), segment(1, 2)},
                                 {button("Extra baggage")}),
                           slice({segment(2, 1, "\"LuggageCount\": 2, \"SeatNumber\": \"12A\""), segment(2, 2)})},
                .travellers = {kAda, kBrede},
                .bought = {{"0742111", "Bag", 1}}};
    }

    std::shared_ptr<NSManagedObjectContext> context_;
};

}  // namespace trip_summary_tests
