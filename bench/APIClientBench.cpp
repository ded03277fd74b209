// The API client against the demo backend in the same process, in the same run:
// (1) round trips of "V1/Config/Echo/<text>" through ORBAPIClient, from the
//     call to the success handler on the main queue, against the same requests
//     made with plain libcurl on one reused connection with the same client
//     certificate, CA and headers, each answer decoded with the JSON codec;
// (2) a configuration refresh through ORBConfigService (request, envelope,
//     background save, merge, read-back of the row) against libcurl, decoding
//     and the same key-value writes (ORBConfigService::saveConfiguration) in
//     one background save.
// Both sides keep their connection alive: a client that made a TLS handshake
// and imported its certificate per request would show here.
// The client's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "BenchAppCurl.h"
#include "BenchQuietConsole.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/ORBJsonObject.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "HTTPClient/ORBAPIClient.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "Services/ORBConfigService.h"
#include "TestPKI/TestPKI.h"

namespace {

// The backend, a temporary home, the test CA and the app's store, set up once
// before the client's first use.
DemoBackend& backend() {
    static DemoBackend* running = [] {
        static char home[] = "/tmp/wayminder-api-bench-XXXXXX";
        if (!mkdtemp(home)) std::abort();
        setenv("WAYMINDER_HOME", home, 1);
        setenv("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str(), 1);
        auto* server = new DemoBackend();
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        return server;
    }();
    return *running;
}

void runUntil(const bool& done) {
    auto loop = NSRunLoop::currentRunLoop();
    while (!done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
}

void BM_EchoThroughAPIClient(benchmark::State& state) {
    backend();
    auto client = ORBAPIClient::sharedClient();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bool done = false, echoed = false;
        client->getPath(
            "V1/Config/Echo/bench", nullptr,
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<ORBBaseObject>& result) {
                auto answer = as<NSDictionary>(as<ORBJsonObject>(result)->json());
                echoed = answer && answer->objectForKey("InputEchoed");
                done = true;
            },
            [&](const std::shared_ptr<NKHTTPRequestOperation>&, const std::shared_ptr<NSError>&) { done = true; });
        runUntil(done);
        if (!echoed) state.SkipWithError("the echo failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EchoThroughLibcurl(benchmark::State& state) {
    std::string url = backend().baseURL() + "V1/Config/Echo/bench";
    bench::AppCurl curl;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        auto answer = as<NSDictionary>(curl.get(url));
        if (!answer || !answer->objectForKey("InputEchoed"))
            state.SkipWithError(("the echo failed: " + curl.error + " " + curl.body).c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ConfigurationRefreshThroughService(benchmark::State& state) {
    backend();
    auto location = std::shared_ptr<CLLocation>();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        bool done = false, stored = false;
        ORBConfigService::getConfigurationWithLocation(location,
                                                       [&](bool success, const std::shared_ptr<ORBBaseObject>& result) {
                                                           stored = success && as<ORBJsonObject>(result)->result();
                                                           done = true;
                                                       });
        runUntil(done);
        if (!stored) state.SkipWithError("the refresh failed");
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ConfigurationRefreshThroughLibcurl(benchmark::State& state) {
    std::string url = backend().baseURL() + "V1/Config/GetConfiguration/0.000000/0.000000";
    bench::AppCurl curl;
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        id answer = curl.get(url);
        bool done = false;
        CDKCoreDataAction::saveDataInBackgroundWithBlock(
            [answer](const std::shared_ptr<NSManagedObjectContext>& context) {
                ORBConfigService::saveConfiguration(answer, context);
            },
            [&] { done = true; });
        runUntil(done);
        if (!answer || !ConfigurationMO::findFirstInContext(CDK_defaultContext()))
            state.SkipWithError("the refresh failed");
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EchoThroughAPIClient)->UseRealTime();
BENCHMARK(BM_EchoThroughLibcurl)->UseRealTime();
BENCHMARK(BM_ConfigurationRefreshThroughService)->UseRealTime();
BENCHMARK(BM_ConfigurationRefreshThroughLibcurl)->UseRealTime();

}  // namespace
