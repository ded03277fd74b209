// Composes layer trees into frames: the root layers (windows, in level order)
// at a time, placed by their positions in screen points, into an ARGB32
// image at the screen's scale. Main thread only, like the layers.
//
// Layers whose accumulated transform keeps their plane affine draw straight
// into the frame with Cairo. A layer whose plane is seen in perspective or
// turned out of the screen's plane is rendered flat with its subtree into an
// image at the resolution of the plane it is placed on, kept while nothing in
// the subtree changes, and warped onto the frame through the plane's
// projective map (row by row, each pixel sampled bilinearly where the map
// puts it), cut where the plane reaches behind the eye. Transform layers place their sublayers in their own 3-D space;
// no depth buffer: siblings draw by zPosition, then in order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CABase.h"
#include "QuartzCore/CALayer.h"

class CACompositor {
public:
    // A screen of size points at scale pixels per point.
    CACompositor(CGSize size, CGFloat scale);
    ~CACompositor();
    CACompositor(const CACompositor&) = delete;
    CACompositor& operator=(const CACompositor&) = delete;

    CGSize size() const { return size_; }
    CGFloat scale() const { return scale_; }

    // Lays out and displays the layers that need it, then draws the roots in
    // order onto a transparent frame. Each layer shows its presentation
    // values at media time `time` (the run-loop clock's now when not given),
    // so that a frame can be taken at any time.
    std::shared_ptr<CGImage> composeFrame(const std::vector<std::shared_ptr<CALayer>>& roots);
    std::shared_ptr<CGImage> composeFrame(const std::vector<std::shared_ptr<CALayer>>& roots, CFTimeInterval time);
    // Whether an animation in the trees (masks included) makes frames after
    // media time `time` (now when not given) differ from one at `time`: one
    // that runs then or begins later, or waits for its transaction's commit.
    // While anything animates, a caller showing frames asks for another.
    bool isAnimating(const std::vector<std::shared_ptr<CALayer>>& roots) const;
    static bool isAnimating(const std::vector<std::shared_ptr<CALayer>>& roots, CFTimeInterval time);
    // Whether a frame composed now could differ from the last one: other
    // roots, a change in one of their trees (layers needing display or
    // layout included), or an animation running after the last frame's time.
    bool needsFrame(const std::vector<std::shared_ptr<CALayer>>& roots) const;

private:
    struct Seen {
        const CALayer* layer;
        uint64_t treeVersion;
        uint64_t placementVersion;
        bool operator==(const Seen&) const = default;
    };
    static std::vector<Seen> snapshot(const std::vector<std::shared_ptr<CALayer>>& roots);

    // The pixels of the last frame. Composing again draws into them when no
    // image of that frame is held any more, so that a screen redrawn every
    // tick does not map and fault in a fresh frame's worth of memory each time.
    cairo_surface_t* surface_ = nullptr;

    CGSize size_;
    CGFloat scale_;
    bool composed_ = false;
    CFTimeInterval lastTime_ = 0;
    std::vector<Seen> last_;
};
