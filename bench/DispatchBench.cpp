// The cost of the run loop's basic work: posting blocks to the main queue and
// draining them, and firing timers (on the manual clock, so no time is spent waiting).
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <thread>

#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSTimer.h"

namespace {

// Posts a batch of blocks to the main queue from the main thread, then drains it.
void BM_MainQueuePostAndDrain(benchmark::State& state) {
    const auto batch = state.range(0);
    auto runLoop = NSRunLoop::mainRunLoop();
    auto main = dispatch_get_main_queue();
    long ran = 0;
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) dispatch_async(main, [&ran] { ++ran; });
        runLoop->runInMode(NSDefaultRunLoopMode, 0, false);
    }
    if (ran != state.iterations() * batch) state.SkipWithError("blocks were lost");
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_MainQueuePostAndDrain)->Arg(1)->Arg(64);

// Another thread posts while the main run loop sleeps and wakes for the work.
void BM_MainQueuePostFromAnotherThread(benchmark::State& state) {
    auto runLoop = NSRunLoop::mainRunLoop();
    auto main = dispatch_get_main_queue();
    constexpr int kBlocks = 1000;
    for (auto _ : state) {
        long ran = 0;
        std::thread poster([&] {
            for (int i = 0; i < kBlocks; ++i) dispatch_async(main, [&ran] { ++ran; });
        });
        while (ran < kBlocks) runLoop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
        poster.join();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks);
}
BENCHMARK(BM_MainQueuePostFromAnotherThread)->UseRealTime();

// One firing of a repeating timer: the manual clock moves to its fire date and
// the run loop fires it.
void BM_RepeatingTimerFiring(benchmark::State& state) {
    NSManualClock clock;
    long fired = 0;
    auto timer =
        NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&fired](const std::shared_ptr<NSTimer>&) { ++fired; });
    for (auto _ : state) clock.advance(1.0);
    timer->invalidate();
    if (fired != state.iterations()) state.SkipWithError("firings were lost");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RepeatingTimerFiring);

// A one-shot timer made, scheduled and fired, among `range` other waiting timers.
void BM_OneShotTimer(benchmark::State& state) {
    NSManualClock clock;
    std::vector<std::shared_ptr<NSTimer>> waiting;
    for (int64_t i = 0; i < state.range(0); ++i) {
        waiting.push_back(NSTimer::scheduledTimerWithTimeInterval(1e9, false, [](const std::shared_ptr<NSTimer>&) {}));
    }
    long fired = 0;
    for (auto _ : state) {
        NSTimer::scheduledTimerWithTimeInterval(0.5, false, [&fired](const std::shared_ptr<NSTimer>&) { ++fired; });
        clock.advance(0.5);
    }
    for (auto& timer : waiting) timer->invalidate();
    if (fired != state.iterations()) state.SkipWithError("firings were lost");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneShotTimer)->Arg(0)->Arg(100);

}  // namespace
