// The protocol of the object that manages a layer (a view, in the UI kit).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGForward.h"

class CAAnimation;
class CALayer;

// What a layer asks the object that manages it (a view, in the UI kit). Held weakly.
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    // Gives the layer its contents itself; answers whether it did (false: the
    // layer draws through drawInContext and drawLayerInContext).
    virtual bool displayLayer(CALayer& layer);
    // Draws the layer's backing image; the context is top-down in points.
    virtual void drawLayerInContext(CALayer& layer, const CGContextRef& context);
    // Places the layer's sublayers when it lays out.
    virtual void layoutSublayersOfLayer(CALayer& layer);
    // The action for a change of the layer's property key: an animation, nil
    // for none, or nullopt (the default, "not implemented") to let the layer
    // choose its own.
    virtual std::optional<std::shared_ptr<CAAnimation>> actionForLayerForKey(CALayer& layer, const std::string& key);
};
