// Immutable bitmap images in the one pixel format of the drawing layer:
// Cairo's ARGB32, native-endian 32-bit words with alpha in the top byte and
// the colours premultiplied by alpha, rows top first. An image shares its
// pixels (a reference-counted Cairo image surface) with every holder; nothing
// writes to them after the image is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

typedef struct _cairo_surface cairo_surface_t;

enum CGImageAlphaInfo {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
};

// An alpha info combined with a byte order, as in
// kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little.
using CGBitmapInfo = uint32_t;
inline constexpr CGBitmapInfo kCGBitmapAlphaInfoMask = 0x1F;
inline constexpr CGBitmapInfo kCGBitmapByteOrderMask = 0x7000;
inline constexpr CGBitmapInfo kCGBitmapByteOrderDefault = 0 << 12;
inline constexpr CGBitmapInfo kCGBitmapByteOrder32Little = 2 << 12;

class CGImage : public NSObject {
public:
    // An image of width x height pixels copied from rows of 32-bit words in
    // the format above, bytesPerRow apart. opaque says that every alpha is
    // 255 (the image then reports no alpha). Raises
    // NSInvalidArgumentException for a zero size, a null pointer or rows
    // shorter than the width.
    static std::shared_ptr<CGImage> imageWithPixels(std::size_t width, std::size_t height, const uint32_t* pixels,
                                                    std::size_t bytesPerRow, bool opaque);
    // An image of width x height pixels whose rows fill writes in place, top
    // first, in the format above: fill(y, row) writes the width words of row y
    // and answers whether every alpha in it is 255 (the image is opaque when
    // every row is). Decoders fill the image's own memory this way, without a
    // copy. Raises as imageWithPixels for a zero size or an image too large.
    static std::shared_ptr<CGImage> imageWithRows(std::size_t width, std::size_t height,
                                                  const std::function<bool(std::size_t y, uint32_t* row)>& fill);
    // Takes a reference to an ARGB32 image surface (which must not be drawn to afterwards).
    CGImage(cairo_surface_t* surface, bool opaque);
    ~CGImage() override;
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const uint8_t* bytes() const { return bytes_; }
    // The pixel in column x of row y, (0, 0) at the top left; 0 outside.
    uint32_t pixelAt(std::size_t x, std::size_t y) const;
    bool isOpaque() const { return opaque_; }
    cairo_surface_t* cairoSurface() const { return surface_; }

    std::string className() const override { return "CGImage"; }

private:
    cairo_surface_t* surface_;
    std::size_t width_;
    std::size_t height_;
    std::size_t bytesPerRow_;
    const uint8_t* bytes_;
    bool opaque_;
};

std::size_t CGImageGetWidth(const CGImageRef& image);
std::size_t CGImageGetHeight(const CGImageRef& image);
// 8 bits per component, 32 bits per pixel, device RGB.
std::size_t CGImageGetBitsPerComponent(const CGImageRef& image);
std::size_t CGImageGetBitsPerPixel(const CGImageRef& image);
std::size_t CGImageGetBytesPerRow(const CGImageRef& image);
CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& image);
// Premultiplied first, or none-skip-first for an opaque image.
CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& image);
// The alpha info with the 32-bit little-endian byte order (the native words).
CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image);
// The part of the image inside rect, in pixels with (0, 0) at the top left:
// the rectangle is made integral and cut to the image. nil when nothing of
// the image is left, or for nil.
[[nodiscard]] CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect);
