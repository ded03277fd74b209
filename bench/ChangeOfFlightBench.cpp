// The change of flight's three screens, with the demo apps API in this process
// at a fixed reference instant, the change profile logged in through the user
// manager, its bookings and the airports fetched as the app does (an
// in-memory store), on the test driver's manual clock. Each figure runs next
// to its reference:
//   ChangeOfFlight/ChooseFlightBox  showFlightsWithBooking: for a stored
//                                   booking of 30 flights with 4 fully
//                                   flexible travellers each, open for
//                                   check-in, with the front page's host on
//                                   screen: the rules applied to the
//                                   booking's 120 segments (the look-up of
//                                   the others on a flight is a fetch of its
//                                   own, made until a segment of the leg
//                                   passes: once a leg here), the box sized
//                                   and its 30 sections laid out, up to the
//                                   first composed frame;
//   ChangeOfFlight/PlainRules       the reference: the booking's segments
//                                   fetched once with one predicate, the same
//                                   five tests applied in a plain loop over
//                                   their values (the legs with somebody not
//                                   open found in one pass), then a plain
//                                   table of the same sections, heights and
//                                   labels composed the same way.
//   ChangeOfFlight/Window           the change-flight screen of WMCH21's
//                                   OSL-BGO flight pushed (not animated) onto
//                                   the side-menu container, from its view's
//                                   load (viewDidLoad: the availability search
//                                   of the flight's day) through the answer of
//                                   a day of 8 direct routes (the original the
//                                   fifth), the window of four panels, the
//                                   control and the animated scroll to the
//                                   original (run to its end on the manual
//                                   clock), to one composed frame;
//   ChangeOfFlight/BareAvailability the reference: an empty screen pushed the
//                                   same way, the travel manager's
//                                   availabilityDay with the same form and
//                                   answer round trip to its callback, and one
//                                   composed frame.
//   ChangeOfFlight/ListScroll       the list of a day's departures with 80
//                                   routes, a third of them connections (a
//                                   via line each), scrolled from the top to
//                                   the end, 8 points a display tick; each
//                                   tick lays out, tiles, fills the cells that
//                                   come into view and composes the frame;
//   ChangeOfFlight/PlainListScroll  the reference: a plain UITableView in the
//                                   same container, cells made in code with
//                                   the same labels and icons at the same
//                                   frames (two cell kinds, with and without
//                                   the via line), texts computed once,
//                                   scrolled the same way.
// Goals: the box within 3.0 times its reference, the window and the list's
// scroll within 1.5 times theirs. The counter "lookUpSeconds" of the box's
// figure is the time of the look-up of the other segments on the flight for
// every one of the booking's 120 segments, timed apart once in the same run
// (the box makes a quarter of them). The counters "1loadSeconds" to
// "4composeSeconds" of the window and its reference are the wall time of a
// pass's stages. The scripted
// availability answers carry every field the apps API gives a route and a
// flight except the airports' own records ("OriginData", "DestinationData"),
// which the app does not read.
// The app's log lines go to a null sink inside the timed loops
// (BenchQuietConsole.h), the set-up's to standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchQuietConsole.h"
#include "BenchTemporaryHome.h"
#include "Controllers/ORBAvailableFlightsViewController.h"
#include "Controllers/ORBChangeFlightRules.h"
#include "Controllers/ORBChangeFlightViewController.h"
#include "Controllers/SMMenuController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/CheckInInfoMO.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ManagedObjects/NSSet+OrderProperty.h"
#include "DataObjects/ManagedObjects/RouteMO.h"
#include "DataObjects/ManagedObjects/SegmentMO.h"
#include "DataObjects/NSManagedObject+json.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "Helpers/ORBImages.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/Loader.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/SKSegmentedControl.h"
#include "Modals/ORBChooseFlightToChangeModal.h"
#include "Modals/ORBModalController.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace {

using front_page_tests::FrontPageAppDelegate;

// 2026-12-15 09:41:00 UTC: the app's clock and the demo's reference instant.
constexpr std::time_t kNow = front_page_tests::kNow;
constexpr const char* kChangeProfile = "changes@wayminder.test";
constexpr const char* kChangePassword = "Fjord-Change-31";
// Real seconds a log-in, a fetch or an answer may take.
constexpr double kMostWaiting = 30;
constexpr const char* kAvailabilityEndpoint = "V1/Travel/AvailabilityDay";

// The choose-flight box's booking: 30 flights of 4 travellers.
constexpr int kFlights = 30;
constexpr int kTravellers = 4;

// WMCH21's OSL-BGO flight, tomorrow 12:41 (two travellers), and its day.
constexpr const char* kWindowBooking = "WMCH21";
constexpr int kWindowLeg = 1;
constexpr const char* kChangeDay = "2026-12-16";
constexpr int kOriginalDeparture = 12 * 60 + 41;
// The window's day: 8 direct routes, the original the fifth; the window
// starts one before it, so it is the second panel.
constexpr std::size_t kWindowRoutes = 8;
constexpr std::size_t kOriginalPanel = 1;
// The animated scroll to the original panel (0.3 s) and a tick to spare.
constexpr double kScrollSettle = 0.3 + 2.0 / 60;

// The list's day: 80 routes, every third a connection through Trondheim.
constexpr std::size_t kListRoutes = 80;
constexpr double kTick = 1.0 / 60;
constexpr CGFloat kScrollStep = 8;

// The loop of every figure: `pass` timed (it ends with what it measures, a
// composed frame), then `reset` untimed; the app's log lines go to a null
// sink meanwhile.
template <class Pass, class Reset>
void timedPasses(benchmark::State& state, Pass&& pass, Reset&& reset) {
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        pass();
        state.PauseTiming();
        reset();
        state.ResumeTiming();
    }
}

// The tick of this moment (commit, layout and drawing) and the screen's frame composed.
void composeFrame(UITestApp& app) {
    app.advance(0);
    benchmark::DoNotOptimize(UIScreenComposeFrame());
}

// The wall time of a pass's stages, as counters of seconds a pass: lap()
// ends the stage of that name and starts the next.
class StageClock {
public:
    void start() { mark_ = std::chrono::steady_clock::now(); }
    void lap(const char* stage) {
        const auto now = std::chrono::steady_clock::now();
        seconds_[stage] += std::chrono::duration<double>(now - mark_).count();
        mark_ = now;
    }
    void report(benchmark::State& state) const {
        for (const auto& [stage, seconds] : seconds_)
            state.counters[stage] = benchmark::Counter(seconds, benchmark::Counter::kAvgIterations);
    }

private:
    std::chrono::steady_clock::time_point mark_;
    std::map<std::string, double> seconds_;
};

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

// The scripted availability answers.

struct DayLeg {
    std::string code, origin, destination;
    int departure;  // minutes after the day's midnight, local (Norway: every airport here at +01:00)
    int block;      // minutes
};
using DayRoute = std::vector<DayLeg>;

// "2026-12-16T124100" for a minute of the change day (later minutes run into the next days).
std::string localText(int minute) {
    std::tm day{};
    day.tm_year = 2026 - 1900;
    day.tm_mon = 11;
    day.tm_mday = 16;
    const std::time_t instant = timegm(&day) + std::time_t(minute) * 60;
    gmtime_r(&instant, &day);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%S", &day);
    return text;
}

std::string hoursAndMinutes(int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", (minutes / 60) % 24, minutes % 60);
    return text;
}

// The reference instant at the airports' clock.
std::string nowAtAirports() {
    std::tm at{};
    const std::time_t local = kNow + 3600;
    gmtime_r(&local, &at);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H%M%S", &at);
    return text;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string flightJSON(const DayLeg& leg) {
    const std::string departure = quoted(localText(leg.departure));
    const std::string arrival = quoted(localText(leg.departure + leg.block));
    const std::string now = quoted(nowAtAirports());
    return R"({"FlightCode": ")" + leg.code + R"(", "Origin": ")" + leg.origin + R"(", "Destination": ")" +
           leg.destination + R"(", "DepartureLocalDateTime": )" + departure + R"(, "ArrivalLocalDateTime": )" +
           arrival + R"(, "OriginGate": "B)" + std::to_string(leg.departure % 20 + 1) +
           R"(", "OriginTerminal": "", "DestinationGate": "", "DestinationTerminal": "",)"
           R"( "FlightStatusDeparture": "On time", "FlightStatusArrival": "On time", "HasDeparted": false,)"
           R"( "HasArrived": false, "IsActive": true, "IsCancelled": false, "IsDelayInfoSet": false,)"
           R"( "IsWifiAvailable": true, "NumberOfStops": 0, "StopOverList": [], "OperatingCarrierCode": "QF",)"
           R"( "OperatingCarrierName": "Quillfare", "OperatedByDisplayText": "Operated by Quillfare",)"
           R"( "AircraftRegNumber": "", "EstimatedDepartureDelay": 0, "EstimatedArrivalDelay": 0,)"
           R"( "EstimatedDepartureLocalDateTime": )" +
           departure + R"(, "EstimatedArrivalLocalDateTime": )" + arrival +
           R"(, "ActualDepartureLocalDateTime": "", "ActualDepartureDelay": 0, "ActualArrivalLocalDateTime": "",)"
           R"( "ActualArrivalDelay": 0, "CurrentLocalTimeAtOrigin": )" +
           now + R"(, "CurrentLocalTimeAtDestination": )" + now + R"(, "Duration": ")" + hoursAndMinutes(leg.block) +
           R"(", "CountryCode": "NO", "IsInternational": false})";
}

int routeMinutes(const DayRoute& route) {
    return route.back().departure + route.back().block - route.front().departure;
}

std::string routeJSON(const DayRoute& route, std::size_t number) {
    std::string flights;
    for (const auto& leg : route) flights += (flights.empty() ? "" : ", ") + flightJSON(leg);
    const std::string now = quoted(nowAtAirports());
    const std::string departure = localText(route.front().departure);
    return R"({"RouteId": "AV-)" + route.front().origin + route.back().destination + "-" + std::to_string(number) +
           R"(", "RouteRef": )" + std::to_string(number) + R"(, "RouteType": 1, "FlightList": [)" + flights +
           R"(], "Origin": ")" + route.front().origin + R"(", "Destination": ")" + route.back().destination +
           R"(", "DepartureLocalDateTime": ")" + departure + R"(", "ArrivalLocalDateTime": ")" +
           localText(route.back().departure + route.back().block) + R"(", "CurrentLocalTimeAtOrigin": )" + now +
           R"(, "CurrentLocalTimeAtDestination": )" + now + R"(, "FlightDate": ")" + departure.substr(0, 10) +
           R"(T000000", "Duration": ")" + hoursAndMinutes(routeMinutes(route)) + R"(", "IsCancelled": false,)" +
           R"( "IsTransit": )" + (route.size() > 1 ? "true" : "false") + R"(, "NotificationList": []})";
}

std::string availabilityAnswer(const std::vector<DayRoute>& routes) {
    std::string list;
    for (std::size_t k = 0; k < routes.size(); ++k) list += (k ? ", " : "") + routeJSON(routes[k], k + 1);
    return R"({"OutboundRoutes": [)" + list + "]}";
}

// The window's day: eight direct OSL-BGO departures, WM2101 at 12:41 the fifth.
const std::vector<DayRoute>& windowDay() {
    static const std::vector<DayRoute> routes = [] {
        std::vector<DayRoute> made;
        int code = 1101;
        for (int departure : {390, 485, 580, 670, kOriginalDeparture, 860, 965, 1125}) {
            const std::string name = departure == kOriginalDeparture ? "WM2101" : "WM" + std::to_string(code++);
            made.push_back({{name, "OSL", "BGO", departure, 50}});
        }
        return made;
    }();
    return routes;
}

// The list's day: 80 departures from 05:00, twelve minutes apart; every
// third a connection through Trondheim (55 minutes, 50 on the ground, 60).
const std::vector<DayRoute>& listDay() {
    static const std::vector<DayRoute> routes = [] {
        std::vector<DayRoute> made;
        for (std::size_t k = 0; k < kListRoutes; ++k) {
            const int departure = 5 * 60 + static_cast<int>(k) * 12;
            const std::string number = std::to_string(3000 + k);
            if (k % 3 == 2)
                made.push_back({{"WM4" + number.substr(1), "OSL", "TRD", departure, 55},
                                {"WM5" + number.substr(1), "TRD", "BGO", departure + 105, 60}});
            else
                made.push_back({{"WM3" + number.substr(1), "OSL", "BGO", departure, 50}});
        }
        return made;
    }();
    return routes;
}

// The process's backend, home, store, log-in, airports and bookings, and the
// box's generated booking, set up once with the driver of the first
// benchmark running. The generated booking goes in after the fetch, which
// would have deleted a booking the profile does not hold.
DemoBackend& changeBackend(UITestApp& app) {
    static DemoBackend* running = [&app] {
        bench::useTemporaryHome("wayminder-change-of-flight-bench");
        // The instant as an option: reset() goes back to the options' instant.
        DemoBackend::Options options;
        options.now = std::chrono::system_clock::from_time_t(kNow);
        auto* server = new DemoBackend(options);
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        if (!bench::logIn(app, kChangeProfile, kChangePassword, kMostWaiting)) std::abort();
        bool airports = false;
        (void)ORBConfigManager::getDestinationsWithCallBack(
            [&airports](bool, const std::shared_ptr<ORBBaseObject>&) { airports = true; });
        if (!app.waitFor([&airports] { return airports; }, kMostWaiting)) std::abort();
        if (!bench::fetchAllBookings(app, kMostWaiting)) std::abort();
        auto context = CDK_defaultContext();
        auto tree = as<NSDictionary>(objectFromJSONString(*NSStr(thirtyFlights())));
        if (!managedObjectFromJSON(tree, nullptr, BookingMO::entityDescription(), context) || !CDK_save(context))
            std::abort();
        if (!DestinationMO::findByIata(NSStr("TRD"), context)) std::abort();
        app.advance(0.1);
        return server;
    }();
    return *running;
}

// The front page's host with a side-menu container whose root is an empty
// screen: the flow's screens are pushed onto it as the front page pushes them.
struct ContainerHost {
    std::unique_ptr<UITestApp> app = bench::launchFrontPageHost(kNow);
    std::shared_ptr<FrontPageAppDelegate> delegate = app->delegateAs<FrontPageAppDelegate>();
    std::shared_ptr<SMMenuController> menu;
    DemoBackend& backend = changeBackend(*app);

    ContainerHost() {
        menu = SMMenuController::makeWithRootViewController(UIViewController::make<UIViewController>());
        delegate->setMenuController(menu);
        app->advance(0.5);
    }
    ~ContainerHost() {
        Loader::instance()->removeFromSuper();
        delegate->setMenuController(nullptr);
    }
    void push(const std::shared_ptr<UIViewController>& screen) {
        menu->pushViewController(screen, false);
        app->advance(0);
    }
    void popAll() {
        (void)menu->popToRootViewControllerAnimated(false);
        app->advance(1);
    }
    void scriptDay(const std::vector<DayRoute>& routes) {
        backend.script(kAvailabilityEndpoint, DemoAnswer::envelope(0, "", availabilityAnswer(routes)));
    }
};

std::shared_ptr<FlightMO> windowFlight(std::shared_ptr<BookingMO>* booking = nullptr) {
    auto found = BookingMO::findBookingWithPnr(NSStr(kWindowBooking));
    if (booking) *booking = found;
    return found ? found->findFlightWithLegRef(kWindowLeg) : nullptr;
}

// The front page's host for the box's figure, the process set up, and the box's booking.
std::unique_ptr<UITestApp> boxHost(std::shared_ptr<BookingMO>& booking) {
    auto app = bench::launchFrontPageHost(kNow);
    (void)changeBackend(*app);
    booking = BookingMO::findBookingWithPnr(NSStr("WMBC30"));
    app->advance(0.5);
    return app;
}

void removeBoxes() {
    auto list = ORBModalController::references();
    std::vector<std::shared_ptr<ORBModalController>> shown;
    for (std::size_t i = 0; list && i < list->count(); ++i)
        if (auto modal = as<ORBModalController>(list->objectAtIndex(i))) shown.push_back(modal);
    for (const auto& modal : shown) modal->remove();
}

// Figure 1.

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

// The box's figure and its reference: `show` puts up what is measured for
// the booking, in the timed pass that ends with the composed frame;
// `takeDown` removes it untimed and answers how many entries it held.
// Answers the booking.
template <class Show, class TakeDown>
std::shared_ptr<BookingMO> boxPasses(benchmark::State& state, Show&& show, TakeDown&& takeDown) {
    std::shared_ptr<BookingMO> booking;
    auto app = boxHost(booking);
    std::size_t entries = 0;
    timedPasses(
        state,
        [&] {
            show(*app, booking);
            composeFrame(*app);
        },
        [&] {
            entries = takeDown();
            app->advance(1);
        });
    if (entries != kFlights) state.SkipWithError("not every flight is listed");
    state.counters["entries"] = static_cast<double>(entries);
    return booking;
}

void ChooseFlightBox(benchmark::State& state) {
    std::shared_ptr<ORBChooseFlightToChangeModal> box;
    auto booking = boxPasses(
        state,
        [&](UITestApp&, const std::shared_ptr<BookingMO>& booking) {
            box = ORBChooseFlightToChangeModal::showFlightsWithBooking(booking);
        },
        [&] {
            const std::size_t entries = box ? box->segments().size() : 0;
            box = nullptr;
            removeBoxes();
            return entries;
        });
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
    std::shared_ptr<PlainChoiceTable> table;
    (void)boxPasses(
        state,
        [&](UITestApp& app, const std::shared_ptr<BookingMO>& booking) {
            table = UITableViewController::makeWithStyle<PlainChoiceTable>(UITableViewStylePlain);
            table->entries = plainChangeableSegments(booking);
            table->view()->setFrame(CGRectMake(20, 10, 280, 548));
            app.window()->addSubview(table->view());
        },
        [&] {
            const std::size_t entries = table->entries.size();
            table->view()->removeFromSuperview();
            table = nullptr;
            return entries;
        });
}

// Figure 2.

void Window(benchmark::State& state) {
    ContainerHost host;
    std::shared_ptr<BookingMO> booking;
    auto flight = windowFlight(&booking);
    if (!flight) return state.SkipWithError("WMCH21 has no flight of leg 1");
    std::shared_ptr<ORBChangeFlightViewController> screen;
    bool shown = true;
    StageClock stages;
    host.scriptDay(windowDay());
    timedPasses(
        state,
        [&] {
            stages.start();
            screen = UIViewController::make<ORBChangeFlightViewController>();
            screen->setBooking(booking);
            screen->setFlight(flight);
            host.push(screen);
            stages.lap("1loadSeconds");
            // The round trip, the answer stored, the window built in its callback.
            shown = host.app->waitFor([&] { return screen->segmentControl() != nullptr; }, kMostWaiting) && shown;
            stages.lap("2answerSeconds");
            host.app->advance(kScrollSettle);
            stages.lap("3settleSeconds");
            benchmark::DoNotOptimize(UIScreenComposeFrame());
            stages.lap("4composeSeconds");
        },
        [&] {
            const auto& panels = screen->quickAccessFlights();
            shown = shown && panels.size() == ORBChangeFlightRules::kWindowSize &&
                    panels[kOriginalPanel]->flightCode()->text() == "WM2101" &&
                    screen->segmentControl()->selectedSegmentIndex() == static_cast<int64_t>(kOriginalPanel) &&
                    screen->availableFlightsScrollView()->contentOffset().x ==
                        ORBChangeFlightViewController::kPanelWidth * static_cast<CGFloat>(kOriginalPanel);
            screen = nullptr;
            removeBoxes();
            host.popAll();
            host.scriptDay(windowDay());
        });
    host.backend.clearScripts();
    stages.report(state);
    if (!shown) state.SkipWithError("the window did not show the original in its second panel");
}

void BareAvailability(benchmark::State& state) {
    ContainerHost host;
    std::shared_ptr<BookingMO> booking;
    auto flight = windowFlight(&booking);
    if (!flight) return state.SkipWithError("WMCH21 has no flight of leg 1");
    const unsigned seats = ORBChangeFlightRules::numberOfSeats(booking, flight);
    bool answered = false, found = true;
    StageClock stages;
    host.scriptDay(windowDay());
    timedPasses(
        state,
        [&] {
            stages.start();
            host.push(UIViewController::make<UIViewController>());
            stages.lap("1loadSeconds");
            answered = false;
            (void)ORBTravelManager::availabilityDay(
                ORBChangeFlightRules::availabilityForm(flight, seats, flight->departureLocalDateTime()),
                [&](bool success, const std::shared_ptr<ORBBaseObject>&) {
                    found = found && success;
                    answered = true;
                });
            found = host.app->waitFor([&] { return answered; }, kMostWaiting) && found;
            stages.lap("2answerSeconds");
            composeFrame(*host.app);
            stages.lap("4composeSeconds");
        },
        [&] {
            host.popAll();
            host.scriptDay(windowDay());
        });
    host.backend.clearScripts();
    stages.report(state);
    if (!found) state.SkipWithError("the availability search failed");
}

// Figure 3.

// Scrolls the table from where it is to its end, a display tick at a time,
// each tick's frame composed; the ticks it took.
int scrollToEnd(UITestApp& app, UITableView& table) {
    const CGFloat end = std::max<CGFloat>(0, table.contentSize().height - table.bounds().size.height);
    int ticks = 0;
    for (CGFloat y = table.contentOffset().y; y < end;) {
        y = std::min(end, y + kScrollStep);
        table.setContentOffset(CGPointMake(0, y));
        app.advance(kTick);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        ++ticks;
    }
    return ticks;
}

void backToTop(UITestApp& app, UITableView& table) {
    table.setContentOffset(CGPointMake(0, 0));
    app.advance(kTick);
    (void)UIScreenComposeFrame();
}

// Every pass scrolls the table from the top to its end; back to the top untimed.
void scrollPasses(benchmark::State& state, ContainerHost& host, UITableView& table) {
    backToTop(*host.app, table);
    int ticks = 0;
    timedPasses(
        state, [&] { ticks = scrollToEnd(*host.app, table); }, [&] { backToTop(*host.app, table); });
    state.counters["ticks"] = ticks;
    state.counters["contentHeight"] = table.contentSize().height;
    host.popAll();
}

void ListScroll(benchmark::State& state) {
    ContainerHost host;
    std::shared_ptr<BookingMO> booking;
    auto flight = windowFlight(&booking);
    if (!flight) return state.SkipWithError("WMCH21 has no flight of leg 1");
    host.scriptDay(listDay());
    auto list = UIViewController::make<ORBAvailableFlightsViewController>();
    list->setOriginalFlight(flight);
    list->setNumberOfSeats(ORBChangeFlightRules::numberOfSeats(booking, flight));
    list->setPnr(booking->reference());
    host.push(list);
    if (!host.app->waitFor([&] { return list->alternativeDepartureRoutes().size() == kListRoutes; }, kMostWaiting))
        return state.SkipWithError("the list did not show the day's 80 routes");
    host.app->advance(1);
    scrollPasses(state, host, *list->resultTbl());
}

// The list's background, #DCE3EA.
std::shared_ptr<UIColor> listBackground() { return UIColor::colorWithRed(0xDC / 255.0, 0xE3 / 255.0, 0xEA / 255.0, 1); }

// The reference's rows: the texts the list shows, computed once.
struct PlainRow {
    std::shared_ptr<NSString> fromTime, toTime, flightNr, duration, from, destination, via;
};

// A label as the list's cell file makes them.
std::shared_ptr<UILabel> plainCellLabel(CGRect frame, bool bold, CGFloat size, const char* colour) {
    auto label = UIView::make<UILabel>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::fontWithName(bold ? "HelveticaNeueLTStd-Bd" : "HelveticaNeueLTStd-Roman", size));
    const bool dark = std::string(colour) == "#1F2A36";
    label->setTextColor(dark ? UIColor::colorWithRed(0x1F / 255.0, 0x2A / 255.0, 0x36 / 255.0, 1)
                             : UIColor::colorWithRed(0x52 / 255.0, 0x52 / 255.0, 0x52 / 255.0, 1));
    label->setShadowColor(UIColor::whiteColor());
    label->setShadowOffset(CGSizeMake(0, 1));
    return label;
}

// The list's day as a plain table: the same header and footer heights, rows
// of 35 points and 51 with a via line, the cell file's labels and icons at
// the same frames, made in code and reused by kind.
class PlainDayList : public UITableViewController {
public:
    std::vector<PlainRow> rows;
    std::shared_ptr<UIView> header, footer;

    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return rows.size(); }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>& path) override {
        return rows[path->row()].via ? 51 : 35;
    }
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, std::size_t) override { return 70; }
    std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView&, std::size_t) override { return 10; }
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, std::size_t) override { return header; }
    std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, std::size_t) override { return footer; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>& path) override {
        const PlainRow& row = rows[path->row()];
        const CGFloat shift = row.via ? 16 : 0;
        auto identifier = NSStr(row.via ? "via" : "direct");
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        if (!cell) {
            cell = UITableViewCell::make<UITableViewCell>(UITableViewCellStyle::Default, identifier);
            cell->setBackgroundColor(UIColor::clearColor());
            auto content = cell->contentView();
            content->addSubview(plainCellLabel(CGRectMake(14, 1, 50, 19), true, 13, "#1F2A36"));
            content->addSubview(plainCellLabel(CGRectMake(68, 1, 54, 19), false, 12, "#525252"));
            content->addSubview(plainCellLabel(CGRectMake(126, 1, 175, 19), false, 13, "#1F2A36"));
            content->addSubview(plainCellLabel(CGRectMake(14, shift + 16, 50, 19), true, 13, "#1F2A36"));
            content->addSubview(plainCellLabel(CGRectMake(84, shift + 16, 40, 19), false, 12, "#525252"));
            content->addSubview(plainCellLabel(CGRectMake(126, shift + 16, 175, 19), false, 13, "#1F2A36"));
            auto arrow = UIView::make<UIImageView>(CGRectMake(4, shift + 20, 10, 10));
            arrow->setImage(ORBImageNamed("icon_arrival_choosechangeflight.png"));
            content->addSubview(arrow);
            auto clock = UIView::make<UIImageView>(CGRectMake(68, shift + 19, 12, 12));
            clock->setImage(ORBImageNamed("icon_duration_changeflight.png"));
            content->addSubview(clock);
            if (row.via) {
                auto via = plainCellLabel(CGRectMake(75, 20, 44, 19), false, 13, "#525252");
                via->setTextColor(UIColor::colorWithWhite(0.6, 1));
                via->setTextAlignment(NSTextAlignmentRight);
                via->setText(NSLocalizedString("F_40B_VIA", ""));
                content->addSubview(via);
                auto stop = plainCellLabel(CGRectMake(126, 20, 175, 19), false, 13, "#525252");
                stop->setTextColor(UIColor::colorWithWhite(0.6, 1));
                content->addSubview(stop);
            }
        }
        const auto& views = cell->contentView()->subviews();
        const std::shared_ptr<NSString> texts[] = {row.fromTime, row.flightNr, row.from,
                                                   row.toTime,   row.duration, row.destination};
        for (std::size_t k = 0; k < 6; ++k) as<UILabel>(views[k])->setText(texts[k]);
        if (row.via) as<UILabel>(views[9])->setText(row.via);
        return cell;
    }
};

void PlainListScroll(benchmark::State& state) {
    ContainerHost host;
    auto airport = [](const char* code) { return ORBChangeFlightRules::airportText(NSStr(code)); };
    auto trondheim = DestinationMO::findByIata(NSStr("TRD"), CDK_defaultContext());
    auto list = UITableViewController::makeWithStyle<PlainDayList>(UITableViewStylePlain);
    for (const auto& route : listDay()) {
        const DayLeg &first = route.front(), &last = route.back();
        list->rows.push_back({NSStr(hoursAndMinutes(first.departure)),
                              NSStr(hoursAndMinutes(last.departure + last.block)), NSStr(first.code),
                              NSStr(hoursAndMinutes(routeMinutes(route))), airport("OSL"), airport("BGO"),
                              route.size() > 1 ? trondheim->displayName() : nullptr});
    }
    list->header = UIView::make<UIView>(CGRectMake(0, 0, 320, 70));
    list->header->setBackgroundColor(listBackground());
    auto day = plainCellLabel(CGRectMake(42, 0, 236, 44), true, 14, "#1F2A36");
    day->setText(NSStr("Tomorrow"));
    list->header->addSubview(day);
    list->footer = UIView::make<UIView>(CGRectMake(0, 0, 320, 10));
    host.push(list);
    list->navigationItem()->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    list->view()->setBackgroundColor(listBackground());
    host.app->advance(1);
    scrollPasses(state, host, *list->tableView());
}

}  // namespace

BENCHMARK(ChooseFlightBox)->Name("ChangeOfFlight/ChooseFlightBox")->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainRules)->Name("ChangeOfFlight/PlainRules")->Unit(benchmark::kMicrosecond);
BENCHMARK(Window)->Name("ChangeOfFlight/Window")->Unit(benchmark::kMicrosecond);
BENCHMARK(BareAvailability)->Name("ChangeOfFlight/BareAvailability")->Unit(benchmark::kMicrosecond);
BENCHMARK(ListScroll)->Name("ChangeOfFlight/ListScroll")->Unit(benchmark::kMillisecond);
BENCHMARK(PlainListScroll)->Name("ChangeOfFlight/PlainListScroll")->Unit(benchmark::kMillisecond);
