/*
 * Creates drawing contexts over 32-bit little-endian RGB pixels whose top byte is premultiplied
 * alpha or skipped, and answers questions about them. Creation checks the layout, then the size
 * and row length, wraps or allocates a Cairo surface and hands it to a CGContext. The getters
 * forward to that context and give zero or null for a null one.
 */
#include "CoreGraphics/CGBitmapContext.h"
#include "CGPixelBuffers.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGImage.h"

#include <cairo.h>

#include <climits>

CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo) {
    auto alpha = static_cast<CGImageAlphaInfo>(bitmapInfo & kCGBitmapAlphaInfoMask);
    bool layoutKnown = bitsPerComponent == 8 && space && space->model() == kCGColorSpaceModelRGB &&
                       (bitmapInfo & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little &&
                       (alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaNoneSkipFirst);
    // Limiting the width to INT_MAX / 4 keeps width * 4 within the int that Cairo takes as a row
    // length.
    if (!layoutKnown || width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX) {
        return nullptr;
    }
    if (bytesPerRow == 0) {
        bytesPerRow = width * 4;
    }
    // Rows may be padded but must hold whole pixels: a width of 10 needs at least 40 bytes, 48 is
    // accepted and 42 is refused.
    if (bytesPerRow < width * 4 || bytesPerRow % 4 != 0 || bytesPerRow > INT_MAX) {
        return nullptr;
    }
    bool opaque = alpha == kCGImageAlphaNoneSkipFirst;
    cairo_format_t format = opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32;
    // Given data is drawn into directly, without a copy, so the caller must keep it alive as long
    // as the surface is in use.
    cairo_surface_t* surface =
        data ? cairo_image_surface_create_for_data(static_cast<unsigned char*>(data), format, static_cast<int>(width),
                                                   static_cast<int>(height), static_cast<int>(bytesPerRow))
             : CGCreatePixelSurface(format, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure through an error surface rather than a null pointer, hence the status
    // check.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The last argument records whether the surface allocated its own pixels, which
    // CGContext::takeImage needs to know before it hands them to an image.
    auto context = std::make_shared<CGContext>(surface, opaque, data == nullptr);
    // The context has taken its own reference, so this one is dropped.
    cairo_surface_destroy(surface);
    return context;
}

void* CGBitmapContextGetData(const CGContextRef& c) { return c ? c->data() : nullptr; }
std::size_t CGBitmapContextGetWidth(const CGContextRef& c) { return c ? c->width() : 0; }
std::size_t CGBitmapContextGetHeight(const CGContextRef& c) { return c ? c->height() : 0; }
std::size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c) { return c ? c->bytesPerRow() : 0; }
std::size_t CGBitmapContextGetBitsPerComponent(const CGContextRef& c) { return c ? 8 : 0; }
std::size_t CGBitmapContextGetBitsPerPixel(const CGContextRef& c) { return c ? 32 : 0; }

CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef& c) {
    if (!c) {
        return kCGImageAlphaNone;
    }
    return c->isOpaque() ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst;
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& c) { return c ? c->makeImage() : nullptr; }
