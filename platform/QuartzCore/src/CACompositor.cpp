/*
 * Draws a list of root layers into one screen-sized image and tells whether another frame is worth
 * drawing. composeFrame() prepares and renders the roots in list order, later ones over earlier
 * ones, and then records their versions and the frame's time. needsFrame() compares the present
 * state with that record. The pixel surface is kept from frame to frame and reused once no image
 * holds it.
 */
#include "QuartzCore/CACompositor.h"

#include <cairo.h>

#include <cmath>
#include <cstring>

#include "CARenderer.h"
#include "Foundation/NSException.h"

CACompositor::CACompositor(CGSize size, CGFloat scale) : size_(size), scale_(scale) {
    // The comparisons are negated so that NaN fails them as well.
    if (!(scale > 0) || !(size.width > 0) || !(size.height > 0) || !std::isfinite(scale * size.width * size.height)) {
        NSException::raise(NSInvalidArgumentException, "CACompositor: the screen needs a positive size and scale");
    }
}

CACompositor::~CACompositor() {
    if (surface_) cairo_surface_destroy(surface_);
}

// Both versions are needed: moving a root raises only its placement version, as it has no
// superlayer whose tree version would rise. The pointers serve for comparison and own nothing.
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
    // The animations are asked about from the last frame's time, not from now, so one that ended
    // in between still gets the frame that shows its end.
    return !composed_ || snapshot(roots) != last_ ||
           (CACurrentMediaTime() != lastTime_ && isAnimating(roots, lastTime_));
}

std::shared_ptr<CGImage> CACompositor::composeFrame(const std::vector<std::shared_ptr<CALayer>>& roots) {
    return composeFrame(roots, CACurrentMediaTime());
}

std::shared_ptr<CGImage> CACompositor::composeFrame(const std::vector<std::shared_ptr<CALayer>>& roots,
                                                    CFTimeInterval time) {
    // Rounded up, so a part of a pixel at the edge gets a whole one: 33.4 points at scale 3 are
    // 100.2 pixels, hence 101.
    int width = static_cast<int>(std::ceil(size_.width * scale_));
    int height = static_cast<int>(std::ceil(size_.height * scale_));
    if (surface_ && cairo_surface_get_reference_count(surface_) == 1) {
        // Nobody holds the last frame: start this one from its pixels, cleared.
        cairo_surface_flush(surface_);
        std::memset(
            cairo_image_surface_get_data(surface_), 0,
            static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) * static_cast<std::size_t>(height));
        cairo_surface_mark_dirty(surface_);
    } else {
        // This gives up the compositor's reference only; an image that still holds the old surface
        // keeps its pixels.
        if (surface_) cairo_surface_destroy(surface_);
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    }
    cairo_surface_t* surface = surface_;
    cairo_t* cr = cairo_create(surface);
    for (const auto& root : roots) {
        if (!root) continue;
        CARenderer::prepare(*root);
        // The placement comes first and the scale second, so positions are scaled too: a root's
        // corner at (10, 20) lands on pixel (20, 40) at scale 2.
        CATransform3D toDevice =
            CATransform3DConcat(CARenderer::placementAt(*root, time), CATransform3DMakeScale(scale_, scale_, 1));
        CARenderer::render(*root, cr, toDevice, scale_, time);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    auto image = std::make_shared<CGImage>(surface, false);
    // Taken after the drawing, so that versions raised while the roots were prepared belong to
    // this frame and do not call for another.
    last_ = snapshot(roots);
    lastTime_ = time;
    composed_ = true;
    return image;
}
