// Immutable bitmap images, decoded from the bytes of an image file, and the
// PNG and JPEG files written from them.
//
// Pixels are stored in one layout, made once when the image is made, which the
// drawing layer uses as it is: 32-bit native-endian words holding alpha in the
// top byte, then red, green and blue, each colour premultiplied by alpha
// (round(colour x alpha / 255)); rows of pixelWidth() words, the top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class NSData;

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

    // An image of pixelWidth x pixelHeight pixels in the layout above. Raises
    // NSInvalidArgumentException when pixels holds another number of words or
    // the scale is not a positive finite number.
    UIImage(std::size_t pixelWidth, std::size_t pixelHeight, std::vector<uint32_t> pixels, CGFloat scale = 1.0);

    // The size in points: the pixel size divided by the scale.
    CGSize size() const {
        return {static_cast<CGFloat>(pixelWidth_) / scale_, static_cast<CGFloat>(pixelHeight_) / scale_};
    }
    CGFloat scale() const { return scale_; }

    std::size_t pixelWidth() const { return pixelWidth_; }
    std::size_t pixelHeight() const { return pixelHeight_; }
    std::size_t bytesPerRow() const { return pixelWidth_ * sizeof(uint32_t); }
    const std::vector<uint32_t>& pixels() const { return pixels_; }
    // The pixel in column x of row y, (0, 0) at the top left. Raises
    // NSRangeException outside the image.
    uint32_t pixelAt(std::size_t x, std::size_t y) const;

    std::string className() const override { return "UIImage"; }

private:
    std::size_t pixelWidth_;
    std::size_t pixelHeight_;
    std::vector<uint32_t> pixels_;
    CGFloat scale_;
};

// The image as a PNG file with straight (not premultiplied) 8-bit RGBA, so
// that decoding it gives the same pixels again. nil for a nil image, one
// without pixels, or one too large for the encoder.
[[nodiscard]] std::shared_ptr<NSData> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
// The image as a JPEG file. compressionQuality runs from 0.0 (smallest file)
// to 1.0 (best image) and maps to the encoder's quality 0 to 100; values
// outside are clamped (so 100.0 writes at 100) and NaN counts as 0.0. JPEG
// has no alpha: a pixel is written as its premultiplied colour, which is the
// image laid over black. nil as for PNG.
[[nodiscard]] std::shared_ptr<NSData> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image,
                                                                CGFloat compressionQuality);
