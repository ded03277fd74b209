// Immutable images: a CGImage with a scale (pixels per point) and cap insets,
// decoded from the bytes of an image file or found by name in the main
// bundle, drawn into the current UIKit context, and the PNG and JPEG files
// written from them. Images may be made, drawn and written on any thread.
//
// Pixels are stored in one layout, made once when the image is made, which the
// drawing layer uses as it is: 32-bit native-endian words holding alpha in the
// top byte, then red, green and blue, each colour premultiplied by alpha
// (round(colour x alpha / 255)); rows of pixelWidth() words, the top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIGeometry.h"

class NSData;

// How the parts of a resizable image between its caps fill a larger size.
enum UIImageResizingMode {
    UIImageResizingModeTile,
    UIImageResizingModeStretch,
};

class UIImage : public NSObject {
public:
    // An image decoded from a TIFF, JPEG, GIF (its first frame), PNG, ICO or
    // CUR (one of its icons), BMP or X bitmap file, at scale 1.0. The format
    // is recognised by the first bytes, whatever the data claims to be. nil for
    // nil or empty data, another format, damaged files and files cut short
    // before their last row of pixels (except a JPEG cut short near its end,
    // which the JPEG library finishes in grey).
    [[nodiscard]] static std::shared_ptr<UIImage> imageWithData(const std::shared_ptr<NSData>& data);
    // The same at the given scale (pixels per point); nil also when the scale
    // is not a positive finite number.
    [[nodiscard]] static std::shared_ptr<UIImage> imageWithData(const std::shared_ptr<NSData>& data, CGFloat scale);
    [[nodiscard]] static std::shared_ptr<UIImage> initWithData(const std::shared_ptr<NSData>& data) {
        return imageWithData(data);
    }
    [[nodiscard]] static std::shared_ptr<UIImage> initWithData(const std::shared_ptr<NSData>& data, CGFloat scale) {
        return imageWithData(data, scale);
    }

    // The image of the file at the path, at scale 1; nil when the file cannot
    // be read or decoded.
    [[nodiscard]] static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);

    // The image named so in the main bundle (its folder or a localisation),
    // with or without its extension (".png" when it has none). On a screen of
    // scale 2 the file "name@2x.ext" is preferred and read at scale 2; the
    // plain file is read at scale 1. Found images are kept: asking again for
    // the same name in the same bundle at the same screen scale gives the same
    // object. nil when neither file exists or decodes.
    [[nodiscard]] static std::shared_ptr<UIImage> imageNamed(std::string_view name);

    // An image of the bitmap at the scale; nil for nil or a scale that is not a
    // positive finite number.
    [[nodiscard]] static std::shared_ptr<UIImage> imageWithCGImage(const CGImageRef& image, CGFloat scale = 1.0);

    // An image of pixelWidth x pixelHeight pixels in the layout above. Raises
    // NSInvalidArgumentException when pixels holds another number of words or
    // the scale is not a positive finite number.
    UIImage(std::size_t pixelWidth, std::size_t pixelHeight, std::vector<uint32_t> pixels, CGFloat scale = 1.0);
    // An image of the bitmap (nil for an image without pixels); raises as above for the scale.
    UIImage(CGImageRef image, CGFloat scale);

    // The size in points: the pixel size divided by the scale.
    CGSize size() const {
        return {static_cast<CGFloat>(pixelWidth()) / scale_, static_cast<CGFloat>(pixelHeight()) / scale_};
    }
    CGFloat scale() const { return scale_; }
    // The bitmap; nil for an image without pixels.
    const CGImageRef& CGImage() const { return image_; }

    std::size_t pixelWidth() const;
    std::size_t pixelHeight() const;
    std::size_t bytesPerRow() const { return pixelWidth() * sizeof(uint32_t); }
    // A copy of the pixels, rows of pixelWidth() words.
    std::vector<uint32_t> pixels() const;
    // The pixel in column x of row y, (0, 0) at the top left. Raises
    // NSRangeException outside the image.
    uint32_t pixelAt(std::size_t x, std::size_t y) const;

    // --- Resizable images -------------------------------------------------------------------------

    // The same bitmap with caps (in points) that keep their size when the
    // image is drawn larger or smaller, the parts between them tiled.
    std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets capInsets) const;
    std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets capInsets, UIImageResizingMode mode) const;
    // The same bitmap stretched between caps: leftCapWidth points on the left
    // and rightCapWidth = width - leftCapWidth - 1 on the right, so that one
    // column stretches (likewise the top cap and the rows); a cap of 0 (or one
    // that leaves no column) stretches the whole width.
    std::shared_ptr<UIImage> stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const;
    UIEdgeInsets capInsets() const { return capInsets_; }
    UIImageResizingMode resizingMode() const { return resizingMode_; }
    long leftCapWidth() const { return static_cast<long>(capInsets_.left); }
    long topCapHeight() const { return static_cast<long>(capInsets_.top); }

    // --- Drawing into the current UIKit context (UIGraphics.h); nothing without one -----------

    // The image upright at its size in points, its top left corner at the point.
    void drawAtPoint(CGPoint point) const;
    void drawAtPoint(CGPoint point, CGBlendMode blendMode, CGFloat alpha) const;
    // The image upright, scaled into the rectangle; a resizable image as nine
    // slices: corners at their size, edges and middle tiled or stretched. The
    // caps shrink in proportion when the rectangle is smaller than they are.
    void drawInRect(CGRect rect) const;
    // The same with the blend mode and alpha (0...1) instead of the context's.
    void drawInRect(CGRect rect, CGBlendMode blendMode, CGFloat alpha) const;

    // The name imageNamed found the image by, which the resizable images made
    // from it keep; empty for other images.
    const std::string& name() const { return name_; }

    std::string className() const override { return "UIImage"; }

private:
    friend std::shared_ptr<NSData> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
    void drawSlices(const CGContextRef& context, CGRect rect) const;

    CGImageRef image_;
    CGFloat scale_;
    UIEdgeInsets capInsets_{};
    UIImageResizingMode resizingMode_ = UIImageResizingModeStretch;
    std::string name_;
    // The PNG file the image was decoded from, which is its PNG representation.
    std::shared_ptr<NSData> sourcePNG_;
};

// The image as a PNG file that decodes to the same pixels again: for an
// image decoded from a PNG file, that file's bytes (no second encoding); for
// any other, a new file with straight (not premultiplied) 8-bit RGBA. nil for
// a nil image, one without pixels, or one too large for the encoder.
[[nodiscard]] std::shared_ptr<NSData> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
// The image as a JPEG file. compressionQuality runs from 0.0 (smallest file)
// to 1.0 (best image) and maps to the encoder's quality 0 to 100; values
// outside are clamped (so 100.0 writes at 100) and NaN counts as 0.0. JPEG
// has no alpha: a pixel is written as its premultiplied colour, which is the
// image laid over black. nil as for PNG.
[[nodiscard]] std::shared_ptr<NSData> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image,
                                                                CGFloat compressionQuality);
