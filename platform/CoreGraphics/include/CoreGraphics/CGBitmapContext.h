// Bitmap contexts: contexts drawing into memory in the drawing layer's pixel
// format (CGImage.h).
#pragma once

#include <cstddef>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"

// A context of width x height pixels, 8 bits per component in device RGB,
// 32-bit little-endian words with alpha first (premultiplied, or skipped for
// an opaque context): bitmapInfo kCGImageAlphaPremultipliedFirst or
// kCGImageAlphaNoneSkipFirst with kCGBitmapByteOrder32Little. data may be
// null (the context then owns its zeroed pixels) and bytesPerRow 0 (then
// width x 4); given data must hold height rows of bytesPerRow bytes, a
// multiple of 4, and outlive the context. nil for any other layout, a zero
// size, or rows too short.
[[nodiscard]] CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height,
                                                 std::size_t bitsPerComponent, std::size_t bytesPerRow,
                                                 const CGColorSpaceRef& space, CGBitmapInfo bitmapInfo);
void* CGBitmapContextGetData(const CGContextRef& c);
std::size_t CGBitmapContextGetWidth(const CGContextRef& c);
std::size_t CGBitmapContextGetHeight(const CGContextRef& c);
std::size_t CGBitmapContextGetBytesPerRow(const CGContextRef& c);
std::size_t CGBitmapContextGetBitsPerComponent(const CGContextRef& c);
std::size_t CGBitmapContextGetBitsPerPixel(const CGContextRef& c);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(const CGContextRef& c);
// A copy of the context's pixels as it is now; nil for nil.
[[nodiscard]] CGImageRef CGBitmapContextCreateImage(const CGContextRef& c);
