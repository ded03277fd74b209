/*
 * Keeps a stack of drawing contexts for each thread; the top one is current and receives the
 * rectangle fills. Image contexts and pushed contexts share the stack and are told apart by
 * imageScale. Each kind has its own removal, which does nothing while the other kind is on top, so
 * begin and end must nest properly with push and pop.
 */
#include "UIKit/UIGraphics.h"

#include "CoreGraphics/CGAffineTransform.h"
#include "UIKit/UIGraphicsImageContext.h"

#include <cmath>
#include <limits>
#include <vector>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColorSpace.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace {

struct Entry {
    CGContextRef context;
    // The scale of an image context; 0 for a context pushed by UIGraphicsPushContext.
    CGFloat imageScale;
};

// Each thread draws into its own contexts.
std::vector<Entry>& stack() {
    thread_local std::vector<Entry> entries;
    return entries;
}

// The pixels along one side, or 0 when the side is not drawable.
std::size_t pixelsAlong(CGFloat points, CGFloat scale) {
    if (!std::isfinite(points) || points <= 0) return 0;
    // A partly covered pixel counts as a whole one: 10.2 points at scale 2 are 20.4 pixels, so 21.
    // The limit is checked before the cast, while the value is still floating point.
    const CGFloat pixels = std::ceil(points * scale);
    if (!std::isfinite(pixels) || pixels > std::numeric_limits<int>::max()) return 0;
    return static_cast<std::size_t>(pixels);
}

}  // namespace

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1.0); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    // Zero asks for the main screen's scale. It must be replaced here, since a stored 0 would mark
    // the entry as a pushed context.
    if (scale == 0) scale = UIScreen::mainScreen()->scale();
    if (!std::isfinite(scale) || scale < 0) return;
    const std::size_t width = pixelsAlong(size.width, scale), height = pixelsAlong(size.height, scale);
    if (width == 0 || height == 0) return;
    const CGBitmapInfo info =
        (opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaPremultipliedFirst) | kCGBitmapByteOrder32Little;
    CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, 0, CGColorSpaceCreateDeviceRGB(), info);
    if (!context) return;
    // Puts the origin at the top left with y growing downwards, in points. At scale 2 and 20
    // pixels high, y = 0 maps to 20 and y = 10 to 0.
    const CGAffineTransform flip = {scale, 0, 0, -scale, 0, static_cast<CGFloat>(height)};
    CGContextConcatCTM(context, flip);
    context->setShadowSpace(flip);
    stack().push_back({std::move(context), scale});
}

CGContextRef UIGraphicsGetCurrentContext() {
    const auto& entries = stack();
    return entries.empty() ? nullptr : entries.back().context;
}

void UIGraphicsPushContext(const CGContextRef& context) {
    if (context) stack().push_back({context, 0});
}

void UIGraphicsPopContext() {
    auto& entries = stack();
    if (!entries.empty() && entries.back().imageScale == 0) entries.pop_back();
}

// Leaves the context on the stack, so drawing can go on afterwards. A pushed context on top gives
// null, even with an image context below it.
std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    const auto& entries = stack();
    if (entries.empty() || entries.back().imageScale == 0) return nullptr;
    CGImageRef image = CGBitmapContextCreateImage(entries.back().context);
    if (!image) return nullptr;
    return UIImage::imageWithCGImage(image, entries.back().imageScale);
}

std::shared_ptr<UIImage> UIGraphicsTakeImageEndingImageContext() {
    auto& entries = stack();
    if (entries.empty() || entries.back().imageScale == 0) return nullptr;
    // The entry leaves the stack before the image is made, so the stack no longer shares the
    // context, and it is gone even when no image results. A UIGraphicsEndImageContext after this
    // would act on the next entry down.
    Entry entry = std::move(entries.back());
    entries.pop_back();
    CGImageRef image = CGContext::takeImage(std::move(entry.context));
    if (!image) return nullptr;
    return UIImage::imageWithCGImage(image, entry.imageScale);
}

void UIGraphicsEndImageContext() {
    auto& entries = stack();
    if (!entries.empty() && entries.back().imageScale != 0) entries.pop_back();
}

// Copy mode replaces what is in the rectangle, alpha included, instead of blending over it.
void UIRectFill(CGRect rect) { UIRectFillUsingBlendMode(rect, kCGBlendModeCopy); }

void UIRectFillUsingBlendMode(CGRect rect, CGBlendMode blendMode) {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGContextSaveGState(context);
    CGContextSetBlendMode(context, blendMode);
    CGContextFillRect(context, rect);
    CGContextRestoreGState(context);
}
