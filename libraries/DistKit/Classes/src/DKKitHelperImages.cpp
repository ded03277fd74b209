// The kit helpers' images (declared in DistKit/DKKitHelper.h).
#include <cmath>

#include "CoreGraphics/CGBitmapContext.h"
#include "CoreGraphics/CGColorSpace.h"
#include "CoreGraphics/CGImage.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"

namespace {

// The drawing layer's one bitmap layout, premultiplied alpha first in native
// 32-bit words: the kit's fallback bitmaps use it whatever the phone's code
// asked for (premultiplied last), since no other layout can be made here.
constexpr CGBitmapInfo kKitBitmapInfo = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// The image's bitmap as a plain image (no caps, so it draws as one piece) at its scale.
std::shared_ptr<UIImage> wholeBitmap(const UIImage& image) {
    return UIImage::imageWithCGImage(image.CGImage(), image.scale());
}

// Runs draw in a new image context of the size (in points, at the scale) and
// answers what it drew; nil when no context could be opened for that size.
template <class Draw>
std::shared_ptr<UIImage> drawInImageContext(CGSize size, CGFloat scale, const Draw& draw) {
    const CGContextRef outer = UIGraphicsGetCurrentContext();
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    const CGContextRef context = UIGraphicsGetCurrentContext();
    // A size that gives no pixel pushes no context: the one on top is not ours.
    if (!context || context == outer) return nullptr;
    draw(context);
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// A bitmap context of the size with the kit's layout, or nil.
CGContextRef kitBitmapContext(std::size_t width, std::size_t height, std::size_t bytesPerRow,
                              const CGColorSpaceRef& space) {
    return CGBitmapContextCreate(nullptr, width, height, 8, bytesPerRow, space, kKitBitmapInfo);
}

std::shared_ptr<UIImage> imageOfBitmapContext(const CGContextRef& context, CGFloat scale) {
    return context ? UIImage::imageWithCGImage(CGBitmapContextCreateImage(context), scale) : nullptr;
}

}  // namespace

std::shared_ptr<UIImage> dk_imageNamed(const std::string& fileName, const std::string& bundleName) {
    return dk_newWithContentsOfResolutionIndependentFile(NSBundle::mainBundle()->resourcePath() + "/" + bundleName +
                                                         "/" + fileName);
}

std::shared_ptr<UIImage> dk_newWithContentsOfResolutionIndependentFile(const std::string& path) {
    if (static_cast<int>(UIScreen::mainScreen()->scale()) == 2) {
        auto file = NSString::stringWithText(path);
        auto name = NSString::stringWithFormat("%@@2x.%@", file->lastPathComponent()->stringByDeletingPathExtension(),
                                               file->pathExtension());
        auto doubled = file->stringByDeletingLastPathComponent()->stringByAppendingPathComponent(name->text());
        if (NSFileManager::defaultManager()->fileExistsAtPath(doubled->text())) {
            return UIImage::imageWithData(NSData::dataWithContentsOfFile(doubled->text()), 2.0);
        }
    }
    return UIImage::imageWithContentsOfFile(path);
}

std::shared_ptr<UIImage> dk_imageWithAlpha(const std::shared_ptr<UIImage>& image) {
    if (!image || !image->CGImage()) return nullptr;
    const CGImageRef& bitmap = image->CGImage();
    switch (CGImageGetAlphaInfo(bitmap)) {
        case kCGImageAlphaPremultipliedLast:
        case kCGImageAlphaPremultipliedFirst:
        case kCGImageAlphaLast:
        case kCGImageAlphaFirst:
            return image;
        default:
            break;
    }
    // The bitmap keeps its pixel size and the image its scale (a size in pixels
    // times the scale again would grow the image fourfold at scale 2).
    const std::size_t width = CGImageGetWidth(bitmap);
    const std::size_t height = CGImageGetHeight(bitmap);
    auto context = kitBitmapContext(width, height, 0, CGImageGetColorSpace(bitmap));
    if (!context) return nullptr;
    CGContextDrawImage(context, CGRectMake(0, 0, width, height), bitmap);
    return imageOfBitmapContext(context, image->scale());
}

std::shared_ptr<UIImage> dk_imageToFitSize(const std::shared_ptr<UIImage>& image, CGSize fitSize,
                                           bool honorScaleFactor) {
    if (!image || !image->CGImage()) return nullptr;
    const float scale = honorScaleFactor && image->scale() > 0 ? static_cast<float>(image->scale()) : 1.0f;
    const float sourceWidth = static_cast<float>(image->size().width) * scale;
    const float sourceHeight = static_cast<float>(image->size().height) * scale;
    const float aspect = sourceWidth / sourceHeight;
    CGSize resultSize;
    if (aspect <= fitSize.width / fitSize.height) {
        resultSize = CGSizeMake(std::round(fitSize.height * aspect), fitSize.height);
    } else {
        resultSize = CGSizeMake(fitSize.width, std::round(fitSize.width / aspect));
    }

    // The whole bitmap is drawn whatever the flag: cut to the size in points
    // times 1, an image of scale 2 would lose all but its top left quarter.
    auto source = wholeBitmap(*image);
    auto result = drawInImageContext(resultSize, honorScaleFactor ? 0.0 : 1.0, [&](const CGContextRef&) {
        source->drawInRect(CGRectMake(0, 0, resultSize.width, resultSize.height));
    });
    if (result) return result;

    auto context =
        kitBitmapContext(static_cast<std::size_t>(resultSize.width), static_cast<std::size_t>(resultSize.height),
                         static_cast<std::size_t>(fitSize.width) * 4, CGColorSpaceCreateDeviceRGB());
    if (!context) return nullptr;
    CGContextDrawImage(context, CGRectMake(0, 0, resultSize.width, resultSize.height), image->CGImage());
    return imageOfBitmapContext(context, 1.0);
}

std::shared_ptr<UIImage> dk_roundedCornerImage(const std::shared_ptr<UIImage>& image, long cornerSize,
                                               long borderSize) {
    if (!image || !image->CGImage()) return nullptr;
    const CGSize size = image->size();
    const CGRect inset = CGRectMake(borderSize, borderSize, size.width - borderSize * 2, size.height - borderSize * 2);
    auto clip = [&](const CGContextRef& context) {
        CGContextBeginPath(context);
        dk_addRoundedRectToPath(context, inset, cornerSize, cornerSize);
        CGContextClip(context);
    };

    auto source = wholeBitmap(*image);
    auto result = drawInImageContext(size, 0.0, [&](const CGContextRef& context) {
        clip(context);
        source->drawInRect(CGRectMake(0, 0, size.width, size.height));
    });
    if (result) return result;

    auto withAlpha = dk_imageWithAlpha(image);
    if (!withAlpha) return nullptr;
    const CGImageRef& bitmap = withAlpha->CGImage();
    auto context = CGBitmapContextCreate(nullptr, static_cast<std::size_t>(size.width),
                                         static_cast<std::size_t>(size.height), CGImageGetBitsPerComponent(bitmap), 0,
                                         CGImageGetColorSpace(bitmap), CGImageGetBitmapInfo(bitmap));
    if (!context) return nullptr;
    clip(context);
    CGContextDrawImage(context, CGRectMake(0, 0, size.width, size.height), bitmap);
    return imageOfBitmapContext(context, 1.0);
}

void dk_addRoundedRectToPath(const CGContextRef& context, CGRect rect, CGFloat ovalWidth, CGFloat ovalHeight) {
    if (!context) return;
    if (ovalWidth == 0 || ovalHeight == 0) {
        CGContextAddRect(context, rect);
        return;
    }
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, CGRectGetMinX(rect), CGRectGetMinY(rect));
    CGContextScaleCTM(context, ovalWidth, ovalHeight);
    const CGFloat width = CGRectGetWidth(rect) / ovalWidth;
    const CGFloat height = CGRectGetHeight(rect) / ovalHeight;
    CGContextMoveToPoint(context, width, height / 2);
    CGContextAddArcToPoint(context, width, height, width / 2, height, 1);
    CGContextAddArcToPoint(context, 0, height, 0, height / 2, 1);
    CGContextAddArcToPoint(context, 0, 0, width / 2, 0, 1);
    CGContextAddArcToPoint(context, width, 0, width, height / 2, 1);
    CGContextClosePath(context);
    CGContextRestoreGState(context);
}
