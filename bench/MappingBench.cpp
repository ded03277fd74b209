// The cost of a bookings refresh: an active-bookings answer of 20 and of 200
// bookings (bench/BenchDocuments.h) decoded and mapped onto Booking trees in
// one background save of the app's store (a file in a temporary home), with
// the merge into the main context before the completion runs on the main
// queue, as the travel service does it:
//   Mapping/New/N       the bookings are not stored yet (the store is emptied
//                       between iterations, outside the measurement)
//   Mapping/Refresh/N   the same answer again onto the stored bookings, which
//                       are rewritten in place
// "per_booking" is the time per booking; it stays flat when the cost grows
// linearly with the answer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "BenchDocuments.h"
#include "BenchQuietConsole.h"
#include "CoreData/CoreData.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "DataObjects/NSManagedObject+json.h"
#include "Foundation/Foundation.h"
#include "Foundation/NSRunLoop.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"

namespace {

// A fresh home with the app's store, for the life of the program.
void setUpStore() {
    static bool done = [] {
        auto folder = std::filesystem::temp_directory_path() / ("wayminder-mapping-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        setenv("WAYMINDER_HOME", folder.c_str(), 1);
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupAutoMigratingCoreDataStack();
        std::atexit([] { std::filesystem::remove_all(std::getenv("WAYMINDER_HOME")); });
        return true;
    }();
    (void)done;
}

// The answer mapped in one background save; returns when the completion has run on this (the main) thread.
void refresh(const std::shared_ptr<NSData>& answer) {
    bool completed = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock(
        [&](const std::shared_ptr<NSManagedObjectContext>& context) {
            auto document = as<NSDictionary>(objectFromJSONData(*answer));
            auto bookings = document ? as<NSArray>(document->objectForKey("booking")) : nullptr;
            auto entity = BookingMO::entityDescriptionInContext(context);
            for (std::size_t i = 0; bookings && i < bookings->count(); ++i) {
                auto json = as<NSDictionary>(bookings->objectAtIndex(i));
                auto existing = BookingMO::findByPnr(as<NSString>(json->objectForKey("Reference")), context);
                managedObjectFromJSON(json, existing, entity, context);
            }
        },
        [&] { completed = true; });
    while (!completed) NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
}

void emptyStore() {
    CDKCoreDataAction::saveDataWithBlock(
        [](const std::shared_ptr<NSManagedObjectContext>& context) { BookingMO::truncateAllInContext(context); });
    CDK_defaultContext()->reset();
}

void MappingNew(benchmark::State& state) {
    setUpStore();
    const int count = static_cast<int>(state.range(0));
    const auto answer = NSData::dataWithString(bench::bookingsAnswer(count));
    const bench::QuietConsole quiet;
    for (auto _ : state) {
        state.PauseTiming();
        emptyStore();
        state.ResumeTiming();
        refresh(answer);
    }
    if (BookingMO::countOfEntitiesWithContext(CDK_defaultContext()) != static_cast<std::size_t>(count)) {
        state.SkipWithError("the bookings were not all stored");
    }
    state.counters["per_booking"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MappingNew)->Name("Mapping/New")->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

void MappingRefresh(benchmark::State& state) {
    setUpStore();
    const int count = static_cast<int>(state.range(0));
    const auto answer = NSData::dataWithString(bench::bookingsAnswer(count));
    emptyStore();
    refresh(answer);
    const bench::QuietConsole quiet;
    for (auto _ : state) refresh(answer);
    if (BookingMO::countOfEntitiesWithContext(CDK_defaultContext()) != static_cast<std::size_t>(count)) {
        state.SkipWithError("the bookings were not all stored");
    }
    state.counters["per_booking"] =
        benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MappingRefresh)->Name("Mapping/Refresh")->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
