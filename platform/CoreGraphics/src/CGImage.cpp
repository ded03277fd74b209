/*
 * Holds images as 32-bit premultiplied ARGB cairo surfaces and answers questions about their
 * layout. New images are filled row by row through imageWithRows, which imageWithPixels also uses
 * to copy a caller's buffer. Cropping shares the source's pixels instead, so a cropped image keeps
 * its parent's surface alive through cairo's reference counts. The CGImage accessors accept a null
 * image and return zero, null or the no-alpha value for it.
 */
#include "CoreGraphics/CGImage.h"

#include <cairo.h>

#include <cstring>

#include "CGPixelBuffers.h"
#include "CoreGraphics/CGColorSpace.h"
#include "Foundation/NSException.h"

// Copies width * 4 bytes of each source row and skips the padding that bytesPerRow may add, so the
// caller's buffer need not outlive the call. The opaque flag is taken from the caller; the pixels
// are not examined.
std::shared_ptr<CGImage> CGImage::imageWithPixels(std::size_t width, std::size_t height, const uint32_t* pixels,
                                                  std::size_t bytesPerRow, bool opaque) {
    if (width == 0 || height == 0 || !pixels || bytesPerRow < width * 4) {
        NSException::raise(NSInvalidArgumentException, "CGImage: no pixels or rows shorter than the width");
    }
    const auto* source = reinterpret_cast<const uint8_t*>(pixels);
    return imageWithRows(width, height, [&](std::size_t y, uint32_t* row) {
        std::memcpy(row, source + y * bytesPerRow, width * 4);
        return opaque;
    });
}

std::shared_ptr<CGImage> CGImage::imageWithRows(std::size_t width, std::size_t height,
                                                const std::function<bool(std::size_t y, uint32_t* row)>& fill) {
    // Cairo takes dimensions as int, so larger values must be refused before the casts below.
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX) {
        NSException::raise(NSInvalidArgumentException, "CGImage: no pixels");
    }
    cairo_surface_t* surface =
        CGCreatePixelSurface(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure through the status of the returned surface rather than a null pointer,
    // and that error surface is still released.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        NSException::raise(NSInvalidArgumentException, "CGImage: the image is too large");
    }
    // Cairo requires a flush before its pixel memory is touched directly and a mark_dirty
    // afterwards, so that it does not go on using stale cached contents.
    cairo_surface_flush(surface);
    auto* target = cairo_image_surface_get_data(surface);
    auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    bool opaque = true;
    // The call to fill stands on the left of && on purpose: with the operands swapped, the first
    // row that is not opaque would short-circuit the rest and leave them unfilled. The image
    // counts as opaque when each row reported so.
    for (std::size_t y = 0; y < height; ++y) {
        // Cairo's rows are 32-bit aligned.
        opaque = fill(y, reinterpret_cast<uint32_t*>(target + y * stride)) && opaque;
    }
    cairo_surface_mark_dirty(surface);
    auto image = std::make_shared<CGImage>(surface, opaque);
    // The image took its own reference in the constructor, so the one from creation is given up
    // here.
    cairo_surface_destroy(surface);
    return image;
}

// Takes a reference to the surface and caches its size, stride and data pointer; the pointer stays
// valid because the reference is held until destruction.
CGImage::CGImage(cairo_surface_t* surface, bool opaque)
    : surface_(cairo_surface_reference(surface)),
      width_(static_cast<std::size_t>(cairo_image_surface_get_width(surface))),
      height_(static_cast<std::size_t>(cairo_image_surface_get_height(surface))),
      bytesPerRow_(static_cast<std::size_t>(cairo_image_surface_get_stride(surface))),
      bytes_(cairo_image_surface_get_data(surface)),
      opaque_(opaque) {
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        // A destructor does not run for an object whose constructor throws, so the reference taken
        // above has to be released by hand.
        cairo_surface_destroy(surface_);
        NSException::raise(NSInvalidArgumentException, "CGImage: the surface is not ARGB32");
    }
}

CGImage::~CGImage() { cairo_surface_destroy(surface_); }

// Returns the premultiplied pixel as a native 32-bit word, or 0 outside the image. Rows are found
// by stride rather than width, which is what lets cropped images work.
uint32_t CGImage::pixelAt(std::size_t x, std::size_t y) const {
    if (x >= width_ || y >= height_) {
        return 0;
    }
    uint32_t pixel;
    std::memcpy(&pixel, bytes_ + y * bytesPerRow_ + x * 4, 4);
    return pixel;
}

std::size_t CGImageGetWidth(const CGImageRef& image) { return image ? image->width() : 0; }
std::size_t CGImageGetHeight(const CGImageRef& image) { return image ? image->height() : 0; }
std::size_t CGImageGetBitsPerComponent(const CGImageRef& image) { return image ? 8 : 0; }
std::size_t CGImageGetBitsPerPixel(const CGImageRef& image) { return image ? 32 : 0; }
std::size_t CGImageGetBytesPerRow(const CGImageRef& image) { return image ? image->bytesPerRow() : 0; }

CGColorSpaceRef CGImageGetColorSpace(const CGImageRef& image) {
    return image ? CGColorSpaceCreateDeviceRGB() : nullptr;
}

CGImageAlphaInfo CGImageGetAlphaInfo(const CGImageRef& image) {
    if (!image) {
        return kCGImageAlphaNone;
    }
    // Both answers describe the same layout with alpha in the top byte; for an opaque image that
    // byte is declared to be ignored.
    return image->isOpaque() ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst;
}

CGBitmapInfo CGImageGetBitmapInfo(const CGImageRef& image) {
    if (!image) {
        return 0;
    }
    return static_cast<CGBitmapInfo>(CGImageGetAlphaInfo(image)) | kCGBitmapByteOrder32Little;
}

// Rounds the rectangle outwards to whole pixels and then clips it to the image. For an image 10
// wide, x 7.5 with width 5 becomes 7 to 13 and then 7 to 10, width 3. Nothing left inside the
// image gives null.
CGImageRef CGImageCreateWithImageInRect(const CGImageRef& image, CGRect rect) {
    if (!image) {
        return nullptr;
    }
    CGRect cut = CGRectIntersection(CGRectIntegral(rect), CGRectMake(0, 0, static_cast<CGFloat>(image->width()),
                                                                     static_cast<CGFloat>(image->height())));
    if (CGRectIsEmpty(cut)) {
        return nullptr;
    }
    auto x = static_cast<std::size_t>(cut.origin.x);
    auto y = static_cast<std::size_t>(cut.origin.y);
    // The part reads the image's own pixels, which never change: a surface over
    // them, holding the image's surface for as long as it lives, copies nothing.
    auto* first = const_cast<uint8_t*>(image->bytes() + y * image->bytesPerRow() + x * 4);
    // The part keeps the parent's stride, so stepping down one row skips the parent pixels outside
    // the cut.
    cairo_surface_t* part =
        cairo_image_surface_create_for_data(first, CAIRO_FORMAT_ARGB32, static_cast<int>(cut.size.width),
                                            static_cast<int>(cut.size.height), static_cast<int>(image->bytesPerRow()));
    // Cairo identifies user data by the address of the key, so it is static and its contents do
    // not matter. The extra reference in held is dropped by release when the part is destroyed;
    // for a crop of a crop this forms a chain back to the first surface.
    static cairo_user_data_key_t owner;
    cairo_surface_t* held = cairo_surface_reference(image->cairoSurface());
    auto release = [](void* surface) { cairo_surface_destroy(static_cast<cairo_surface_t*>(surface)); };
    if (cairo_surface_set_user_data(part, &owner, held, release) != CAIRO_STATUS_SUCCESS) {
        // Out of memory (or a surface in error): the part is a copy after all.
        cairo_surface_destroy(held);
        cairo_surface_destroy(part);
        // first still points into the parent's pixels, which the caller's image keeps alive during
        // the copy.
        return CGImage::imageWithPixels(
            static_cast<std::size_t>(cut.size.width), static_cast<std::size_t>(cut.size.height),
            reinterpret_cast<const uint32_t*>(first), image->bytesPerRow(), image->isOpaque());
    }
    auto result = std::make_shared<CGImage>(part, image->isOpaque());
    cairo_surface_destroy(part);
    return result;
}
