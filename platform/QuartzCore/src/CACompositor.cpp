#include "QuartzCore/CACompositor.h"

#include <cairo.h>

#include <cmath>

#include "CARenderer.h"
#include "Foundation/NSException.h"

CACompositor::CACompositor(CGSize size, CGFloat scale) : size_(size), scale_(scale) {
    if (!(scale > 0) || !(size.width > 0) || !(size.height > 0) || !std::isfinite(scale * size.width * size.height)) {
        NSException::raise(NSInvalidArgumentException, "CACompositor: the screen needs a positive size and scale");
    }
}

std::vector<CACompositor::Seen> CACompositor::snapshot(const std::vector<std::shared_ptr<CALayer>>& roots) {
    std::vector<Seen> seen;
    seen.reserve(roots.size());
    for (const auto& root : roots) {
        if (root) seen.push_back({root.get(), root->treeVersion(), root->placementVersion()});
    }
    return seen;
}

bool CACompositor::isAnimating(const std::vector<std::shared_ptr<CALayer>>& roots) const {
    return isAnimating(roots, CACurrentMediaTime());
}

bool CACompositor::isAnimating(const std::vector<std::shared_ptr<CALayer>>& roots, CFTimeInterval time) {
    for (const auto& root : roots) {
        if (root && CARenderer::treeAnimatesAfter(*root, time)) return true;
    }
    return false;
}

bool CACompositor::needsFrame(const std::vector<std::shared_ptr<CALayer>>& roots) const {
    return !composed_ || snapshot(roots) != last_ ||
           (CACurrentMediaTime() != lastTime_ && isAnimating(roots, lastTime_));
}

std::shared_ptr<CGImage> CACompositor::composeFrame(const std::vector<std::shared_ptr<CALayer>>& roots) {
    return composeFrame(roots, CACurrentMediaTime());
}

std::shared_ptr<CGImage> CACompositor::composeFrame(const std::vector<std::shared_ptr<CALayer>>& roots,
                                                    CFTimeInterval time) {
    int width = static_cast<int>(std::ceil(size_.width * scale_));
    int height = static_cast<int>(std::ceil(size_.height * scale_));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    for (const auto& root : roots) {
        if (!root) continue;
        CARenderer::prepare(*root);
        CATransform3D toDevice =
            CATransform3DConcat(CARenderer::placementAt(*root, time), CATransform3DMakeScale(scale_, scale_, 1));
        CARenderer::render(*root, cr, toDevice, scale_, time);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto image = std::make_shared<CGImage>(surface, false);
    cairo_surface_destroy(surface);
    last_ = snapshot(roots);
    lastTime_ = time;
    composed_ = true;
    return image;
}
