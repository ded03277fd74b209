/*
 * Keeps blurred layer outlines so that an unchanged shadow is not blurred again in the next frame.
 * blurred() extracts the body's alpha, looks for an entry with the same blur and alpha, and
 * otherwise blurs and stores it. The list runs from the most to the least recently used, and
 * pixels_ must equal the summed size of the kept outlines, since eviction goes by it. Each entry
 * owns one reference to both of its surfaces.
 */
#include "CAKeptShadows.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>

#include "CoreGraphics/CGShadowBlur.h"

namespace {

// Multiplied as doubles, so that large sizes cannot overflow an int.
double pixelsOf(cairo_surface_t* surface) {
    return static_cast<double>(cairo_image_surface_get_width(surface)) * cairo_image_surface_get_height(surface);
}

// Whether two A8 surfaces of the same size hold the same alpha.
bool sameAlpha(cairo_surface_t* a, cairo_surface_t* b) {
    const int width = cairo_image_surface_get_width(a), height = cairo_image_surface_get_height(a);
    if (width != cairo_image_surface_get_width(b) || height != cairo_image_surface_get_height(b)) return false;
    const int strideA = cairo_image_surface_get_stride(a), strideB = cairo_image_surface_get_stride(b);
    const unsigned char* rowA = cairo_image_surface_get_data(a);
    const unsigned char* rowB = cairo_image_surface_get_data(b);
    for (int y = 0; y < height; ++y, rowA += strideA, rowB += strideB) {
        // Only the width is compared: the bytes that pad a row out to its stride are no part of
        // the outline.
        if (std::memcmp(rowA, rowB, static_cast<std::size_t>(width)) != 0) return false;
    }
    return true;
}

}  // namespace

// One object per thread, destroyed with its thread, so no lock is needed.
CAKeptBodyShadows& CAKeptBodyShadows::ofThisThread() {
    thread_local CAKeptBodyShadows kept;
    return kept;
}

CAKeptBodyShadows::~CAKeptBodyShadows() { clear(); }

cairo_surface_t* CAKeptBodyShadows::blurred(cairo_surface_t* body, double blur) {
    const int width = cairo_image_surface_get_width(body), height = cairo_image_surface_get_height(body);
    // The body's alpha, the one thing of it the blur reads.
    cairo_surface_t* alpha = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    double dx, dy;
    cairo_surface_get_device_offset(body, &dx, &dy);
    cairo_t* cr = cairo_create(alpha);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // Painting at the device offset cancels it, so the body's first pixel lands on the first pixel
    // of the alpha surface.
    cairo_set_source_surface(cr, body, dx, dy);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(alpha);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // The cheap comparison of the blur comes first and spares most of the pixel comparisons.
        // Both must match exactly.
        if (entries_[i].blur != blur || !sameAlpha(entries_[i].alpha, alpha)) continue;
        cairo_surface_destroy(alpha);
        // The most recently used first.
        std::rotate(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(i),
                    entries_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        // The list keeps its reference and the caller gets another, which it must destroy.
        return cairo_surface_reference(entries_.front().blurred);
    }
    cairo_surface_t* result = CGShadowBlurAlpha(alpha, blur);
    const double pixels = pixelsOf(alpha);
    // One large outline would push out many small ones. The limit is 1,048,576 pixels: 1024 x 1024
    // is still kept, a row more is not. The caller then holds the sole reference to the result.
    if (pixels > kMaxPixels / 4) {
        cairo_surface_destroy(alpha);
        return result;
    }
    while (!entries_.empty() && pixels_ + pixels > kMaxPixels) {
        // The size is read from the surface, so it must be subtracted before the surface is
        // destroyed.
        pixels_ -= pixelsOf(entries_.back().alpha);
        cairo_surface_destroy(entries_.back().alpha);
        cairo_surface_destroy(entries_.back().blurred);
        entries_.pop_back();
    }
    // The entry takes over the references from creating both surfaces; the caller's is added
    // below.
    entries_.insert(entries_.begin(), Entry{alpha, result, blur});
    pixels_ += pixels;
    return cairo_surface_reference(result);
}

void CAKeptBodyShadows::clear() {
    for (auto& entry : entries_) {
        cairo_surface_destroy(entry.alpha);
        cairo_surface_destroy(entry.blurred);
    }
    entries_.clear();
    pixels_ = 0;
}
