#include "CGPixelBuffers.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Buffer {
    unsigned char* pixels;
    std::size_t bytes;
};

// Buffers are given back from whichever thread lets the last image of a
// surface go; the newest are taken first, the oldest let go first.
struct Stock {
    std::mutex mutex;
    std::vector<Buffer> kept;
    std::size_t bytes = 0;
};

Stock& stock() {
    static Stock* shared = new Stock();  // outlives every image freed at exit
    return *shared;
}

// A kept buffer of that size, or nullptr; its pixels still show their last drawing.
unsigned char* takeKept(std::size_t bytes) {
    Stock& s = stock();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto it = s.kept.rbegin(); it != s.kept.rend(); ++it) {
        if (it->bytes != bytes) continue;
        unsigned char* pixels = it->pixels;
        s.bytes -= bytes;
        s.kept.erase(std::next(it).base());
        return pixels;
    }
    return nullptr;
}

void giveBack(unsigned char* pixels, std::size_t bytes) {
    if (bytes > kCGPixelBuffersKeptBytes) {
        std::free(pixels);
        return;
    }
    Stock& s = stock();
    std::lock_guard<std::mutex> lock(s.mutex);
    while (!s.kept.empty() && s.bytes + bytes > kCGPixelBuffersKeptBytes) {
        s.bytes -= s.kept.front().bytes;
        std::free(s.kept.front().pixels);
        s.kept.erase(s.kept.begin());
    }
    s.kept.push_back({pixels, bytes});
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
    if (!kept) pixels = static_cast<unsigned char*>(std::calloc(bytes, 1));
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
