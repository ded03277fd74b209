// Start-up of an app whose launch asks an off-screen web view for
// "navigator.userAgent", to its first composed frame: WebViewStartup/
// WebViewStartupApp (the cold-start screen of ColdStart/ plus that question)
// against the sum of two floors, WebViewStartup/WebViewStartupBare (the bare
// engine answering the same script in a fresh page) and ColdStart/ColdStartBare
// (the same screen drawn with Cairo alone). All are spawned in every iteration
// and timed to their end; the counters give each one's median time and CPU
// time, floors_ms their sum, ratio the app's median over that sum, and gtk_ms
// the bare engine program ending right after GTK started (GTK's share of the
// engine's start). Goal: ratio at most 1.3. Needs an X display.
#include <benchmark/benchmark.h>

#include "ColdStart/ColdStartImages.h"
#include "WebViewStartup/WebViewBenchRuns.h"

namespace {

void BM_WebViewStartupToFirstFrame(benchmark::State& state) {
    if (!webview_bench::hasDisplay(state)) return;
    const std::string folder = cold_start::imageFolder().path();
    webview_bench::Runs runs;
    for (auto _ : state) {
        if (!runs.run(state, "engine", {WEB_VIEW_STARTUP_BARE})) return;
        if (!runs.run(state, "drawing", {COLD_START_BARE, folder})) return;
        if (!runs.run(state, "gtk", {WEB_VIEW_STARTUP_BARE, "gtk"})) return;
        if (!runs.run(state, "app", {WEB_VIEW_STARTUP_APP, folder})) return;
        state.SetIterationTime(runs.last());
    }
    double app = runs.report(state, "app");
    double floors = runs.report(state, "engine") + runs.report(state, "drawing");
    runs.report(state, "gtk");
    state.counters["floors_ms"] = floors;
    state.counters["ratio"] = floors > 0 ? app / floors : 0;
}
BENCHMARK(BM_WebViewStartupToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
