// The app itself, against references measured in the same run. The demo
// servers run once, in a process of their own (AppStart/AppStartServers.h),
// and every launch of the app is pointed at them. Needs an X display (the
// start-up asks a web view for the user agent).
//
// (1) Cold start: the app (its executable, the bundle beside it) spawned
// without a window, following a script whose first step is a shot of the
// screen, timed from its exec to its end (the first composed frame written as
// a PNG, then the process ends), on a fresh home each time and on a home an
// earlier run left. Against the sum of two floors spawned in the same
// iterations: the small app of ColdStart/ (its first composed frame) and the
// bare engine of WebViewStartup/ answering "navigator.userAgent". Counters:
// each program's median time and CPU time, floors_ms and the ratio of the
// app's median over the floors. Goal: ratio at most 1.5.
//
// (2) Container frames: the app launched in this process on the test driver
// (manual clock), on a home its executable started on before; past the
// tutorial and the welcome screen (without a profile), the front page shows in
// the side-menu container. A frame while the container is dragged 100 points
// to the right over the side menu (the finger still down), and a frame at the
// middle of the container's 0.3 s crossfade to a new front page, each against
// the still frame of the screen composed just before (counters still_ms,
// frame_ms, ratio). Goal: each at most 1.5 times the still frame.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppStart/AppStartServers.h"
#include "BenchQuietConsole.h"
#include "ColdStart/ColdStartImages.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/SMMenuController.h"
#include "Shell/WayminderLaunch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreenFrame.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "WebViewStartup/WebViewBenchRuns.h"

namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed with its contents at the end.
class Folder {
public:
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "wayminder-appstart-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~Folder() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The servers' request logs.
Folder& serverLogs() {
    static Folder logs;
    return logs;
}

// The servers, started on first use and ended with the benchmark program.
app_start::DemoServersProcess& servers() {
    static app_start::DemoServersProcess process(DEMO_SERVERS_PROGRAM, APP_STORE_ID, serverLogs().path());
    return process;
}

// The app's environment: the servers' variables, the home given, and the bundle beside the executable.
std::vector<std::string> appEnvironment(const std::string& home) {
    auto environment = servers().environment();
    environment.push_back("WAYMINDER_HOME=" + home);
    environment.push_back("WAYMINDER_BUNDLE");
    return environment;
}

// A script whose only step is a shot of the screen into the folder.
std::string writeShotScript(const std::string& folder) {
    const std::string script = folder + "/first-frame.script";
    if (FILE* file = std::fopen(script.c_str(), "w")) {
        std::fprintf(file, "shot %s/first-frame.png\n", folder.c_str());
        std::fclose(file);
    }
    return script;
}

bool startServers(benchmark::State& state) {
    if (!webview_bench::hasDisplay(state)) return false;
    if (servers().started()) return true;
    state.SkipWithError("the demo servers did not start");
    return false;
}

// One start of the app on the home, to its shot; false (and the benchmark stopped) when it failed or made no frame.
bool runApp(benchmark::State& state, webview_bench::Runs& runs, const std::string& name, const std::string& home,
            const std::string& script, const std::string& shot) {
    std::error_code ignored;
    fs::remove(shot, ignored);
    if (!runs.run(state, name, {WAYMINDER_APP, "--headless", "--script", script}, appEnvironment(home))) return false;
    if (fs::file_size(shot, ignored) > 0) return true;
    state.SkipWithError((name + " wrote no frame").c_str());
    return false;
}

void reportAgainstFloors(benchmark::State& state, webview_bench::Runs& runs, const std::string& name) {
    const double app = runs.report(state, name);
    const double floors = runs.report(state, "small_app") + runs.report(state, "engine");
    state.counters["floors_ms"] = floors;
    state.counters["ratio"] = floors > 0 ? app / floors : 0;
}

void BM_AppColdStartFreshHome(benchmark::State& state) {
    if (!startServers(state)) return;
    const std::string images = cold_start::imageFolder().path();
    Folder work;
    const std::string script = writeShotScript(work.path());
    const std::string shot = work.path() + "/first-frame.png";
    webview_bench::Runs runs;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        if (!runs.run(state, "small_app", {COLD_START_APP, images})) return;
        if (!runs.run(state, "engine", {WEB_VIEW_STARTUP_BARE})) return;
        Folder home;
        if (!runApp(state, runs, "app", home.path(), script, shot)) return;
        state.SetIterationTime(runs.last());
    }
    reportAgainstFloors(state, runs, "app");
}
BENCHMARK(BM_AppColdStartFreshHome)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

void BM_AppColdStartEarlierHome(benchmark::State& state) {
    if (!startServers(state)) return;
    const std::string images = cold_start::imageFolder().path();
    Folder work, home;
    const std::string script = writeShotScript(work.path());
    const std::string shot = work.path() + "/first-frame.png";
    webview_bench::Runs runs;
    // The earlier run that leaves its store, defaults and caches in the home.
    if (!runApp(state, runs, "first_run", home.path(), script, shot)) return;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        if (!runs.run(state, "small_app", {COLD_START_APP, images})) return;
        if (!runs.run(state, "engine", {WEB_VIEW_STARTUP_BARE})) return;
        if (!runApp(state, runs, "app", home.path(), script, shot)) return;
        state.SetIterationTime(runs.last());
    }
    reportAgainstFloors(state, runs, "app");
}
BENCHMARK(BM_AppColdStartEarlierHome)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(8);

// The app in this process: launched once, against the servers, on a home that a start of the app's
// executable used before; its shared managers live for the process.
struct LaunchedApp {
    Folder home;
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<SMMenuController> menu;
};

// The app's threads and shared managers outlive the benchmarks: the process ends without the exit
// handlers, as the app's own main ends it, once the servers are stopped and the folders removed.
void endWithoutExitHandlers() {
    std::fflush(nullptr);
    std::_Exit(0);
}

// The launched app, past the tutorial and the welcome screen; null (and the reason in `problem`) when the
// front page did not come up in the container.
LaunchedApp* launchedApp(std::string& problem) {
    static LaunchedApp* launched = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // Never destroyed: see endWithoutExitHandlers; its home goes with the folders at the end.
        launched = new LaunchedApp;
        const std::string home = launched->home.path();
        std::atexit(+[] {
            servers().stop();
            std::error_code ignored;
            fs::remove_all(launched->home.path(), ignored);
            fs::remove_all(serverLogs().path(), ignored);
            endWithoutExitHandlers();
        });
        // A start of the app's executable before, on the same home: this launch is a user's second start.
        const std::string script = writeShotScript(home);
        if (!bench::spawnAndWait({WAYMINDER_APP, "--headless", "--script", script}, appEnvironment(home)).ok) {
            failure = "the app's earlier start failed";
        } else {
            for (const auto& entry : appEnvironment(home)) {
                const auto equals = entry.find('=');
                if (equals != std::string::npos) setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1);
            }
            setenv("WAYMINDER_BUNDLE", WAYMINDER_APP_BUNDLE, 1);
            (void)WayminderPrepareLaunch();
            launched->app = std::make_unique<UITestApp>("ORBAppDelegate");
            launched->app->advance(1);
            launched->menu = SMMenuController::displayedInstance();
            if (!launched->menu || !launched->menu->activeController()) {
                failure = "the app showed no container";
            } else if (!launched->menu->canShowLeft()) {
                failure = "the container has no side menu";
            } else {
                // The screen settles: its images and the answers of the servers.
                launched->app->advance(2);
                // Until a user has gone past the welcome screen, the tutorial lies over it: closed with its
                // button at the bar's right, as a user closes it.
                auto& menu = *launched->menu;
                if (menu.topViewController() != menu.activeController()) {
                    const auto item = menu.topViewController()->navigationItem()->rightBarButtonItem();
                    if (const auto close = item ? item->customView() : nullptr) launched->app->tap(close);
                    launched->app->advance(1);
                }
                // The welcome screen has no menu: going on without a profile leads to the front page.
                if (const auto next = launched->app->findText("Continue without profile")) {
                    launched->app->tap(next);
                    launched->app->advance(2);
                }
                if (menu.topViewController() != menu.activeController() ||
                    !std::dynamic_pointer_cast<ORBFrontpageController>(menu.activeController())) {
                    failure = "the front page did not come up";
                }
            }
        }
    }
    problem = failure;
    return failure.empty() ? launched : nullptr;
}

LaunchedApp* launchedAppOrSkip(benchmark::State& state) {
    if (!startServers(state)) return nullptr;
    std::string problem;
    LaunchedApp* launched = launchedApp(problem);
    if (!launched) state.SkipWithError(problem.c_str());
    return launched;
}

double composeSeconds() {
    const auto begin = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(UIScreenComposeFrame());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// The median time of composing the screen as it stands, in seconds.
double stillFrameSeconds() {
    std::vector<double> times;
    for (int i = 0; i < 31; ++i) times.push_back(composeSeconds());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Composes the screen once an iteration, timed by hand; the counters: the still frame's median (measured
// before the screen changed), this frame's median and their ratio.
void composeAgainstStill(benchmark::State& state, double still) {
    std::vector<double> times;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        times.push_back(composeSeconds());
        state.SetIterationTime(times.back());
    }
    std::sort(times.begin(), times.end());
    const double frame = times.empty() ? 0 : times[times.size() / 2];
    state.counters["still_ms"] = still * 1e3;
    state.counters["frame_ms"] = frame * 1e3;
    state.counters["ratio"] = still > 0 ? frame / still : 0;
}

// The finger down on the menu button and moved 100 points to the right in 10 steps over 0.5 s (slow enough
// for the drag to start), and held there: the side menu lies under the container and its shadow.
void BM_ContainerDragFrame(benchmark::State& state) {
    LaunchedApp* launched = launchedAppOrSkip(state);
    if (!launched) return;
    auto& menu = *launched->menu;
    auto& app = *launched->app;
    const auto item = menu.activeController()->navigationItem()->leftBarButtonItem();
    const auto button = item ? std::dynamic_pointer_cast<UIButton>(item->customView()) : nullptr;
    if (!button || !button->window()) {
        state.SkipWithError("the screen has no menu button");
        return;
    }
    const double still = stillFrameSeconds();
    const CGRect bounds = button->bounds();
    const CGPoint start =
        button->convertPointToView(CGPointMake(CGRectGetMidX(bounds), CGRectGetMidY(bounds)), nullptr);
    app.application()->sendScreenTouch(UITouchPhase::Began, start);
    for (int step = 1; step <= 10; ++step) {
        app.advance(0.05);
        app.application()->sendScreenTouch(UITouchPhase::Moved, CGPointMake(start.x + 10 * step, start.y));
    }
    app.advance(0);
    const double x = menu.view()->frame().origin.x;
    if (std::fabs(x - 100) > 0.5 || !menu.showingLeftView()) {
        state.SkipWithError(("the container did not follow the drag (at x = " + std::to_string(x) + ")").c_str());
        return;
    }
    composeAgainstStill(state, still);
    // The finger lifted: the container slides back or open; either way it ends closed.
    app.application()->sendScreenTouch(UITouchPhase::Ended, CGPointMake(start.x + 100, start.y));
    app.advance(1);
    menu.showRootController(false);
    app.advance(1);
}
BENCHMARK(BM_ContainerDragFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

// The middle of the crossfade to a new front page.
void BM_ContainerCrossfadeFrame(benchmark::State& state) {
    LaunchedApp* launched = launchedAppOrSkip(state);
    if (!launched) return;
    auto& menu = *launched->menu;
    auto& app = *launched->app;
    const double still = stillFrameSeconds();
    const auto next = UIViewController::make<ORBFrontpageController>();
    menu.crossfadeTo(next, kSMMenuSlideDuration);
    app.advance(kSMMenuSlideDuration / 2);
    if (menu.activeController() == next || !next->view()->window()) {
        state.SkipWithError("the crossfade did not run");
        return;
    }
    composeAgainstStill(state, still);
    app.advance(1);
}
BENCHMARK(BM_ContainerCrossfadeFrame)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
