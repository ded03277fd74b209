// The web purchase flows on the real engine (needs an X display), with the
// demo portal in process on TLS and the test authority as SSL_CERT_FILE; the
// engine is warmed by one load before the figures. Each figure against its
// reference in the same run, medians in milliseconds and their ratio:
// - open to shown: from opening a self-help page in the after-sale flow to the
//   start page's finish (the screen pushed), for a guest against a bare
//   UIWebView loading the same URL to its finish, and for a logged-in user
//   against that plus one LoginView round trip through the API client
//   measured alone. Goal: ratio at most 1.3.
// - navigation: a chain of 50 portal pages, each forwarding to the next,
//   through the after-sale rule (request cache, patterns, watchdog re-arm,
//   loader) against the same chain in a web view whose delegate allows
//   everything. Goal: ratio at most 1.1.
// - trust path: the first https load of the process (the engine's refusal,
//   the trust evaluation and the second attempt), then a second https load,
//   against the same page over http from a plain TestServer.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchLoaderWindowDelegate.h"
#include "BenchQuietConsole.h"
#include "BenchWebLoads.h"
#include "Controllers/AfterSale/ORBAfterSaleController.h"
#include "Controllers/AfterSale/ORBAfterSaleProcess.h"
#include "Controllers/SMMenuController.h"
#include "Controllers/WebView/ORBWebViewController.h"
#include "Controllers/WebView/WayminderWebScreens.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "Managers/ORBUserManager.h"
#include "Misc/WayminderAppClasses.h"
#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIWebView.h"
#include "UIKitWebView/UIWebViewDelegate.h"

namespace {

// A guard against a hang, never a figure.
constexpr double kLimitSeconds = 120;
constexpr int kChainLength = 50;
const char* const kPage =
    "<!DOCTYPE html><html><head><meta name='viewport' content='width=320'><title>Bench</title></head>"
    "<body style='margin:0'><header style='height:48px;background:#0b3d91'></header>"
    "<h1>Baggage</h1><p>Every ticket holds one bag of 8 kg in the cabin.</p></body></html>";

using Clock = bench::LoadClock;
using bench::LoadWatcher;
using bench::median;
using bench::millisecondsSince;

// The portal, the app's classes, a home with an in-memory store, the driver
// with the side-menu container at the window's root.
struct World {
    DemoBackend* backend = nullptr;
    std::unique_ptr<UITestApp> app;
    std::shared_ptr<SMMenuController> menu;
    TestServer plain;

    World() {
        static std::string home =
            (std::filesystem::temp_directory_path() / ("wayminder-web-bench-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(home);
        std::atexit([] { std::filesystem::remove_all(home); });
        setenv("WAYMINDER_HOME", home.c_str(), 1);
        setenv("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str(), 1);
        unsetenv("SSL_CERT_DIR");
        backend = new DemoBackend();
        setenv("WAYMINDER_API_URL", backend->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        WayminderWebScreensRegisterClasses();
        NSRegisterClass({.name = "WebPurchaseBenchApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<BenchLoaderWindowDelegate>();
                         }});
        app = std::make_unique<UITestApp>("WebPurchaseBenchApp");
        menu = SMMenuController::makeWithRootViewController(UIViewController::make());
        app->window()->setRootViewController(menu);
        app->advance(0.5);
        const TestAnswer html =
            TestAnswer().withHeader("Content-Type", "text/html; charset=utf-8").withHeader("Cache-Control", "no-store");
        backend->script("portal/bench/page", DemoAnswer::raw(html.withBody(kPage)), 1 << 20);
        plain.answer("/bench/page", html.withBody(kPage));
        for (int i = 0; i < kChainLength; ++i) {
            const std::string body = i + 1 < kChainLength
                                         ? "<html><body><p>Page " + std::to_string(i) +
                                               "</p><script>location.replace('/bench/chain/" + std::to_string(i + 1) +
                                               "')</script></body></html>"
                                         : std::string("<html><body><p>The last page</p></body></html>");
            backend->script("portal/bench/chain/" + std::to_string(i), DemoAnswer::raw(html.withBody(body)), 1 << 20);
        }
    }
    std::string portal(const std::string& path) const { return backend->portalURL() + path; }
};

World& world() {
    static World* made = new World();
    return *made;
}

// A bare web view in the window loading the URL until its load ended `ends`
// times with the web view idle and the page's address holding `last`; milliseconds, or -1.
double bareLoad(const std::string& url, const std::string& last = "") {
    auto& w = world();
    auto web = UIView::make<UIWebView>(CGRect{{0, 64}, {320, 504}});
    auto watcher = std::make_shared<LoadWatcher>();
    web->setDelegate(watcher);
    w.app->window()->addSubview(web);
    const auto start = Clock::now();
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(NSStr(url))));
    const bool ended = w.app->waitFor(
        [&] {
            if (watcher->ends == 0 || web->isLoading()) return false;
            if (last.empty()) return true;
            auto request = web->request();
            return request && request->URL()->absoluteString()->text().find(last) != std::string::npos;
        },
        kLimitSeconds);
    const double elapsed = millisecondsSince(start);
    web->setDelegate(nullptr);
    web->removeFromSuperview();
    return ended && watcher->failures == 0 ? elapsed : -1;
}

// Opens the URL in the after-sale flow; until the start page's finish (or,
// with `last`, until the page holding it has loaded); milliseconds, or -1.
double flowLoad(const std::string& url, const std::string& last = "") {
    auto& w = world();
    auto process = std::make_shared<ORBAfterSaleProcess>();
    process->setStartURL(NSURL::URLWithString(NSStr(url)));
    process->setAnalyticsCode(NSStr("bench"));
    process->setSuccessPattern(NSStr("/extras/done"));
    process->setFailPattern(NSStr("/extras/failed"));
    auto controller = ORBAfterSaleController::initWithProcess(process);
    const auto start = Clock::now();
    controller->startProcessWithCompletion(nullptr);
    auto screen = std::dynamic_pointer_cast<ORBWebViewController>(controller->webViewController());
    if (!screen) return -1;
    const bool shown = w.app->waitFor(
        [&] {
            if (!screen->startPageIsLoaded()) return false;
            if (last.empty()) return true;
            auto web = screen->webView();
            auto request = web ? web->request() : nullptr;
            return !web->isLoading() && request &&
                   request->URL()->absoluteString()->text().find(last) != std::string::npos;
        },
        kLimitSeconds);
    const double elapsed = millisecondsSince(start);
    const bool failed = controller->visitEnded();
    controller->webViewControllerCloseTouched(*screen);
    w.app->advance(1.0);
    return shown && !failed ? elapsed : -1;
}

// The first https load of the process: registered first, so that it runs before any other.
void BM_TrustPathFirstHttpsLoad(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display");
        return;
    }
    auto& w = world();
    std::vector<double> first, second, http;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        first.push_back(bareLoad(w.portal("bench/page")));
        second.push_back(bareLoad(w.portal("bench/page")));
        http.push_back(bareLoad(w.plain.url("/bench/page")));
        if (first.back() < 0 || second.back() < 0 || http.back() < 0) {
            state.SkipWithError("a load failed");
            return;
        }
        state.SetIterationTime(first.back() / 1000);
    }
    state.counters["first_https_ms"] = median(first);
    state.counters["second_https_ms"] = median(second);
    state.counters["http_ms"] = median(http);
    state.counters["ratio"] = median(http) > 0 ? median(first) / median(http) : 0;
}
BENCHMARK(BM_TrustPathFirstHttpsLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_OpenToShownGuest(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display");
        return;
    }
    auto& w = world();
    const std::string url = w.portal("bench/page");
    (void)bareLoad(url);  // warms the engine
    std::vector<double> flow, bare;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bare.push_back(bareLoad(url));
        flow.push_back(flowLoad(url));
        if (bare.back() < 0 || flow.back() < 0) {
            state.SkipWithError("a load failed");
            return;
        }
        state.SetIterationTime(flow.back() / 1000);
    }
    state.counters["flow_ms"] = median(flow);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(bare) > 0 ? median(flow) / median(bare) : 0;
}
BENCHMARK(BM_OpenToShownGuest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_OpenToShownLoggedIn(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display");
        return;
    }
    auto& w = world();
    bool done = false, loggedIn = false;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(DemoBackend::kDemoProfile), NSStr("Fjord-Demo-42"), nullptr,
                                                      [&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
                                                          loggedIn = ok;
                                                          done = true;
                                                      });
    if (!w.app->waitFor([&] { return done; }, kLimitSeconds) || !loggedIn) {
        state.SkipWithError("the log-in failed");
        return;
    }
    const std::string url = w.portal("bench/page");
    auto handOver = [&] {
        bool answered = false;
        const auto start = Clock::now();
        ORBUserManager::sharedORBUserManager()->saveCookiesToInternetPortalWithUrl(
            NSURL::URLWithString(NSStr(url)), [&](bool, const std::shared_ptr<ORBBaseObject>&) { answered = true; });
        return w.app->waitFor([&] { return answered; }, kLimitSeconds) ? millisecondsSince(start) : -1;
    };
    (void)flowLoad(url);
    std::vector<double> flow, bare, loginView;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bare.push_back(bareLoad(url));
        loginView.push_back(handOver());
        flow.push_back(flowLoad(url));
        if (bare.back() < 0 || loginView.back() < 0 || flow.back() < 0) {
            state.SkipWithError("a load or hand-over failed");
            return;
        }
        state.SetIterationTime(flow.back() / 1000);
    }
    const double reference = median(bare) + median(loginView);
    state.counters["flow_ms"] = median(flow);
    state.counters["bare_ms"] = median(bare);
    state.counters["loginview_ms"] = median(loginView);
    state.counters["ratio"] = reference > 0 ? median(flow) / reference : 0;
    ORBUserManager::logOut();
}
BENCHMARK(BM_OpenToShownLoggedIn)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

void BM_NavigationChainOf50Pages(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("needs an X display");
        return;
    }
    auto& w = world();
    const std::string url = w.portal("bench/chain/0");
    const std::string last = "bench/chain/" + std::to_string(kChainLength - 1);
    std::vector<double> flow, bare;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bare.push_back(bareLoad(url, last));
        flow.push_back(flowLoad(url, last));
        if (bare.back() < 0 || flow.back() < 0) {
            state.SkipWithError("a chain did not reach its last page");
            return;
        }
        state.SetIterationTime(flow.back() / 1000);
    }
    state.counters["flow_ms"] = median(flow);
    state.counters["bare_ms"] = median(bare);
    state.counters["ratio"] = median(bare) > 0 ? median(flow) / median(bare) : 0;
}
BENCHMARK(BM_NavigationChainOf50Pages)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
