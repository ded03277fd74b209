// One check of the new-version checker, from checkForNewVersion to the
// delegate's answer, against the demo store lookup on the loopback: the
// check's thread, its blocking GET, the decode and the four waiting hand-overs
// to the main thread (with the user-defaults write of the check's date).
// BM_PlainLookupAndDecode is the floor: the same blocking GET and a decode of
// its body with the JSON codec, on one thread. Goal: at most 1.3 times the floor.
// BM_CheckDateWrite is the share of the user-defaults write and synchronise that
// follows every check.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "DemoAppStoreLookup/DemoAppStoreLookup.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "VersionChecker/VersionChecker.h"

namespace {

constexpr char kBundleID[] = "com.quillfare.wayminder";
constexpr uint64_t kStoreID = 904052407;

// The lookup with one app record, a temporary home, and the lookup's address, set once before the
// checker's first use.
DemoAppStoreLookup& lookup() {
    static DemoAppStoreLookup* running = [] {
        static char home[] = "/tmp/wayminder-version-check-bench-XXXXXX";
        if (!mkdtemp(home)) std::abort();
        setenv("WAYMINDER_HOME", home, 1);
        auto* server = new DemoAppStoreLookup();
        server->setCatalogue({{.bundleId = kBundleID,
                               .version = "2.0",
                               .releaseNotes = "Seat maps, gate alerts and a faster boarding pass",
                               .trackId = static_cast<std::int64_t>(kStoreID),
                               .trackViewUrl = "https://apps.example/app/id904052407"}});
        setenv("WAYMINDER_STORE_LOOKUP_URL", (server->baseURL() + "/").c_str(), 1);
        return server;
    }();
    return *running;
}

// Answers as the app shell does: records the version as seen and declines the alert.
class ShellLikeDelegate : public VersionCheckerDelegate {
public:
    bool VersionCheckerDidDetectNewVersion(const std::shared_ptr<NSString>&,
                                           const std::shared_ptr<NSString>&) override {
        ++answers;
        return true;
    }
    bool VersionCheckerDidNotDetectNewVersion() override {
        ++answers;
        return true;
    }
    bool VersionCheckerVersionCheckDidFailWithError(const std::shared_ptr<NSError>&) override {
        ++answers;
        failed = true;
        return true;
    }
    std::optional<bool> VersionCheckerShouldDisplayNewVersion(const std::shared_ptr<NSString>&,
                                                              const std::shared_ptr<NSString>&) override {
        return false;
    }
    long answers = 0;
    bool failed = false;
};

void BM_CheckerCheck(benchmark::State& state) {
    lookup();
    auto checker = VersionChecker::create();
    checker->setCheckAtLaunch(false);
    checker->setApplicationVersion(NSStr("1.9"));
    checker->setApplicationBundleID(NSStr(kBundleID));
    checker->setAppStoreCountry(NSStr("us"));
    checker->setAppStoreID(kStoreID);
    auto delegate = std::make_shared<ShellLikeDelegate>();
    checker->setDelegate(delegate);
    auto loop = NSRunLoop::currentRunLoop();
    loop->runInMode(NSDefaultRunLoopMode, 0, false);  // the queued launch step (checkAtLaunch off)
    for (auto _ : state) {
        const long before = delegate->answers;
        checker->checkForNewVersion();
        while (delegate->answers == before) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
    }
    if (delegate->failed) state.SkipWithError("a check failed");
}
BENCHMARK(BM_CheckerCheck)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainLookupAndDecode(benchmark::State& state) {
    auto url = NSURL::URLWithString(lookup().url("/us/lookup?id=" + std::to_string(kStoreID)));
    auto request = NSURLRequest::requestWithURL(url, NSURLRequestReloadIgnoringLocalCacheData, 60);
    for (auto _ : state) {
        std::shared_ptr<NSURLResponse> response;
        std::shared_ptr<NSError> error;
        auto data = NSURLConnection::sendSynchronousRequest(request, &response, &error);
        if (!data) {
            state.SkipWithError("the lookup failed");
            break;
        }
        auto answer = objectFromJSONData(*data);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_PlainLookupAndDecode)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The share of the check's date, which the checker writes and synchronises after every check.
void BM_CheckDateWrite(benchmark::State& state) {
    lookup();
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (auto _ : state) {
        defaults->setObjectForKey(NSDate::date(), "VersionCheckerLastChecked");
        benchmark::DoNotOptimize(defaults->synchronize());
    }
}
BENCHMARK(BM_CheckDateWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
