// The beta update screen with ten builds newer than the installed one: from
// the screen's viewDidLoad (presented in a navigation controller, as the
// update manager shows it) until every row has its measured height: each
// row's page loaded in its web view, measured ("document.body.scrollHeight;"),
// the table's row as tall as the measurement, and no page loading any more.
// Reference: one bare 320-point web view loading the same ten pages
// (DKWebTableViewCell::pageText of each row's notes) one after another and
// evaluating the same script after each load. Second reference, to tell the
// screen's own cost from the engine's: ten bare web views loading the pages
// at once, as the screen's rows do.
//
// All run in one app on the manual clock, waited on alike: one display tick
// of virtual time, then up to a tick of real time for the engine's answers,
// until the end holds after a tick. Each iteration runs the references and
// then the screen; the counters give their medians, ratio the screen's over
// the reference's, ratio_ten_web_views the screen's over the second
// reference's, and screen_measurements the rows' measurements per run (ten
// when every page loads once). Goal: ratio at most 1.3. Needs an X display.
//
// First figures (Release, shared 4-core machine, three runs): about 180 ms
// for the reference and 230 to 325 ms for the screen: ratio 1.33 to 1.48,
// 1.32 to 1.44 over ten web views at once. Each row in view loads and
// measures its page again when the table gives it its measured height (a
// frame change), about 18 measurements a run; measured once (a page laid out
// again for a new width only) the ratio was 1.03 to 1.11. Before the web views
// shared one engine process it was 2.9 to 3.3 (a process started per row).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchKitScreenApp.h"
#include "DistKit/DKAppVersionMetaInfo.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKUpdateManager.h"
#include "DistKitScreens/DKUpdateViewController.h"
#include "DistKitScreens/DKWebTableViewCell.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIWebView.h"
#include "UIKitWebView/UIWebViewDelegate.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBuilds = 10;
constexpr NSTimeInterval kTick = 1.0 / 60;
constexpr double kPatience = 60;  // seconds of real time before a run counts as failed
constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";
constexpr char kHeightScript[] = "document.body.scrollHeight;";

double millisecondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The screen, noting when its view loaded.
class TimedUpdateScreen : public DKUpdateViewController {
public:
    void viewDidLoad() override {
        loadedAt = Clock::now();
        DKUpdateViewController::viewDidLoad();
    }
    Clock::time_point loadedAt{};
};

// Release notes of a few lines each, longer for some builds, as a service lists them.
std::string notesOf(int build) {
    static const char* const kLines[] = {
        "Gate changes now arrive as soon as the airline announces them.",
        "Boarding passes open from the lock screen, also without a connection.",
        "The seat map shows the exits and the wings of the aircraft.",
        "Fixed: a delayed connection could show the old departure time.",
        "Baggage belts are listed with the arrival, where the airport gives them.",
        "Faster start on older phones; the trip list loads in the background.",
        "Fixed a crash when a booking had no return flight.",
        "Lounges at the departure airport, with their opening hours.",
    };
    constexpr int kCount = sizeof kLines / sizeof kLines[0];
    std::string notes = "<p>What's new in build " + std::to_string(build) + ":</p><ul>";
    const int lines = 2 + build % 5;
    for (int i = 0; i < lines; ++i) notes += std::string("<li>") + kLines[(build + i) % kCount] + "</li>";
    notes += "</ul>";
    if (build % 3 == 0) notes += "<p>Thank you for testing. <a href=\"https://example.com/beta\">Known issues</a></p>";
    return notes;
}

// Builds 46 to 55, newest first; the installed build (45) is not listed.
std::shared_ptr<NSArray> tenBuilds() {
    std::vector<id> list;
    for (int build = 45 + kBuilds; build > 45; --build) {
        auto info = std::make_shared<DKAppVersionMetaInfo>();
        info->setName(std::string("Wayminder"));
        info->setVersion(std::to_string(build));
        info->setShortVersion("1." + std::to_string(build - 43));
        info->setNotes(notesOf(build));
        info->setDateWithTimestamp(1400000000 + 86400.0 * build);
        info->setSize(NSNumber::numberWithLongLong(2097152 + 65536LL * build));
        list.push_back(info);
    }
    return NSArray::arrayWithObjects(std::move(list));
}

// The program's home and app, and the manager listing the builds; set up once.
struct Setting {
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<DKUpdateManager> manager;
};

Setting& setting() {
    static Setting made = [] {
        Setting s;
        s.app = benchKitScreenApp("UpdateScreenBench", "update-screen-bench", UPDATE_SCREEN_BENCH_BUNDLE);
        s.manager = DKKitBaseManager::create<DKUpdateManager>(std::string(kAppIdentifier), false);
        s.manager->setAppVersions(tenBuilds());
        return s;
    }();
    return made;
}

// A display tick of virtual time, then up to a tick of real time for the
// engine, until `done` holds after a tick; false after kPatience seconds.
bool runUntil(UITestApp& app, const std::function<bool()>& done) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(kPatience);
    while (Clock::now() < deadline) {
        app.advance(kTick);
        if (done()) return true;
        (void)app.waitFor(done, kTick);
    }
    return false;
}

// Counts the web view's finished loads.
class LoadWatcher : public NSObject, public UIWebViewDelegate {
public:
    void webViewDidFinishLoad(UIWebView&) override { ++finished; }
    void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>&) override { failed = true; }
    int finished = 0;
    bool failed = false;
};

struct BareRun {
    double milliseconds = 0;
    std::vector<long> heights;
    bool ok = false;
};

// The reference: one web view, the pages one after another, the script after each.
BareRun runBare(UITestApp& app, const std::vector<std::string>& pages) {
    BareRun run;
    const auto watcher = std::make_shared<LoadWatcher>();
    const auto start = Clock::now();
    auto webView = UIView::make<UIWebView>(CGRectMake(0, 0, 320, 44));
    webView->setDelegate(watcher);
    for (const auto& page : pages) {
        const int before = watcher->finished;
        webView->loadHTMLString(NSString::stringWithText(page), nullptr);
        if (!runUntil(app, [&] { return watcher->finished > before || watcher->failed; }) || watcher->failed)
            return run;
        run.heights.push_back(
            webView->stringByEvaluatingJavaScriptFromString(NSString::stringWithText(kHeightScript))->integerValue());
    }
    run.milliseconds = millisecondsBetween(start, Clock::now());
    run.ok = true;
    return run;
}

// The second reference: ten web views made at once, one page each, the
// script in each once all have loaded. Each web view has a process of the
// engine's own, as each row's has.
BareRun runTenWebViews(UITestApp& app, const std::vector<std::string>& pages) {
    BareRun run;
    const auto watcher = std::make_shared<LoadWatcher>();
    const auto start = Clock::now();
    std::vector<std::shared_ptr<UIWebView>> webViews;
    for (const auto& page : pages) {
        auto webView = UIView::make<UIWebView>(CGRectMake(0, 0, 320, 44));
        webView->setDelegate(watcher);
        webView->loadHTMLString(NSString::stringWithText(page), nullptr);
        webViews.push_back(webView);
    }
    const int expected = static_cast<int>(pages.size());
    if (!runUntil(app, [&] { return watcher->finished >= expected || watcher->failed; }) || watcher->failed) return run;
    for (const auto& webView : webViews) {
        run.heights.push_back(
            webView->stringByEvaluatingJavaScriptFromString(NSString::stringWithText(kHeightScript))->integerValue());
    }
    run.milliseconds = millisecondsBetween(start, Clock::now());
    run.ok = true;
    return run;
}

struct ScreenRun {
    double milliseconds = 0;
    std::vector<long> heights;
    std::vector<std::string> pages;
    int measurements = 0;
    bool ok = false;
};

// Whether every row of the screen has its measured height and no page is loading.
bool everyRowMeasured(DKUpdateViewController& screen) {
    const auto& cells = screen.cells();
    if (cells.size() != kBuilds) return false;
    const auto table = screen.tableView();
    for (std::size_t row = 0; row < cells.size(); ++row) {
        const auto& cell = cells[row];
        const CGFloat measured = cell->webViewSize().height;
        if (measured <= 0 || !cell->webView() || cell->webView()->isLoading()) return false;
        if (table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)).size.height != measured) return false;
    }
    return true;
}

ScreenRun runScreen(UITestApp& app, const std::shared_ptr<DKUpdateManager>& manager) {
    ScreenRun run;
    const auto root = app.window()->rootViewController();
    auto screen = DKKitBaseViewController::makeWithModalStyle<TimedUpdateScreen>(true);
    screen->setUpdateManager(manager);
    auto container = UINavigationController::makeWithRootViewController(screen);
    root->presentViewController(container, false, nullptr);
    // Every measurement is announced: count them per run.
    std::vector<std::shared_ptr<NSKeyValueObservation>> counters;
    for (const auto& cell : screen->cells()) {
        counters.push_back(NSKeyValueObservation::observe(cell, "webViewSize", 0,
                                                          [&run](const id&, const auto&) { ++run.measurements; }));
    }
    const bool done = runUntil(app, [&] { return everyRowMeasured(*screen); });
    const auto end = Clock::now();
    if (done && screen->loadedAt != Clock::time_point{}) {
        run.milliseconds = millisecondsBetween(screen->loadedAt, end);
        const std::string width =
            DKWebTableViewCell::viewportWidth(UIDevice::currentDevice()->userInterfaceIdiom(), 320);
        for (const auto& cell : screen->cells()) {
            run.heights.push_back(static_cast<long>(cell->webViewSize().height));
            run.pages.push_back(DKWebTableViewCell::pageText(cell->webViewContent()->text(), width));
        }
        run.ok = true;
    }
    counters.clear();
    root->dismissViewControllerAnimated(false, nullptr);
    app.advance(0.1);
    return run;
}

void BM_UpdateScreenTenRowsMeasured(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("needs an X display (run under xvfb-run -a)");
        return;
    }
    auto& s = setting();
    // A first run of each, not timed: the engine starts, and the pages are the screen's own.
    const ScreenRun first = runScreen(*s.app, s.manager);
    if (!first.ok) {
        state.SkipWithError("the screen's rows were not all measured");
        return;
    }
    const BareRun firstBare = runBare(*s.app, first.pages);
    if (!firstBare.ok) {
        state.SkipWithError("the bare web view did not load every page");
        return;
    }
    if (firstBare.heights != first.heights) {
        state.SkipWithError("the bare web view measured the pages otherwise than the rows");
        return;
    }
    std::vector<double> screenTimes, bareTimes, tenTimes;
    double measurements = 0;
    for (auto _ : state) {
        const BareRun bare = runBare(*s.app, first.pages);
        const BareRun ten = runTenWebViews(*s.app, first.pages);
        const ScreenRun screen = runScreen(*s.app, s.manager);
        if (!bare.ok || !ten.ok || !screen.ok || ten.heights != first.heights) {
            state.SkipWithError("a run did not finish");
            return;
        }
        bareTimes.push_back(bare.milliseconds);
        tenTimes.push_back(ten.milliseconds);
        screenTimes.push_back(screen.milliseconds);
        measurements += screen.measurements;
        state.SetIterationTime(screen.milliseconds / 1e3);
    }
    const double screenMedian = median(screenTimes), bareMedian = median(bareTimes);
    state.counters["screen_ms"] = screenMedian;
    state.counters["bare_ms"] = bareMedian;
    state.counters["ratio"] = bareMedian > 0 ? screenMedian / bareMedian : 0;
    const double tenMedian = median(tenTimes);
    state.counters["ten_web_views_ms"] = tenMedian;
    state.counters["ratio_ten_web_views"] = tenMedian > 0 ? screenMedian / tenMedian : 0;
    state.counters["screen_measurements"] = measurements / static_cast<double>(state.iterations());
}
BENCHMARK(BM_UpdateScreenTenRowsMeasured)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
