// The choose-flight box of a stored booking of 30 flights with 4 travellers
// each, all fully flexible and open (an in-memory store filled from a
// generated booking, no network), on the test driver's manual clock. Each
// figure runs next to its reference:
//   ChangeOfFlight/ChooseFlightBox  showFlightsWithBooking: with the front
//                                   page's host on screen, the rules applied
//                                   to the booking's 120 segments (each
//                                   segment's look-up of the others on its
//                                   flight is a fetch of its own), the box
//                                   sized and its 30 sections laid out, up to
//                                   the first composed frame;
//   ChangeOfFlight/PlainRules       the reference: the booking's segments
//                                   fetched once with one predicate, the same
//                                   five tests applied in a plain loop over
//                                   their values (the legs with somebody not
//                                   open found in one pass), then a plain
//                                   table of the same sections, heights and
//                                   labels composed the same way.
// Goal: the box within 3.0 times the reference. The counter "lookUpSeconds" of
// the box's figure is the time of the rules' per-segment look-up of the other
// segments on the flight for the whole booking, timed apart once in the same
// run: its share of the box's time is that figure over the box's.
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchTemporaryHome.h"
#include "Controllers/ORBChangeFlightRules.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Modals/ORBChooseFlightToChangeModal.h"
#include "Modals/ORBModalController.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace {

// 2026-12-15 09:41:00 UTC.
constexpr std::time_t kNow = 1797327660;
constexpr int kFlights = 30;
constexpr int kTravellers = 4;

// Thirty OSL-BGO flights, one a day from tomorrow, four fully flexible
// travellers on each, all open for check-in.
std::string thirtyFlights() {
    std::string routes, segments, travellers;
    for (int leg = 1; leg <= kFlights; ++leg) {
        const std::string n = std::to_string(leg);
        std::tm day{};
        const std::time_t departure = kNow + std::time_t(leg) * 86400;
        gmtime_r(&departure, &day);
        char date[16];
        std::strftime(date, sizeof date, "%Y-%m-%d", &day);
        if (leg > 1) routes += ",";
        routes += R"({"RouteId": "WMBC30-)" + n + R"(", "RouteRef": )" + n +
                  R"(, "Origin": "OSL", "Destination": "BGO", "DepartureLocalDateTime": ")" + date +
                  R"(T124100", "ArrivalLocalDateTime": ")" + date + R"(T133100", "FlightList": [{"FlightCode": "WM2)" +
                  n + R"(", "LegRef": )" + n +
                  R"(, "Origin": "OSL", "Destination": "BGO", "DepartureLocalDateTime": ")" + date +
                  R"(T124100", "ArrivalLocalDateTime": ")" + date + R"(T133100"}]})";
        for (int pax = 1; pax <= kTravellers; ++pax) {
            if (!segments.empty()) segments += ",";
            segments += R"({"LegRef": )" + n + R"(, "PaxRef": )" + std::to_string(pax) +
                        R"(, "FareType": "FLEX", "CheckinInfo": {"CheckinStatus": 2}})";
        }
    }
    for (int pax = 1; pax <= kTravellers; ++pax) {
        if (pax > 1) travellers += ",";
        travellers += R"({"PaxRef": )" + std::to_string(pax) + R"(, "PaxType": 1, "FirstName": "Traveller)" +
                      std::to_string(pax) + R"(", "LastName": "Nordvik"})";
    }
    return R"({"Reference": "WMBC30", "ChangeFlightEnabled": true, "IsTraveled": false, "RouteList": [)" + routes +
           R"(], "SliceList": [{"ButtonList": [], "SegmentList": [)" + segments + R"(]}], "TravellerList": [)" +
           travellers + "]}";
}

std::shared_ptr<BookingMO> storedBooking() {
    static std::shared_ptr<BookingMO> booking = [] {
        bench::useTemporaryHome("wayminder-change-of-flight-bench");
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto context = CDK_defaultContext();
        auto tree = as<NSDictionary>(objectFromJSONString(*NSStr(thirtyFlights())));
        auto made = as<BookingMO>(managedObjectFromJSON(tree, nullptr, BookingMO::entityDescription(), context));
        if (!made || !CDK_save(context)) std::abort();
        return made;
    }();
    return booking;
}

void removeBoxes() {
    auto list = ORBModalController::references();
    std::vector<std::shared_ptr<ORBModalController>> shown;
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto modal = as<ORBModalController>(list->objectAtIndex(i))) shown.push_back(modal);
    for (const auto& modal : shown) modal->remove();
}

// The reference's rules: the booking's segments fetched once, then the five
// tests over their values.
std::vector<std::shared_ptr<SegmentMO>> plainChangeableSegments(const std::shared_ptr<BookingMO>& booking) {
    auto fetched = SegmentMO::findAllWithPredicate(
        NSPredicate::predicateWithFormat("slice.booking.reference == %@", booking->reference()), CDK_defaultContext());
    struct Values {
        std::shared_ptr<SegmentMO> segment;
        int leg;
        bool flexible, open;
    };
    std::vector<Values> values;
    std::set<int> legsWithSomebodyNotOpen;
    for (const auto& segment : objectsOfArray<SegmentMO>(fetched)) {
        const bool open = segment->isOpenForCheckin();
        const int leg = segment->legRefValue();
        if (!open) legsWithSomebodyNotOpen.insert(leg);
        values.push_back({segment, leg, ORBChangeFlightRules::isFlexibleFare(segment->fareType()), open});
    }
    std::map<int, std::shared_ptr<FlightMO>> flights;
    for (const auto& route : objectsOfSet<RouteMO>(booking->routeList()))
        for (const auto& flight : objectsOfSet<FlightMO>(route->flightList())) flights[flight->legRefValue()] = flight;
    std::multimap<double, std::shared_ptr<SegmentMO>> kept;
    std::set<int> listed;
    for (const auto& value : values) {
        if (!value.flexible || !value.open || legsWithSomebodyNotOpen.count(value.leg)) continue;
        const auto flight = flights.find(value.leg);
        if (flight == flights.end()) continue;
        if (!(flight->second->timeUntilDepartureInSeconds() > ORBChangeFlightRules::kLeastSecondsBeforeDeparture))
            continue;
        auto route = flight->second->route();
        if (!route || !route->flightList() || route->flightList()->count() != 1) continue;
        if (!listed.insert(value.leg).second) continue;
        kept.emplace(flight->second->departureLocalDateTime()->timeIntervalSince1970(), value.segment);
    }
    std::vector<std::shared_ptr<SegmentMO>> sorted;
    for (auto& [departure, segment] : kept) sorted.push_back(segment);
    return sorted;
}

// The reference's table: a section per entry, a 21-point header label and a
// 44-point row of two labels, as the box draws them.
class PlainChoiceTable : public UITableViewController {
public:
    std::vector<std::shared_ptr<SegmentMO>> entries;
    std::size_t numberOfSectionsInTableView(UITableView&) override { return entries.size(); }
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return 1; }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>&) override {
        return 44;
    }
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, std::size_t) override { return 21; }
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, std::size_t section) override {
        auto header = UIView::make<UIView>(CGRectMake(0, 0, 280, 21));
        auto label = UIView::make<UILabel>(CGRectMake(10, 0, 260, 21));
        label->setFont(UIFont::systemFontOfSize(12));
        label->setText(NSString::stringWithFormat("%i December 2026 kl 12:41 - On time", int(section) + 16));
        header->addSubview(label);
        return header;
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>&) override {
        auto identifier = NSStr("row");
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, identifier);
            for (const CGRect frame : {CGRectMake(12, 4, 250, 18), CGRectMake(28, 22, 234, 18)}) {
                auto label = UIView::make<UILabel>(frame);
                label->setFont(UIFont::boldSystemFontOfSize(12));
                cell->contentView()->addSubview(label);
            }
        }
        const auto& labels = cell->contentView()->subviews();
        as<UILabel>(labels[0])->setText(NSStr("12:41 Oslo (OSL)"));
        as<UILabel>(labels[1])->setText(NSStr("13:31 Bergen (BGO)"));
        return cell;
    }
};

void ChooseFlightBox(benchmark::State& state) {
    auto app = bench::launchFrontPageHost(kNow);
    auto booking = storedBooking();
    app->advance(0.5);
    std::size_t entries = 0;
    for (auto _ : state) {
        auto box = ORBChooseFlightToChangeModal::showFlightsWithBooking(booking);
        app->advance(0);  // the tick of this pass: commit, layout and drawing
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        entries = box ? box->segments().size() : 0;
        box = nullptr;
        removeBoxes();
        app->advance(1);
        state.ResumeTiming();
    }
    if (entries != kFlights) state.SkipWithError("the box does not list every flight");
    state.counters["entries"] = static_cast<double>(entries);
    // The rules' share: the look-ups of the other segments on each flight, timed apart.
    const auto start = std::chrono::steady_clock::now();
    int lookUps = 0;
    for (const auto& segment : booking->compileSegmentList())
        lookUps += segment->hasSegmentsOnSameFlightBeenCheckedIn();
    const double lookUpSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(lookUps);
    state.counters["lookUpSeconds"] = lookUpSeconds;
}

void PlainRules(benchmark::State& state) {
    auto app = bench::launchFrontPageHost(kNow);
    auto booking = storedBooking();
    app->advance(0.5);
    std::size_t entries = 0;
    for (auto _ : state) {
        auto table = UITableViewController::makeWithStyle<PlainChoiceTable>(UITableViewStylePlain);
        table->entries = plainChangeableSegments(booking);
        table->view()->setFrame(CGRectMake(20, 10, 280, 548));
        app->window()->addSubview(table->view());
        app->advance(0);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.PauseTiming();
        entries = table->entries.size();
        table->view()->removeFromSuperview();
        table = nullptr;
        app->advance(1);
        state.ResumeTiming();
    }
    if (entries != kFlights) state.SkipWithError("the reference does not keep every flight");
    state.counters["entries"] = static_cast<double>(entries);
}

}  // namespace

BENCHMARK(ChooseFlightBox)->Name("ChangeOfFlight/ChooseFlightBox")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRules)->Name("ChangeOfFlight/PlainRules")->Unit(benchmark::kMicrosecond);
