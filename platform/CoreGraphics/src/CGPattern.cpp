/*
 * Admits and compares image patterns. The factory hands out a pattern just for an image with a
 * finite, positive cell, and equality and hash rest on the same image and cell size, so equal
 * patterns hash alike.
 */
#include "CoreGraphics/CGPattern.h"

#include <cmath>
#include <functional>

namespace {

bool drawable(CGFloat side) { return std::isfinite(side) && side > 0; }

}  // namespace

std::shared_ptr<CGPattern> CGPattern::patternWithImage(const CGImageRef& image, CGSize cellSize) {
    if (!image || !drawable(cellSize.width) || !drawable(cellSize.height)) {
        return nullptr;
    }
    return std::make_shared<CGPattern>(image, cellSize);
}

std::size_t CGPattern::hash() const {
    // Hashes the image's address, not its pixels.
    return std::hash<const void*>{}(image_.get()) * 31 + std::hash<CGFloat>{}(cellSize_.width) * 7 +
           std::hash<CGFloat>{}(cellSize_.height);
}

bool CGPattern::equals(const NSObject& other) const {
    auto* pattern = dynamic_cast<const CGPattern*>(&other);
    return pattern && pattern->image_ == image_ && pattern->cellSize_.width == cellSize_.width &&
           pattern->cellSize_.height == cellSize_.height;
}
