// The renderer behind the compositor and renderInContext: draws a layer tree
// into a Cairo context whose device space is the picture's pixels (y down).
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGPath.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransform3D.h"

// A layer's subtree rendered flat, kept for the next frame while nothing in
// the subtree changes (the 3-D path).
struct CARenderCache {
    uint64_t treeVersion = 0;
    // What animations changed in the subtree when it was rendered: each
    // one's serial number and progress.
    std::vector<std::pair<uint64_t, double>> animationState;
    uint64_t maskVersion = 0;
    double scale = 0;
    CGRect region = CGRectNull;
    cairo_surface_t* surface = nullptr;
    ~CARenderCache();
};

// A layer tree as the last commit before a transition left it, which the
// transition fades from: the values and sublayers of each layer then (by
// the layer; layers not in it had not changed).
struct CALayerOldTree {
    struct Node {
        std::shared_ptr<CALayer> values;
        std::vector<std::shared_ptr<CALayer>> sublayers;
    };
    std::unordered_map<const CALayer*, Node> nodes;
};

// Appends the path's elements to Cairo's current path (quadratic curves as
// their cubic equivalents).
void CARendererAppendPath(cairo_t* cr, const CGPath& path);

class CARenderer {
public:
    // Lays out and displays the layers of the tree (and their masks) that need it.
    static void prepare(CALayer& layer);
    // Renders the layer's tree; toDevice maps the layer's space (its position
    // in its superlayer's space included) onto the context's device space;
    // pixelsPerPoint is the resolution a plane there is seen at. With a time,
    // every layer shows its presentation values at that media time; without,
    // its model values.
    static void render(const CALayer& layer, cairo_t* cr, const CATransform3D& toDevice, double pixelsPerPoint,
                       std::optional<CFTimeInterval> time = std::nullopt);
    // renderInContext: the layer's bounds origin at the context's origin.
    static void renderLayerInContext(CALayer& layer, const CGContextRef& context);
    // The transform from a layer's space to its superlayer's, ignoring the
    // superlayer's sublayer transform (a root's or a mask's placement).
    static CATransform3D placement(const CALayer& layer);
    // The same with the layer's presentation values at media time `time`.
    static CATransform3D placementAt(const CALayer& layer, CFTimeInterval time);
    // Whether a frame of the layer's tree (masks included) after media time
    // `time` may differ from one at `time` through animations.
    static bool treeAnimatesAfter(const CALayer& layer, CFTimeInterval time);
    // See CALayer's private members of the same names.
    static std::shared_ptr<CALayer> presentationForFrame(const CALayer& layer, CFTimeInterval time) {
        return layer.presentationForFrame(time);
    }
    static void appendAnimationState(const CALayer& layer, CFTimeInterval time, bool placementToo,
                                     std::vector<std::pair<uint64_t, double>>& state) {
        layer.appendAnimationState(time, placementToo, state);
    }
    static std::optional<std::pair<double, std::shared_ptr<const CALayerOldTree>>> transitionAt(const CALayer& layer,
                                                                                                CFTimeInterval time) {
        return layer.transitionAt(time);
    }
    static CATransform3D transformToSuperlayer(const CALayer& layer, const CALayer* superlayer) {
        return CALayer::transformToSuperlayer(layer, superlayer);
    }
    // What the layer kind draws itself, and the layer's cached flat rendering.
    static void renderOwnContent(const CALayer& layer, cairo_t* cr) { layer.renderOwnContent(cr); }
    static std::shared_ptr<CARenderCache>& cacheOf(const CALayer& layer) { return layer.renderCache_; }
};
