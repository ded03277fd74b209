// The web view benchmarks' bookkeeping: each iteration spawns the program
// measured and its references one after the other (so that a busy machine
// weighs on all alike), keeps their times and reports medians and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "BenchSpawn.h"

namespace webview_bench {

// The engine needs an X display; without one the benchmark says so instead of failing its programs.
inline bool hasDisplay(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (display && *display) return true;
    state.SkipWithError("needs an X display (run under xvfb-run -a)");
    return false;
}

class Runs {
public:
    // Spawns the program (with the environment changes of bench::spawnAndWait) and keeps its time under
    // `name`; false (and the benchmark stopped) when it failed.
    bool run(benchmark::State& state, const std::string& name, const std::vector<std::string>& arguments,
             const std::vector<std::string>& environmentChanges = {}) {
        auto result = bench::spawnAndWait(arguments, environmentChanges);
        if (!result.ok) {
            state.SkipWithError((name + " failed its check").c_str());
            return false;
        }
        seconds_[name].push_back(result.seconds);
        cpu_[name].push_back(result.cpuSeconds);
        last_ = result.seconds;
        return true;
    }
    double last() const { return last_; }

    // The median time to the end, in milliseconds, and the median CPU time, as counters.
    double report(benchmark::State& state, const std::string& name) {
        double time = median(seconds_[name]) * 1e3;
        state.counters[name + "_ms"] = time;
        state.counters[name + "_cpu_ms"] = median(cpu_[name]) * 1e3;
        return time;
    }

private:
    static double median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        std::size_t middle = values.size() / 2;
        return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    }
    std::map<std::string, std::vector<double>> seconds_, cpu_;
    double last_ = 0;
};

}  // namespace webview_bench
