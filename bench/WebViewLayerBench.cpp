// Refreshing a 320 x 504-point web view's layer from the engine after it drew
// (the display tick's step for a damaged web view: the page's 640 x 1008
// pixels become the layer's contents) against a plain blit of the same pixels
// (Cairo painting them into a new image surface that becomes a CGImage). Each iteration changes the page's colour,
// waits (untimed) until the engine reports the damage, then times the refresh and the blit one after the other; the
// counters give each one's median in microseconds and ratio the refresh's over the blit's. Goal: ratio at most 3. Needs
// an X display.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "UIKitWebView/UIWebView.h"
#include "UIWebViewEngine.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_WebViewLayerRefresh(benchmark::State& state) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        state.SkipWithError("needs an X display (run under xvfb-run -a)");
        return;
    }
    auto webView = UIView::make<UIWebView>(CGRect{{0, 0}, {320, 504}});
    webView->loadHTMLString(
        NSString::stringWithText("<html><body style='margin:0'><div id='box' style='height:2000px;"
                                 "background:linear-gradient(#f00,#00f)'>Gate 7</div></body></html>"),
        nullptr);
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (webView->isLoading() && Clock::now() < deadline) {
        NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, 0.05, true);
    }
    if (webView->isLoading()) {
        state.SkipWithError("the page did not load");
        return;
    }
    const auto& layer = *webView->layer();
    std::vector<double> refresh;
    std::vector<double> blit;
    int round = 0;
    for (auto _ : state) {
        // New pixels: the engine draws them and reports the damage (not timed).
        char script[160];
        std::snprintf(script, sizeof script,
                      "document.getElementById('box').style.background = 'linear-gradient(#%06x, #0%05x)'; 0",
                      (round * 7919) & 0xffffff, (round * 104729) & 0xfffff);
        ++round;
        (void)webView->stringByEvaluatingJavaScriptFromString(NSString::stringWithText(script));
        if (!UIWebViewEngine::pumpUntil([&] { return layer.needsDisplay(); }, 10)) {
            state.SkipWithError("the engine reported no damage");
            return;
        }
        const auto start = Clock::now();
        webView->displayLayer(*webView->layer());
        const auto refreshed = Clock::now();
        const auto image = std::dynamic_pointer_cast<CGImage>(webView->layer()->contents());
        if (!image || image->width() != 640 || image->height() != 1008) {
            state.SkipWithError("the layer holds no 640 x 1008 image");
            return;
        }
        const auto blitStart = Clock::now();
        // The plain blit: the same pixels painted into a new surface that becomes an image.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 640, 1008);
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr, image->cairoSurface(), 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        auto copy = std::make_shared<CGImage>(surface, false);
        cairo_surface_destroy(surface);
        const auto blitEnd = Clock::now();
        benchmark::DoNotOptimize(copy);
        // The display tick would have cleared the mark: clear it the same way.
        webView->layer()->displayIfNeeded();
        refresh.push_back(std::chrono::duration<double, std::micro>(refreshed - start).count());
        blit.push_back(std::chrono::duration<double, std::micro>(blitEnd - blitStart).count());
        state.SetIterationTime(std::chrono::duration<double>(refreshed - start).count());
    }
    const double refreshMedian = median(refresh);
    const double blitMedian = median(blit);
    state.counters["refresh_us"] = refreshMedian;
    state.counters["blit_us"] = blitMedian;
    state.counters["ratio"] = blitMedian > 0 ? refreshMedian / blitMedian : 0;
}
BENCHMARK(BM_WebViewLayerRefresh)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(50);

}  // namespace
