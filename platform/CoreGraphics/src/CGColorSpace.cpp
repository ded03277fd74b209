/*
 * Describes a colour space by its model alone and hands out one shared object per model, made on
 * first use and kept for the life of the program.
 */
#include "CoreGraphics/CGColorSpace.h"

// The alpha is not counted, so a CGColor stores one value more than this.
std::size_t CGColorSpace::numberOfComponents() const {
    switch (model_) {
        case kCGColorSpaceModelMonochrome:
            return 1;
        case kCGColorSpaceModelRGB:
            return 3;
        case kCGColorSpaceModelPattern:
            return 0;
    }
    return 0;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    static const auto space = std::make_shared<CGColorSpace>(kCGColorSpaceModelRGB);
    return space;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
    static const auto space = std::make_shared<CGColorSpace>(kCGColorSpaceModelMonochrome);
    return space;
}

CGColorSpaceRef CGColorSpaceCreatePattern() {
    static const auto space = std::make_shared<CGColorSpace>(kCGColorSpaceModelPattern);
    return space;
}

CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef& space) {
    // A null space reports the RGB model, although its component count is given as 0.
    return space ? space->model() : kCGColorSpaceModelRGB;
}

std::size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space) {
    return space ? space->numberOfComponents() : 0;
}
