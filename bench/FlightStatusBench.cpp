// The flight status screens' figures, each against its reference in the same
// run, on the manual clock without a display, with the demo apps API in this
// process at a fixed reference instant and the app's store a file in a
// temporary home:
//   FlightStatus/LiveFilter           the search screen over 1,000 stored
//                                     destinations: the keystrokes "s", "t"
//                                     and "a" typed into its field, each from
//                                     the text change to the end of its row
//                                     updates, the display ticks of the update
//                                     animation composed (640 x 1136); one
//                                     iteration is the three keystrokes on an
//                                     empty query (the clearing between
//                                     iterations is not timed);
//   FlightStatus/PlainFilter          its reference: the same three match
//                                     lists found by a plain lower-cased
//                                     std::string::find loop over the same
//                                     texts (display name, code, airport
//                                     name, as the screen matches), each
//                                     shown by reloadData of a
//                                     plain table with subtitle cells and
//                                     composed for the same number of ticks;
//   FlightStatus/Board                the results screen of an airport whose
//                                     day holds 400 departures (a scripted
//                                     answer): from runSearch to the first
//                                     frame composed after the animated scroll
//                                     to the first flight not departed
//                                     (request, store, filter and sort,
//                                     reload, scroll);
//   FlightStatus/PlainBoard           its reference: the bare
//                                     delayInfoForAirport call to its callback
//                                     and a plain table of 400 rows with the
//                                     same texts, composed once;
//   FlightStatus/SegmentTaps          the image-drawn segmented control, four
//                                     titled segments in 280 points: a tap on
//                                     the next segment in turn (it acts at
//                                     touch-down), its arrow slide of 0.5 s run
//                                     to the end on the display tick, and the
//                                     screen composed (640 x 1136);
//   FlightStatus/PlatformSegmentTaps  its reference: the platform's segmented
//                                     control with the same four titles and
//                                     frame, tapped, run for 0.5 s and composed
//                                     the same way; one iteration is one tap,
//                                     the figure 1,000 of them.
// Goals: the live filter within 2 times its reference, the board within 1.3
// times, the control within 2 times the platform's. The screens' figures are
// timed by hand (the driver's set-up between iterations is not timed).
// The app's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchAppHost.h"
#include "BenchQuietConsole.h"
#include "BenchScreenAppDelegate.h"
#include "Controllers/FindFlight/ORBSearchFlightResultViewController.h"
#include "Controllers/FindFlight/ORBSearchFlightStatusViewController.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/DestinationMO.h"
#include "DataObjects/ManagedObjects/DestinationsMO.h"
#include "DataObjects/ManagedObjects/LocationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ORBBaseObject.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBFormatAndStringHelper.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/SKSegmentedControl.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace flight_status_bench {

constexpr int kTaps = 1000;
constexpr int kSegments = 4;
const CGRect kControlFrame = CGRectMake(20, 200, 280, 30);

using Clock = std::chrono::steady_clock;

// 2026-12-15 10:00:00 UTC (11:00 in Oslo), the backend's reference instant and the driver's clock.
constexpr std::time_t kNow = 1797328800;
constexpr NSTimeInterval kTick = 1.0 / 60;

// The process's backend, home and store, set up once, with the driver of the
// first benchmark running.
DemoBackend& backend() {
    static DemoBackend* running = [] {
        bench::useTemporaryHome("wayminder-flight-status-bench");
        auto* server = new DemoBackend();
        server->setNow(std::chrono::system_clock::from_time_t(kNow));
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        return server;
    }();
    return *running;
}

// The driver at the reference instant, its key window's root a plain controller.
std::unique_ptr<UITestApp> launch() {
    registerBenchScreenAppClasses(WayminderAppRegisterClasses);
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow));
    auto app = std::make_unique<UITestApp>("BenchKitScreenApp", options);
    (void)backend();
    app->advance(0.1);
    return app;
}

// Seconds of real time since a start.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// `ticks` display ticks on the manual clock, each one's frame composed.
void composeTicks(UITestApp& app, int ticks) {
    for (int tick = 0; tick < ticks; ++tick) {
        app.advance(kTick);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
    }
}

// A plain table's rows: a text and a detail each, in subtitle cells taken from the queue.
class PlainRows : public UITableViewDataSource {
public:
    std::vector<std::pair<std::string, std::string>> rows;

    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return rows.size(); }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>& at) override {
        auto cell = table.dequeueReusableCellWithIdentifier(identifier_);
        if (!cell) cell = UITableViewCell::make(UITableViewCellStyle::Subtitle, identifier_);
        const auto& row = rows.at(at->row());
        cell->textLabel()->setText(NSStr(row.first));
        cell->detailTextLabel()->setText(NSStr(row.second));
        return cell;
    }

private:
    std::shared_ptr<NSString> identifier_ = NSStr("plain");
};

// A plain table filling the root controller's view below the bars' height.
std::shared_ptr<UITableView> plainTable(UITestApp& app, const std::shared_ptr<PlainRows>& rows) {
    auto root = UIViewController::make();
    app.window()->setRootViewController(root);
    auto table = UIView::make<UITableView>(CGRectMake(0, 64, 320, 504));
    table->setDataSource(rows);
    root->view()->addSubview(table);
    app.advance(0.1);
    return table;
}

// ---- The live filter -------------------------------------------------------------------------------

constexpr int kDestinations = 1000;
const char* const kKeystrokes[] = {"s", "t", "a"};
// The ticks each keystroke's row updates animate for (0.3 s), and one more.
constexpr int kUpdateTicks = 19;

struct Destination {
    std::string code, displayName, airportName;
    double latitude, longitude;
};

// 1,000 made-up airports: names of syllables, a "-" in every third, codes of three letters, spread
// around the north.
const std::vector<Destination>& destinations() {
    static const std::vector<Destination> all = [] {
        const char* const syllables[] = {"sta", "ber", "kal", "tor", "vik", "ans", "mo",  "lun",
                                         "ost", "dal", "ner", "hav", "ru",  "sel", "fjo", "tin"};
        std::vector<Destination> made;
        unsigned seed = 12345;
        auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
        for (int i = 0; i < kDestinations; ++i) {
            std::string name;
            const int parts = 2 + int(next() % 2);
            for (int part = 0; part < parts; ++part) name += syllables[next() % 16];
            name[0] = char(std::toupper(name[0]));
            std::string code{char('A' + i / 676), char('A' + i / 26 % 26), char('A' + i % 26)};
            std::string display = i % 3 == 0 ? name + "-" + "Central" : name;
            made.push_back(
                {code, display, name + " Airport", 50 + double(next() % 2000) / 100, double(next() % 3000) / 100});
        }
        return made;
    }();
    return all;
}

// The destinations stored once, with a fresh destination list so that the screen fetches none.
void storeDestinations() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto context = CDK_defaultContext();
        for (const auto& destination : destinations()) {
            auto row = DestinationMO::createInContext(context);
            row->setIataAirportCode(NSStr(destination.code));
            row->setDisplayName(NSStr(destination.displayName));
            row->setAirportName(NSStr(destination.airportName));
            auto location = LocationMO::createInContext(context);
            location->setLatitude(NSStr(std::to_string(destination.latitude)));
            location->setLongitude(NSStr(std::to_string(destination.longitude)));
            row->setLocation(location);
        }
        DestinationsMO::createInContext(context)->setSynchronizedCoreData(NSDate::date());
        if (!CDK_save(context)) std::abort();
    });
}

std::string lowered(std::string text) {
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The reference's match: a plain lower-cased find over the row's three texts, as the screen matches a query
// (display name, code, airport name).
bool plainMatch(const Destination& destination, const std::string& query) {
    for (const auto* text : {&destination.displayName, &destination.code, &destination.airportName})
        if (lowered(*text).find(query) != std::string::npos) return true;
    return false;
}

// The rows after each keystroke, by the reference's loop: what the screen must show too.
const std::vector<std::size_t>& expectedMatches() {
    static const std::vector<std::size_t> counts = [] {
        std::vector<std::size_t> made;
        std::string query;
        for (const char* keystroke : kKeystrokes) {
            query += keystroke;
            std::size_t count = 0;
            for (const auto& destination : destinations()) count += plainMatch(destination, query) ? 1 : 0;
            made.push_back(count);
        }
        return made;
    }();
    return counts;
}

void BM_LiveFilter(benchmark::State& state) {
    auto app = launch();
    storeDestinations();
    auto screen = UIViewController::makeWithNib<ORBSearchFlightStatusViewController>(NSStr("ORBSearchFlight"), nullptr);
    app->window()->setRootViewController(
        UINavigationController::makeWithRootViewController<UINavigationController>(screen));
    app->advance(0.5);
    std::size_t shown = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        app->tap(screen->userQuery());
        app->advance(0.5);
        double seconds = 0;
        for (std::size_t k = 0; k < std::size(kKeystrokes); ++k) {
            const auto start = Clock::now();
            if (!app->type(kKeystrokes[k])) state.SkipWithError("the field took no keystroke");
            composeTicks(*app, kUpdateTicks);
            seconds += since(start);
            if (screen->liveSearchArray()->count() != expectedMatches()[k])
                state.SkipWithError("the screen's matches differ from the reference's");
        }
        state.SetIterationTime(seconds);
        shown = screen->tblView()->numberOfRowsInSection(0);
        screen->cleanUpSearch(nullptr);
        app->advance(0.5);
    }
    state.counters["matches"] = double(shown);
    if (shown == 0) state.SkipWithError("the query matched nothing");
}
BENCHMARK(BM_LiveFilter)->Name("FlightStatus/LiveFilter")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainFilter(benchmark::State& state) {
    auto app = launch();
    auto rows = std::make_shared<PlainRows>();
    auto table = plainTable(*app, rows);
    std::size_t shown = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        double seconds = 0;
        std::string query;
        for (const char* keystroke : kKeystrokes) {
            const auto start = Clock::now();
            query += keystroke;
            rows->rows.clear();
            for (const auto& destination : destinations()) {
                if (plainMatch(destination, query)) rows->rows.emplace_back(destination.displayName, destination.code);
            }
            table->reloadData();
            composeTicks(*app, kUpdateTicks);
            seconds += since(start);
        }
        state.SetIterationTime(seconds);
        shown = rows->rows.size();
    }
    state.counters["matches"] = double(shown);
}
BENCHMARK(BM_PlainFilter)->Name("FlightStatus/PlainFilter")->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The board ---------------------------------------------------------------------------------------

constexpr int kDepartures = 400;
const char* const kOtherEnds[] = {"BGO", "TRD", "SVG", "CPH", "ARN", "LHR"};

struct Departure {
    std::string code, destination, departure, arrival, status;  // times "HHMM" at the origin's clock
};

// 400 departures from Oslo through the reference day, one every 3.6 minutes, those before 11:00 gone.
const std::vector<Departure>& departures() {
    static const std::vector<Departure> all = [] {
        std::vector<Departure> made;
        auto hhmm = [](int minutes) {
            char text[8];
            std::snprintf(text, sizeof text, "%02d%02d", minutes / 60 % 24, minutes % 60);
            return std::string(text);
        };
        for (int i = 0; i < kDepartures; ++i) {
            const int minutes = i * 1439 / kDepartures;
            made.push_back({"WB" + std::to_string(1000 + i), kOtherEnds[i % 6], hhmm(minutes),
                            hhmm(std::min(minutes + 55, 1439)), minutes < 11 * 60 ? "Departed" : "On time"});
        }
        return made;
    }();
    return all;
}

std::string boardAnswer() {
    std::string list;
    for (const auto& d : departures()) {
        const bool departed = d.status == "Departed";
        list +=
            std::string(list.empty() ? "" : ", ") + R"({"FlightCode": ")" + d.code +
            R"(", "Origin": "OSL", "Destination": ")" + d.destination + R"(", "DepartureLocalDateTime": "2026-12-15T)" +
            d.departure + R"(00", "ArrivalLocalDateTime": "2026-12-15T)" + d.arrival + R"(00", "HasDeparted": )" +
            (departed ? "true" : "false") +
            R"(, "HasArrived": false, "IsCancelled": false, "EstimatedDepartureDelay": 0, "EstimatedArrivalDelay": 0, )" +
            R"("FlightStatusDeparture": ")" + d.status + R"(", "FlightStatusArrival": ")" + d.status + R"("})";
    }
    return R"({"FlighDataList": [)" + list + "]}";
}

// Every DelayInfoAirport request of the run answered with the 400 departures.
void scriptBoard() {
    static std::once_flag once;
    std::call_once(once, [] {
        backend().script("V1/Travel/DelayInfoAirport", DemoAnswer::envelope(0, "", boardAnswer()), 1000000);
    });
}

// The scroll's animation, and a little more.
constexpr NSTimeInterval kScroll = 0.4;

void BM_Board(benchmark::State& state) {
    auto app = launch();
    scriptBoard();
    auto screen = ORBSearchFlightResultViewController::initWithSearch(NSStr("OSL"), 0);
    app->window()->setRootViewController(
        UINavigationController::makeWithRootViewController<UINavigationController>(screen));
    if (!app->waitFor([&] { return !screen->isSearching(); }, 30)) state.SkipWithError("no first answer");
    app->advance(1.0);
    screen->setDepartureSearch(nullptr);
    if (!app->waitFor([&] { return !screen->isSearching(); }, 30)) state.SkipWithError("no departures");
    app->advance(1.0);
    std::size_t rows = 0;
    CGFloat offset = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        // From the top each time, so that every search scrolls.
        screen->resultTbl()->setContentOffset(CGPointMake(0, 0));
        app->advance(0.1);
        const auto start = Clock::now();
        screen->runSearch();
        if (!app->waitFor([&] { return !screen->isSearching(); }, 30)) state.SkipWithError("no answer");
        app->advance(kScroll);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.SetIterationTime(since(start));
        rows = screen->resultTbl()->numberOfRowsInSection(0);
        offset = screen->resultTbl()->contentOffset().y;
    }
    state.counters["rows"] = double(rows);
    if (rows != std::size_t(kDepartures)) state.SkipWithError("the board does not show the 400 departures");
    if (offset <= 0) state.SkipWithError("the board did not scroll");
}
BENCHMARK(BM_Board)->Name("FlightStatus/Board")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainBoard(benchmark::State& state) {
    auto app = launch();
    scriptBoard();
    auto rows = std::make_shared<PlainRows>();
    auto table = plainTable(*app, rows);
    const auto day = ORBFormatAndStringHelper::normalizedDateWithDate(NSDate::date());
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        rows->rows.clear();
        table->reloadData();
        app->advance(0.1);
        const auto start = Clock::now();
        bool answered = false, success = false;
        ORBTravelManager::delayInfoForAirport(NSStr("OSL"), day, ORBSearchFlightResultViewController::kDepartures,
                                              [&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
                                                  success = ok;
                                                  answered = true;
                                              });
        if (!app->waitFor([&] { return answered; }, 30) || !success) state.SkipWithError("no answer");
        for (const auto& d : departures())
            rows->rows.emplace_back(d.code + "  " + d.destination, d.departure + " " + d.arrival + "  " + d.status);
        table->reloadData();
        table->layoutIfNeeded();
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        state.SetIterationTime(since(start));
    }
    state.counters["rows"] = double(rows->rows.size());
}
BENCHMARK(BM_PlainBoard)->Name("FlightStatus/PlainBoard")->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- The segmented control -----------------------------------------------------------------------------

std::vector<std::shared_ptr<NSString>> dayTitles() { return {NSStr("Mon"), NSStr("Tue"), NSStr("Wed"), NSStr("Thu")}; }

// Counts the value-changed events a control sends.
class ChangeCounter : public NSObject {
public:
    long changes = 0;
};

void countChanges(UIControl& control, const std::shared_ptr<ChangeCounter>& counter) {
    control.addTarget(counter, "changed:", UIControlEventValueChanged,
                      [](const id& target, const id&, const id&) { ++as<ChangeCounter>(target)->changes; });
}

// The screen point of segment i's middle.
CGPoint segmentPoint(const UIView& control, CGRect segment) {
    return control.convertPointToView(CGPointMake(CGRectGetMidX(segment), CGRectGetMidY(segment)), nullptr);
}

void BM_SegmentTaps(benchmark::State& state) {
    auto app = launch();
    auto control = UIView::make<SKSegmentedControl>(kControlFrame);
    auto items = NSMutableArray::array();
    for (const auto& title : dayTitles()) items->addObject(title);
    control->setSegments(items);
    app->window()->rootViewController()->view()->addSubview(control);
    auto counter = std::make_shared<ChangeCounter>();
    countChanges(*control, counter);
    app->advance(0.1);
    std::vector<CGPoint> points;
    for (const auto& view : control->subviews())
        if (auto button = as<UIButton>(view)) points.push_back(segmentPoint(*control, button->frame()));
    long taps = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        // Segment 0 is not selected at the start, so every tap changes the selection.
        app->tap(points[static_cast<std::size_t>(taps % kSegments)]);
        app->advance(kSKSegmentedControlArrowDuration);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        ++taps;
    }
    if (counter->changes != taps) state.SkipWithError("a tap did not change the selection");
    // The arrow rests under the segment tapped last.
    const CGRect arrow = control->indicatorArrow()->frame();
    const auto last = as<UIButton>(control->viewWithTag((taps - 1) % kSegments + 1));
    if (!last || CGRectGetMidX(arrow) != CGRectGetMidX(last->frame()))
        state.SkipWithError("the arrow is not under the last segment tapped");
    control->removeFromSuperview();
}
BENCHMARK(BM_SegmentTaps)->Name("FlightStatus/SegmentTaps")->Iterations(kTaps)->Unit(benchmark::kMillisecond);

void BM_PlatformSegmentTaps(benchmark::State& state) {
    auto app = launch();
    std::vector<id> items;
    for (const auto& title : dayTitles()) items.push_back(title);
    auto control = UISegmentedControl::initWithItems(items);
    control->setFrame(kControlFrame);
    app->window()->rootViewController()->view()->addSubview(control);
    auto counter = std::make_shared<ChangeCounter>();
    countChanges(*control, counter);
    app->advance(0.1);
    std::vector<CGPoint> points;
    for (long i = 0; i < kSegments; ++i) points.push_back(segmentPoint(*control, control->rectForSegmentAtIndex(i)));
    long taps = 0;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        app->tap(points[static_cast<std::size_t>(taps % kSegments)]);
        app->advance(kSKSegmentedControlArrowDuration);
        benchmark::DoNotOptimize(UIScreenComposeFrame());
        ++taps;
    }
    if (counter->changes != taps) state.SkipWithError("a tap did not change the selection");
    control->removeFromSuperview();
}
BENCHMARK(BM_PlatformSegmentTaps)
    ->Name("FlightStatus/PlatformSegmentTaps")
    ->Iterations(kTaps)
    ->Unit(benchmark::kMillisecond);

}  // namespace flight_status_bench
