// The offline web pages, with the demo backend and its portal in the same
// process. Each figure runs against its reference in the same run.
// (1) Update: the portal's reservation page of WMRT01 with its files through
//     WebPageCache online, from the request to the listener's answer (the
//     page, its style sheet, script and pictures fetched, rewritten, saved
//     under fresh names and swapped into the page's folder), against plain
//     libcurl fetching the same nine files over TLS with the same concurrency
//     (the page; then its six files at once; the style sheet's two pictures
//     as soon as the sheet has come) and writing them into a folder the way
//     the app writes its files (atomically, each flushed to the disk).
// The app's log lines go to standard error; run with 2>/dev/null.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchAppCurl.h"
#include "BenchTemporaryHome.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSData.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "HTTPClient/WebContent/CacheRequests/ReservationDetailsPageCacheRequest.h"
#include "HTTPClient/WebContent/WebPageCache.h"
#include "HTTPClient/WebContent/WebPageCacheListener.h"
#include "Managers/ORBSettingsManager.h"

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

// Fetches a file with its own connection, writes it, then its children at once.
class ReferenceFetch {
public:
    explicit ReferenceFetch(const ReferenceFile& file) : file_(file) {
        for (const auto& child : file.children) children_.push_back(std::make_unique<ReferenceFetch>(child));
    }
    // Writes the file as `name`, its children as `name`-1, -2, ...
    bool run(const std::filesystem::path& folder, const std::string& name) {
        bool fetched = curl_.download(file_.url);
        // Written as the app writes its files: atomically, flushed to the disk.
        if (fetched) fetched = NSData::dataWithString(curl_.body)->writeToFile((folder / name).string(), true, nullptr);
        std::vector<char> results(children_.size(), 0);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < children_.size(); ++i)
            threads.emplace_back(
                [&, i] { results[i] = children_[i]->run(folder, name + "-" + std::to_string(i + 1)); });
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

}  // namespace
