// A layer that fills its bounds with an axial gradient above its contents:
// colours at locations (evenly spread when there are none) along the line
// from startPoint to endPoint, given in units of the bounds' size; the end
// colours extend beyond the ends.
#pragma once

#include <memory>
#include <vector>

#include "QuartzCore/CALayer.h"

class CAGradientLayer : public CALayer {
public:
    explicit CAGradientLayer(Private p) : CALayer(p) {}
    static std::shared_ptr<CAGradientLayer> layer() { return std::make_shared<CAGradientLayer>(Private{}); }
    std::string className() const override { return "CAGradientLayer"; }

    const std::vector<CGColorRef>& colors() const { return colors_; }
    // Raises NSInvalidArgumentException for a nil colour.
    void setColors(std::vector<CGColorRef> colors);
    const std::vector<CGFloat>& locations() const { return locations_; }
    // Empty, or one location per colour (checked when drawn: a count that
    // does not match spreads the colours evenly).
    void setLocations(std::vector<CGFloat> locations);
    // (0.5, 0) and (0.5, 1) by default: top to bottom.
    CGPoint startPoint() const { return startPoint_; }
    void setStartPoint(CGPoint point);
    CGPoint endPoint() const { return endPoint_; }
    void setEndPoint(CGPoint point);

protected:
    std::shared_ptr<CALayer> makeEmptyLayer() const override { return layer(); }
    void copyPropertiesFrom(const CALayer& other) override;
    void renderOwnContent(cairo_t* cr) const override;

private:
    std::vector<CGColorRef> colors_;
    std::vector<CGFloat> locations_;
    CGPoint startPoint_ = {0.5, 0};
    CGPoint endPoint_ = {0.5, 1};
};
