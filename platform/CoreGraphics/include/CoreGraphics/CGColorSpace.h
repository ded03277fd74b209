// Colour spaces: the device RGB and device grey spaces, each one shared
// object, and the pattern space of pattern colours.
#pragma once

#include <cstddef>
#include <memory>

#include "CoreGraphics/CGForward.h"
#include "Foundation/NSObject.h"

enum CGColorSpaceModel {
    kCGColorSpaceModelMonochrome = 0,
    kCGColorSpaceModelRGB = 1,
    kCGColorSpaceModelPattern = 6,
};

class CGColorSpace : public NSObject {
public:
    CGColorSpaceModel model() const { return model_; }
    // The colour components a colour of the space has, alpha not counted:
    // 1 for grey, 3 for RGB, 0 for patterns.
    std::size_t numberOfComponents() const;

    std::string className() const override { return "CGColorSpace"; }

    // Made only by the functions below.
    explicit CGColorSpace(CGColorSpaceModel model) : model_(model) {}

private:
    CGColorSpaceModel model_;
};

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceCreatePattern();
CGColorSpaceModel CGColorSpaceGetModel(const CGColorSpaceRef& space);
std::size_t CGColorSpaceGetNumberOfComponents(const CGColorSpaceRef& space);
