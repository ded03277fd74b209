// The refresh of all bookings against the demo backend in the same process,
// with the demo profile logged in and holding 20 or 200 generated bookings:
//   BookingsRefresh/App/N        ORBTravelManager::fetchAllBookingsWithCallBack,
//                                from the call to its callback on the main
//                                queue: the request through the API client, the
//                                envelope, the mapping and stale removal in one
//                                background save, the merge and the read-back;
//   BookingsRefresh/Reference/N  the same "V1/Travel/ActiveFullBookings" answer
//                                fetched with plain libcurl on one reused
//                                connection with the same client certificate
//                                and headers, decoded with the JSON codec and
//                                mapped with the mapper in one background save
//                                (the stored bookings looked up by reference in
//                                one fetch) with the same stale removal.
// Both sides rewrite the same stored bookings in place (the app's store is a
// file in a temporary home, as on the phone). Counters:
//   per_booking   the (real) time per booking; it stays flat when the cost grows linearly;
//   cpu_per_booking  the processor time of the whole process (client, server
//                 and save queue) per booking, which other load on the core
//                 does not inflate as it does the real time;
//   heap_in_use   glibc's heap in use (mallinfo2: arena blocks and mapped
//                 blocks) after the side's last refresh. The program runs with
//                 a single malloc arena so that the count covers every thread.
// The client's log lines go to a null sink inside the timed loops (BenchQuietConsole.h), the set-up's to
// standard error.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <unordered_map>

#include "BenchAppCurl.h"
#include "BenchDemoBookings.h"
#include "BenchQuietConsole.h"
#include "BenchTemporaryHome.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/NSManagedObject+json.h"
#include "DataObjects/ORBJsonObject.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Managers/ORBTravelManager.h"

namespace {

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

// The backend, a temporary home with the app's store, the test CA and the
// demo profile logged in, set up once; then the profile holds `count`
// generated bookings, which one refresh through the app has stored (and
// which logged the device in again after the backend's reset).
DemoBackend& backendWith(std::size_t count) {
    static DemoBackend* running = [] {
        // Every thread allocates from the main arena, which mallinfo2 reports.
        mallopt(M_ARENA_MAX, 1);
        bench::useTemporaryHome("wayminder-bookings-bench");
        auto* server = new DemoBackend();
        setenv("WAYMINDER_API_URL", server->baseURL().c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        bench::logInDemoProfile();
        return server;
    }();
    bench::storeGeneratedBookings(*running, count);
    return *running;
}

// The answer's bookings mapped onto the stored ones of their references in
// one background save, then every profile booking the mapping did not stamp
// deleted; true when the answer had a list and the completion has run.
bool saveAsReference(const id& answer) {
    auto document = as<NSDictionary>(answer);
    auto bookings = document ? as<NSArray>(document->objectForKey("booking")) : nullptr;
    if (!bookings) return false;
    bool done = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&bookings](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto start = NSDate::date();
            auto entity = BookingMO::entityDescriptionInContext(context);
            // The stored bookings looked up by reference in one fetch.
            std::unordered_map<std::string, std::shared_ptr<BookingMO>> stored;
            auto all = BookingMO::findAllInContext(context);
            for (std::size_t i = 0; i < all->count(); ++i) {
                auto booking = as<BookingMO>(all->objectAtIndex(i));
                stored.try_emplace(booking->reference()->text(), booking);
            }
            for (std::size_t i = 0; i < bookings->count(); ++i) {
                auto json = as<NSDictionary>(bookings->objectAtIndex(i));
                auto& existing = stored[as<NSString>(json->objectForKey("Reference"))->text()];
                existing = as<BookingMO>(managedObjectFromJSON(json, existing, entity, context));
                existing->setAddedAnonymouslyValue(false);
            }
            auto stale = BookingMO::findBookingsSynchedEarlierThen(start, context);
            for (std::size_t i = 0; stale && i < stale->count(); ++i) {
                auto booking = as<BookingMO>(stale->objectAtIndex(i));
                if (!booking->addedAnonymouslyValue()) context->deleteObject(booking);
            }
        },
        [&] { done = true; });
    bench::runUntil(done);
    return true;
}

void setCounters(benchmark::State& state, std::size_t count, double processorSeconds) {
    state.counters["cpu_per_booking"] = benchmark::Counter(
        processorSeconds / static_cast<double>(count * static_cast<std::size_t>(state.iterations())));
    state.counters["per_booking"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["heap_in_use"] = benchmark::Counter(static_cast<double>(heapInUse()), benchmark::Counter::kDefaults,
                                                       benchmark::Counter::kIs1024);
}

void RefreshThroughApp(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    backendWith(count);
    const double processor = processSeconds();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        if (!bench::refreshThroughApp()) state.SkipWithError("the refresh failed");
    }
    const double used = processSeconds() - processor;
    if (bench::storedBookings() != count) state.SkipWithError("the bookings were not all stored");
    setCounters(state, count, used);
}

void RefreshAsReference(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string url = backendWith(count).baseURL() + "V1/Travel/ActiveFullBookings";
    // The app's body: the position, none known.
    const std::string position = R"({"latitude":"0.000000","longitude":"0.000000"})";
    bench::AppCurl curl;
    const double processor = processSeconds();
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        if (!saveAsReference(curl.post(url, position)))
            state.SkipWithError(("the refresh failed: " + curl.body).c_str());
    }
    const double used = processSeconds() - processor;
    if (bench::storedBookings() != count) state.SkipWithError("the bookings were not all stored");
    setCounters(state, count, used);
}

// Side by side: each count through the app, then the reference on the same store.
BENCHMARK(RefreshThroughApp)->Name("BookingsRefresh/App")->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefreshAsReference)->Name("BookingsRefresh/Reference")->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefreshThroughApp)->Name("BookingsRefresh/App")->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RefreshAsReference)
    ->Name("BookingsRefresh/Reference")
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
