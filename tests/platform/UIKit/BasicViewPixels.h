// Drawing views off screen and finding what they drew, for the tests of
// labels, image views and buttons.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "QuartzCore/CALayer.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

namespace basic_view_pixels {

// The colour's components as a pixel word.
inline uint32_t pixelOf(const std::shared_ptr<UIColor>& color) {
    CGFloat r = 0, g = 0, b = 0, a = 0;
    if (!color || !color->getRed(&r, &g, &b, &a)) return 0xdeadbeef;
    auto byte = [](CGFloat v) { return static_cast<uint32_t>(std::lround(v * 255)); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

inline void displayLayerTree(CALayer& layer) {
    layer.displayIfNeeded();
    auto sublayers = layer.sublayers();
    for (const auto& sublayer : sublayers) displayLayerTree(*sublayer);
}

// The view and its subviews as they show now, laid out and drawn as the
// display tick would, on a transparent image of the view's bounds at scale 2.
inline std::shared_ptr<UIImage> renderView(const std::shared_ptr<UIView>& view) {
    view->layoutIfNeeded();
    displayLayerTree(*view->layer());
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, false, 2);
    view->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// An image of width x height pixels painted by paint(x, y), and one of a single colour.
template <class Paint>
std::shared_ptr<UIImage> paintedImage(std::size_t width, std::size_t height, CGFloat scale, Paint paint) {
    std::vector<uint32_t> pixels(width * height);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) pixels[y * width + x] = paint(x, y);
    return std::make_shared<UIImage>(width, height, std::move(pixels), scale);
}

inline std::shared_ptr<UIImage> solidImage(std::size_t width, std::size_t height, CGFloat scale, uint32_t colour) {
    return std::make_shared<UIImage>(width, height, std::vector<uint32_t>(width * height, colour), scale);
}

inline int alphaOf(uint32_t pixel) { return static_cast<int>(pixel >> 24); }
inline int redOf(uint32_t pixel) { return static_cast<int>((pixel >> 16) & 0xff); }
inline int greenOf(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xff); }
inline int blueOf(uint32_t pixel) { return static_cast<int>(pixel & 0xff); }

// The box, in pixels, of the pixels that match; empty (count 0) when none does.
struct Ink {
    std::size_t count = 0;
    std::size_t minX = 0, minY = 0, maxX = 0, maxY = 0;  // inclusive
    double midX() const { return (static_cast<double>(minX) + static_cast<double>(maxX) + 1) / 2; }
    double midY() const { return (static_cast<double>(minY) + static_cast<double>(maxY) + 1) / 2; }
};

inline Ink findInk(const UIImage& image, const std::function<bool(uint32_t)>& matches) {
    Ink ink;
    for (std::size_t y = 0; y < image.pixelHeight(); ++y) {
        for (std::size_t x = 0; x < image.pixelWidth(); ++x) {
            if (!matches(image.pixelAt(x, y))) continue;
            if (ink.count == 0) {
                ink.minX = ink.maxX = x;
                ink.minY = ink.maxY = y;
            }
            ++ink.count;
            ink.minX = std::min(ink.minX, x);
            ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y);
            ink.maxY = std::max(ink.maxY, y);
        }
    }
    return ink;
}

// Pixels with any paint (alpha above a faint antialiasing fringe).
inline Ink findPaint(const UIImage& image) {
    return findInk(image, [](uint32_t pixel) { return alphaOf(pixel) > 64; });
}

}  // namespace basic_view_pixels
