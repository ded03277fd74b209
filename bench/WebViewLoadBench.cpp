// The web view's first load, from process start to the first script answer:
// WebViewStartup/WebViewLoadApp (an app whose 320 x 504-point web view loads a
// small page from a loopback server and, once it has finished, answers
// "document.title") against WebViewStartup/WebViewLoadBare (the bare engine
// loading the same page in a page of the same size and answering the same
// script). Both are spawned in every iteration and timed to their end; the
// counters give each one's median time and CPU time, and ratio the app's
// median over the bare engine's. Goal: ratio at most 1.2. Needs an X display.
#include <benchmark/benchmark.h>

#include "TestServer/TestServer.h"
#include "WebViewStartup/WebViewBenchPage.h"
#include "WebViewStartup/WebViewBenchRuns.h"

namespace {

void BM_WebViewFirstLoadAndAnswer(benchmark::State& state) {
    if (!webview_bench::hasDisplay(state)) return;
    TestServer server;
    server.answer(webview_bench::kPagePath,
                  TestAnswer().withHeader("Content-Type", "text/html; charset=utf-8").withBody(webview_bench::kPage));
    const std::string url = server.url(webview_bench::kPagePath);
    webview_bench::Runs runs;
    for (auto _ : state) {
        if (!runs.run(state, "bare", {WEB_VIEW_LOAD_BARE, url})) return;
        if (!runs.run(state, "app", {WEB_VIEW_LOAD_APP, url})) return;
        state.SetIterationTime(runs.last());
    }
    double app = runs.report(state, "app");
    double bare = runs.report(state, "bare");
    state.counters["ratio"] = bare > 0 ? app / bare : 0;
}
BENCHMARK(BM_WebViewFirstLoadAndAnswer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
