// Remote images in image views, each figure against its reference in the same
// run:
// (1) the front page's banner load: the demo apps API's generated banner
//     (in process) requested through the image view category with the
//     banner page's request (default cache policy, 30 s), decoded and shown,
//     then the page's success path: the fade transition on the view's layer,
//     and on a background queue the shown image's PNG written atomically to
//     the cache file; done when the file is written. Against libcurl on one
//     reused TLS connection fetching the same image, decoded with gdk-pixbuf
//     into a Cairo ARGB32 image surface (premultiplied, the layout UIImage
//     keeps), encoded to PNG and written to the same file through a renamed
//     temporary file: unsynced (/0) and, as the platform's atomic NSData write
//     does, with the file and its folder synced (/1). Counters: ms_per_load;
//     for the reference also ms_fetched (until libcurl has the answer);
//     for the category also ms_to_shown (until the image is on the view),
//     ratio against /0 and ratio_synced_write against /1.
// (2) loads of a URL whose image is already in the shared image cache (the
//     category's hit path: the cache lookup, the view's operation forgotten,
//     the image set), against the bare work of a hit (a lookup in an NSCache
//     by the URL's text and the image set on the view). Counters:
//     ns_per_load, and ratio against the reference.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchPixbuf.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSCache.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKNetworking/NKImageCache.h"
#include "NKNetworking/UIImageView+NKNetworking.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransition.h"
#include "TestPKI/TestPKI.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

namespace {

using bench::decodedAndEncodedAgain;
using bench::writeAtomically;

constexpr int kLoads = 1000;
const char* const kURL = "https://127.0.0.1:8443/images/banner1.png";

std::shared_ptr<UIImage> bannerImage() {
    static const auto image = std::make_shared<UIImage>(320, 120, std::vector<uint32_t>(320 * 120, 0xFF336699u));
    return image;
}

// Figure 1: the banner load.

// The backend with the test CA trusted, and a cache file in a folder of its
// own, set up once.
struct BannerSetting {
    std::unique_ptr<DemoBackend> backend;
    std::string url;
    std::string folder, cacheFile;
    BannerSetting() = default;
    BannerSetting(BannerSetting&&) = default;
    ~BannerSetting() {
        if (cacheFile.empty()) return;
        std::remove(cacheFile.c_str());
        std::remove((cacheFile + ".tmp").c_str());
        ::rmdir(folder.c_str());
    }
};

const BannerSetting& bannerSetting() {
    static const BannerSetting setting = [] {
        // In memory where there is a tmpfs: syncs to a shared disk would
        // measure the other users of the disk more than either side. Set
        // BANNER_BENCH_FOLDER (an existing folder) to measure on a disk.
        const char* chosen = std::getenv("BANNER_BENCH_FOLDER");
        const std::string base = chosen ? chosen : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::string pattern = base + "/wayminder-banner-bench-XXXXXX";
        char* folder = mkdtemp(pattern.data());
        if (!folder) std::abort();
        setenv("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str(), 1);
        unsetenv("SSL_CERT_DIR");
        BannerSetting made;
        made.backend = std::make_unique<DemoBackend>();
        made.url = made.backend->picturesURL() + "images/banner1.png";
        made.folder = folder;
        made.cacheFile = made.folder + "/banner.png";
        return made;
    }();
    return setting;
}

double& bannerReferenceMilliseconds(bool durable) {
    static double values[2] = {0, 0};
    return values[durable ? 1 : 0];
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::size_t collect(char* bytes, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(bytes, size * count);
    return size * count;
}

// Argument 1: the file and its folder synced before the write counts as done,
// as the platform's atomic NSData write does; 0: a rename, unsynced.
void BM_BannerThroughLibcurlAndCairo(benchmark::State& state) {
    const auto& setting = bannerSetting();
    const bool durable = state.range(0) != 0;
    double fetched = 0;
    CURL* easy = curl_easy_init();
    std::string body;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: image/*");
    curl_easy_setopt(easy, CURLOPT_URL, setting.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CAINFO, TestPKI::path("ca.pem").c_str());
    double milliseconds = 0;
    for (auto _ : state) {
        std::remove(setting.cacheFile.c_str());
        body.clear();
        const auto start = std::chrono::steady_clock::now();
        const CURLcode code = curl_easy_perform(easy);
        fetched += millisecondsSince(start);
        const std::string png = code == CURLE_OK ? decodedAndEncodedAgain(body) : std::string();
        const bool written = !png.empty() && writeAtomically(setting.cacheFile, png, durable);
        milliseconds += millisecondsSince(start);
        if (!written)
            state.SkipWithError(("the banner was not stored: " + std::string(curl_easy_strerror(code))).c_str());
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    bannerReferenceMilliseconds(durable) = milliseconds / double(state.iterations());
    state.counters["ms_per_load"] = bannerReferenceMilliseconds(durable);
    state.counters["ms_fetched"] = fetched / double(state.iterations());
}
BENCHMARK(BM_BannerThroughLibcurlAndCairo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_BannerThroughImageViewCategory(benchmark::State& state) {
    const auto& setting = bannerSetting();
    const auto url = NSURL::URLWithString(setting.url);
    auto view = UIView::make<UIImageView>(CGRectMake(0, 0, 320, 100));
    auto placeholder = bannerImage();
    auto loop = NSRunLoop::currentRunLoop();
    double milliseconds = 0, toShown = 0;
    for (auto _ : state) {
        NKSharedImageCache()->removeAllObjects();  // else the image cache answers
        std::remove(setting.cacheFile.c_str());
        view->setImage(placeholder);
        bool done = false, written = false;
        const auto start = std::chrono::steady_clock::now();
        // The page's request and its success path.
        auto request = NSURLRequest::requestWithURL(url, NSURLRequestUseProtocolCachePolicy, 30.0);
        setImageWithURLRequest(
            *view, request, placeholder,
            [&](const auto&, const auto&, const std::shared_ptr<UIImage>& image) {
                if (!image) {
                    done = true;
                    return;
                }
                toShown += millisecondsSince(start);
                auto transition = CATransition::animation();
                transition->setDuration(1.0);
                view->layer()->addAnimation(transition, "transition");
                auto shown = view->image();
                const std::string path = setting.cacheFile;
                dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT),
                               [shown, path, &done, &written] {
                                   auto png = UIImagePNGRepresentation(shown);
                                   const bool stored = png && png->writeToFile(path, true);
                                   dispatch_async(dispatch_get_main_queue(), [stored, &done, &written] {
                                       written = stored;
                                       done = true;
                                   });
                               });
            },
            [&](const auto&, const auto&, const auto&) { done = true; });
        while (!done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
        milliseconds += millisecondsSince(start);
        if (!written || view->image() == placeholder) state.SkipWithError("the banner was not shown and stored");
    }
    const double perLoad = milliseconds / double(state.iterations());
    state.counters["ms_per_load"] = perLoad;
    state.counters["ms_to_shown"] = toShown / double(state.iterations());
    if (bannerReferenceMilliseconds(false) > 0) state.counters["ratio"] = perLoad / bannerReferenceMilliseconds(false);
    if (bannerReferenceMilliseconds(true) > 0)
        state.counters["ratio_synced_write"] = perLoad / bannerReferenceMilliseconds(true);
}
BENCHMARK(BM_BannerThroughImageViewCategory)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// Figure 2: loads of a cached URL.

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
