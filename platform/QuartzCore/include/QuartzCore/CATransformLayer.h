// A layer that places its sublayers in its own 3-D space instead of
// flattening them into its plane: each is placed and warped on its own, and
// the layer itself draws nothing (no background, contents, border, shadow or
// mask), as the platform's transform layers do.
#pragma once

#include <memory>

#include "QuartzCore/CALayer.h"

class CATransformLayer : public CALayer {
public:
    explicit CATransformLayer(Private p) : CALayer(p) {}
    static std::shared_ptr<CATransformLayer> layer() { return std::make_shared<CATransformLayer>(Private{}); }
    std::string className() const override { return "CATransformLayer"; }
    bool preservesDepth() const override { return true; }

protected:
    std::shared_ptr<CALayer> makeEmptyLayer() const override { return layer(); }
};
