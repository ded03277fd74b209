// Remote images in image views: loads of a URL whose image is already in the
// shared image cache (the category's hit path: the cache lookup, the view's
// operation forgotten, the image set), against the bare work of a hit (a
// lookup in an NSCache by the URL's text and the image set on the view).
// Counters: ns_per_load, and ratio against the reference measured in the same
// run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSCache.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKNetworking/NKImageCache.h"
#include "NKNetworking/UIImageView+NKNetworking.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

namespace {

constexpr int kLoads = 1000;
const char* const kURL = "https://127.0.0.1:8443/images/banner1.png";

std::shared_ptr<UIImage> bannerImage() {
    static const auto image = std::make_shared<UIImage>(320, 120, std::vector<uint32_t>(320 * 120, 0xFF336699u));
    return image;
}

// Nanoseconds per load of `loads` (one batch of kLoads each iteration).
double nanosecondsPerLoad(benchmark::State& state, double seconds) {
    return seconds * 1e9 / (double(state.iterations()) * kLoads);
}

double& referenceNanoseconds() {
    static double value = 0;
    return value;
}

void BM_CacheLookupAndSetImage(benchmark::State& state) {
    auto cache = std::make_shared<NSCache>();
    const auto key = NSString::stringWithText(kURL);
    cache->setObjectForKey(bannerImage(), key);
    auto view = UIView::make<UIImageView>(CGRectMake(0, 0, 320, 120));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLoads; ++i) {
            view->setImage(std::static_pointer_cast<UIImage>(cache->objectForKey(NSString::stringWithText(kURL))));
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(view->image());
    }
    referenceNanoseconds() = nanosecondsPerLoad(state, seconds);
    state.counters["ns_per_load"] = referenceNanoseconds();
}
BENCHMARK(BM_CacheLookupAndSetImage)->Unit(benchmark::kMicrosecond);

void BM_CachedURLIntoImageView(benchmark::State& state) {
    const auto url = NSURL::URLWithString(kURL);
    NKSharedImageCache()->cacheImageForRequest(bannerImage(), NSURLRequest::requestWithURL(url));
    auto view = UIView::make<UIImageView>(CGRectMake(0, 0, 320, 120));
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kLoads; ++i) setImageWithURL(*view, url);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (view->image() != bannerImage()) state.SkipWithError("the cached image was not shown");
    }
    const double perLoad = nanosecondsPerLoad(state, seconds);
    state.counters["ns_per_load"] = perLoad;
    if (referenceNanoseconds() > 0) state.counters["ratio"] = perLoad / referenceNanoseconds();
}
BENCHMARK(BM_CachedURLIntoImageView)->Unit(benchmark::kMicrosecond);

}  // namespace
