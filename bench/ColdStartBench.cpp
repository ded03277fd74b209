// Cold start to the first frame, headless: the time from spawning a process to
// its end, for the small app of ColdStart/ColdStartApp.cpp (a window with a
// 44-point bar image, 20 labels, 10 image views and 5 buttons, launched by its
// delegate's class name, laid out, drawn and composed into the screen's first
// frame) against the bare program of ColdStart/ColdStartBare.cpp (the pinned
// fonts and Cairo set up, the same images and texts drawn into a 640 x 1136
// image). Each program ends as soon as its frame is made and checked; a program
// that fails its check fails the benchmark. Goal: the app within 1.5 times the
// bare program.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSpawn.h"
#include "ColdStart/ColdStartImages.h"

namespace {

// Spawns the program on the image folder and waits for it to end, once per
// iteration; an exit other than 0 stops the benchmark with an error. Besides
// the time to its end, the CPU time the program used (user and system, in
// milliseconds per run), which a busy machine disturbs less.
void spawnEachIteration(benchmark::State& state, const char* program) {
    double cpu = 0;
    for (auto _ : state) {
        auto run = bench::spawnAndWait({program, cold_start::imageFolder().path()});
        if (!run.ok) {
            state.SkipWithError("the program did not make its frame");
            return;
        }
        cpu += run.cpuSeconds;
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_ColdStartSmallApp(benchmark::State& state) { spawnEachIteration(state, COLD_START_APP); }
BENCHMARK(BM_ColdStartSmallApp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColdStartBareCairo(benchmark::State& state) { spawnEachIteration(state, COLD_START_BARE); }
BENCHMARK(BM_ColdStartBareCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
