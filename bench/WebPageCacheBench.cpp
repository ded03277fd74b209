// The offline web pages, with the demo backend and its portal in the same
// process. Each figure runs against its reference in the same run.
// (1) Update: the portal's reservation page of WMRT01 with its files through
//     WebPageCache online, from the request to the listener's answer (the
//     page, its style sheet, script and pictures fetched, rewritten, saved
//     under fresh names and swapped into the page's folder), against plain
//     libcurl fetching the same nine files over TLS with the same concurrency
//     (the page; then its six files at once; the style sheet's two pictures
//     as soon as the sheet has come) and writing them into a folder the way
//     the app writes an update's files (plainly, once the file's own children
//     have been asked for).
// (3) Offline show (needs an X display): with the network-away override on,
//     ORBCachedWebViewController from its view's loading (viewDidLoad sends
//     the request, the cache looks the stored copy up and the web view loads
//     its file) to its web view's finish, against a bare UIWebView in the
//     same window loading the same file URL to its finish; medians of the
//     iterations and their ratio.
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchAppCurl.h"
#include "BenchLoaderWindowDelegate.h"
#include "BenchQuietConsole.h"
#include "BenchTemporaryHome.h"
#include "BenchWebLoads.h"
#include "Controllers/ORBCachedWebViewController.h"
#include "Controllers/WebView/WayminderWebScreens.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"
#include "HTTPClient/WebContent/WebPageCache.h"
#include "HTTPClient/WebContent/WebPageCacheListener.h"
#include "Managers/ORBSettingsManager.h"
#include "Misc/WayminderAppClasses.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIWebView.h"
#include "UIKitWebView/UIWebViewDelegate.h"

namespace {

// The backend, a temporary home, the test CA, the app's store with the
// configuration's page templates, and the settings manager's reachability,
// set up once before the first figure.
DemoBackend& pageBackend() {
    static DemoBackend* running = [] {
        bench::useTemporaryHome("wayminder-web-page-cache-bench");
        auto* server = new DemoBackend();
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto context = CDK_defaultContext();
        auto configuration = ConfigurationMO::createInContext(context);
        configuration->setReservationdetailsurl(
            NSString::stringWithText(server->portalURL() + "[LANGUAGE]/reservation/[PNR]/[TRAVELLERNAME]"));
        if (!CDK_save(context)) std::abort();
        ORBSettingsManager::sharedORBSettingsManager();
        return server;
    }();
    return *running;
}

void runPageLoopUntil(const bool& done) {
    auto loop = NSRunLoop::currentRunLoop();
    while (!done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
}

// Figure 1.

struct UpdateListener : WebPageCacheListener {
    bool answered = false;
    bool stored = false;
    void webPageCachePageExistsAtFilePath(const std::shared_ptr<NSString>&) override { answered = stored = true; }
    void webPageCachePageIsNotFound() override { answered = true; }
    void webPageCacheFailedToUpdate() override { answered = true; }
};

void BM_PageUpdateThroughWebPageCache(benchmark::State& state) {
    pageBackend();
    auto cache = WebPageCache::sharedWebPageCache();
    auto request = std::make_shared<ReservationDetailsPageCacheRequest>();
    request->setPnr(NSString::stringWithText("WMRT01"));
    request->setTravellerName(NSString::stringWithText("Nordvik"));
    for (auto _ : state) {
        auto listener = std::make_shared<UpdateListener>();
        cache->sendCacheRequest(request, listener);
        runPageLoopUntil(listener->answered);
        if (!listener->stored) state.SkipWithError("the update failed");
    }
    state.SetItemsProcessed(state.iterations());
}

// One file of the reference: its address and the files fetched once it has come.
struct ReferenceFile {
    std::string url;
    std::vector<ReferenceFile> children;
};

// Fetches a file with its own connection, then its children at once while it is written.
class ReferenceFetch {
public:
    explicit ReferenceFetch(const ReferenceFile& file) : file_(file) {
        for (const auto& child : file.children) children_.push_back(std::make_unique<ReferenceFetch>(child));
    }
    // Writes the file as `name`, its children as `name`-1, -2, ...
    bool run(const std::filesystem::path& folder, const std::string& name) {
        bool fetched = curl_.download(file_.url);
        std::vector<char> results(children_.size(), 0);
        std::vector<std::thread> threads;
        if (fetched)
            for (std::size_t i = 0; i < children_.size(); ++i)
                threads.emplace_back(
                    [&, i] { results[i] = children_[i]->run(folder, name + "-" + std::to_string(i + 1)); });
        // Written as the app writes an update's files: plainly, while the children come.
        if (fetched)
            fetched = NSData::dataWithString(curl_.body)->writeToFile((folder / name).string(), false, nullptr);
        for (auto& thread : threads) thread.join();
        for (char result : results) fetched = fetched && result;
        return fetched;
    }

private:
    const ReferenceFile& file_;
    bench::AppCurl curl_;
    std::vector<std::unique_ptr<ReferenceFetch>> children_;
};

void BM_PageUpdateThroughLibcurl(benchmark::State& state) {
    const std::string portal = pageBackend().portalURL();
    const ReferenceFile page{portal + "uk/reservation/WMRT01/Nordvik",
                             {{portal + "assets/css/trip.css",
                               {{portal + "assets/img/stripes.png", {}}, {portal + "assets/img/badge.png", {}}}},
                              {portal + "assets/js/trip.js", {}},
                              {portal + "assets/img/logo.png", {}},
                              {pageBackend().picturesURL() + "images/destinations/LHR.jpg", {}},
                              {portal + "assets/img/route.png?from=OSL&to=LHR", {}},
                              {portal + "uk/reservation/assets/img/stamp.png", {}}}};
    ReferenceFetch fetch(page);
    const auto folder = std::filesystem::temp_directory_path() / "wayminder-web-page-cache-bench-curl";
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!fetch.run(folder, "page")) state.SkipWithError("a file failed");
    }
    std::filesystem::remove_all(folder);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PageUpdateThroughWebPageCache)->UseRealTime();
BENCHMARK(BM_PageUpdateThroughLibcurl)->UseRealTime();

// Figure 3.

// A guard against a hang, never a figure.
constexpr double kShowLimitSeconds = 120;

// The screen, counting its web view's finishes and failures.
class TimedCachedScreen : public ORBCachedWebViewController {
public:
    void webViewDidFinishLoad(UIWebView& webView) override {
        ORBCachedWebViewController::webViewDidFinishLoad(webView);
        ++ends;
    }
    void webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override {
        ORBCachedWebViewController::webViewDidFailLoadWithError(webView, error);
        ++ends;
        ++failures;
    }
    void webPageCachePageIsNotFound() override {
        ++failures;
        ++ends;
    }
    int ends = 0;
    int failures = 0;
};

// The driver with a key window, after the backend and the store.
UITestApp& showApp() {
    static UITestApp* made = [] {
        pageBackend();
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        WayminderWebScreensRegisterClasses();
        NSRegisterClass({.name = "WebPageCacheBenchApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<BenchLoaderWindowDelegate>();
                         }});
        return new UITestApp("WebPageCacheBenchApp");
    }();
    return *made;
}

// The bare web view in the window, as the screen's, loading the file to its finish; milliseconds, or -1.
double bareShow(const std::string& path) {
    auto& app = showApp();
    auto web = UIView::make<UIWebView>(CGRect{{0, 64}, {320, 504}});
    auto watcher = std::make_shared<bench::LoadWatcher>();
    web->setDelegate(watcher);
    app.window()->addSubview(web);
    const auto start = bench::LoadClock::now();
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(path)));
    const bool ended = app.waitFor([&] { return watcher->ends > 0 && !web->isLoading(); }, kShowLimitSeconds);
    const double elapsed = bench::millisecondsSince(start);
    web->setDelegate(nullptr);
    web->removeFromSuperview();
    return ended && watcher->failures == 0 ? elapsed : -1;
}

// The screen from its view's loading to its web view's finish, its view in the window; milliseconds, or -1.
double screenShow(const std::shared_ptr<WebPageCacheRequest>& request) {
    auto& app = showApp();
    auto screen = UIViewController::makeWithNib<TimedCachedScreen>(
        NSString::stringWithText("ORBCachedWebViewController"), nullptr);
    screen->setCacheRequest(request);
    const auto start = bench::LoadClock::now();
    auto view = screen->view();
    view->setFrame(CGRect{{0, 64}, {320, 504}});
    app.window()->addSubview(view);
    auto web = screen->webView();
    const bool ended = app.waitFor([&] { return screen->ends > 0 && web && !web->isLoading(); }, kShowLimitSeconds);
    const double elapsed = bench::millisecondsSince(start);
    view->removeFromSuperview();
    return ended && screen->failures == 0 ? elapsed : -1;
}

void BM_OfflineShow(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display");
        return;
    }
    showApp();
    auto request = std::make_shared<ReservationDetailsPageCacheRequest>();
    request->setPnr(NSString::stringWithText("WMRT01"));
    request->setTravellerName(NSString::stringWithText("Nordvik"));
    // The stored copy, made online once.
    SCNetworkSetOfflineForTesting(false);
    auto listener = std::make_shared<UpdateListener>();
    WebPageCache::sharedWebPageCache()->sendCacheRequest(request, listener);
    if (!showApp().waitFor([&] { return listener->answered; }, kShowLimitSeconds) || !listener->stored) {
        state.SkipWithError("the page could not be stored");
        return;
    }
    const std::string path = WebPageCache::formatFullPathFrom(request->cachedPageRelativeFilePath())->text();
    SCNetworkSetOfflineForTesting(true);
    // Warms the engine.
    (void)bareShow(path);
    (void)screenShow(request);
    std::vector<double> ours, bare;
    {
        const bench::QuietConsole quiet;
        for (auto _ : state) {
            bare.push_back(bareShow(path));
            ours.push_back(screenShow(request));
            if (bare.back() < 0 || ours.back() < 0) {
                state.SkipWithError("a load failed");
                break;
            }
            state.SetIterationTime(ours.back() / 1000);
        }
    }
    SCNetworkSetOfflineForTesting(false);
    state.counters["show_ms"] = bench::median(ours);
    state.counters["bare_ms"] = bench::median(bare);
    state.counters["ratio"] = bench::median(bare) > 0 ? bench::median(ours) / bench::median(bare) : 0;
}
// After the figures that run the loop themselves: the driver's manual clock stays from here on.
BENCHMARK(BM_OfflineShow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
