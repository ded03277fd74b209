#include "CGPixelBuffers.h"

#include <sys/mman.h>

#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>

namespace {

// Pixels live in mappings of their own, outside the allocator's heap: buffers kept
// there for long would leave holes between which every small allocation of the
// process then searches. A fresh mapping reads as zeros, so a new surface starts
// cleared without a write.
unsigned char* mapPixels(std::size_t bytes) {
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pixels == MAP_FAILED ? nullptr : static_cast<unsigned char*>(pixels);
}

void unmapPixels(unsigned char* pixels, std::size_t bytes) { munmap(pixels, bytes); }

struct Buffer {
    unsigned char* pixels;
    std::size_t bytes;
};

// Buffers are given back from whichever thread lets the last image of a
// surface go; the newest of a size are taken first, the oldest of all let go
// first. A screen of labels gives back hundreds of buffers of a few sizes, so
// both ends are found without a search.
struct Stock {
    std::mutex mutex;
    std::list<Buffer> byAge;                                                          // oldest first
    std::unordered_map<std::size_t, std::deque<std::list<Buffer>::iterator>> bySize;  // each size's oldest first
    std::size_t bytes = 0;

    void dropOldest() {
        const Buffer oldest = byAge.front();
        auto same = bySize.find(oldest.bytes);
        same->second.pop_front();
        if (same->second.empty()) bySize.erase(same);
        byAge.pop_front();
        bytes -= oldest.bytes;
        unmapPixels(oldest.pixels, oldest.bytes);
    }
};

Stock& stock() {
    static Stock* shared = new Stock();  // outlives every image freed at exit
    return *shared;
}

// A kept buffer of that size, or nullptr; its pixels still show their last drawing.
unsigned char* takeKept(std::size_t bytes) {
    Stock& s = stock();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto same = s.bySize.find(bytes);
    if (same == s.bySize.end()) return nullptr;
    const auto newest = same->second.back();
    unsigned char* pixels = newest->pixels;
    same->second.pop_back();
    if (same->second.empty()) s.bySize.erase(same);
    s.byAge.erase(newest);
    s.bytes -= bytes;
    return pixels;
}

void giveBack(unsigned char* pixels, std::size_t bytes) {
    if (bytes > kCGPixelBuffersKeptBytes) {
        unmapPixels(pixels, bytes);
        return;
    }
    Stock& s = stock();
    std::lock_guard<std::mutex> lock(s.mutex);
    while (!s.byAge.empty() && s.bytes + bytes > kCGPixelBuffersKeptBytes) s.dropOldest();
    s.byAge.push_back({pixels, bytes});
    s.bySize[bytes].push_back(std::prev(s.byAge.end()));
    s.bytes += bytes;
}

const cairo_user_data_key_t kPixelsKey{};

void release(void* data) {
    auto* owned = static_cast<Buffer*>(data);
    giveBack(owned->pixels, owned->bytes);
    delete owned;
}

}  // namespace

cairo_surface_t* CGCreatePixelSurface(cairo_format_t format, int width, int height) {
    const int stride = width > 0 && height > 0 ? cairo_format_stride_for_width(format, width) : -1;
    const std::size_t bytes = stride > 0 ? static_cast<std::size_t>(stride) * static_cast<std::size_t>(height) : 0;
    if (bytes < kCGPixelBufferSmallest) return cairo_image_surface_create(format, width, height);
    unsigned char* pixels = takeKept(bytes);
    const bool kept = pixels != nullptr;
    if (!kept) pixels = mapPixels(bytes);
    if (!pixels) return cairo_image_surface_create(format, width, height);  // Cairo reports the failure
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels, format, width, height, stride);
    auto* owned = new Buffer{pixels, bytes};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        release(owned);
        return surface;  // an error surface, as Cairo reports it
    }
    if (cairo_surface_set_user_data(surface, &kPixelsKey, owned, release) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        release(owned);
        return cairo_image_surface_create(format, width, height);
    }
    if (kept) {
        // Cleared by Cairo's own fill: much cheaper than a memset under the thread checker, which
        // would track every byte written.
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    return surface;
}
