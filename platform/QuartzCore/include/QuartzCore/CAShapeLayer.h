// A layer that draws a path (in its own space) above its contents: filled
// with the fill colour by the fill rule, then stroked with the stroke colour.
// As a mask it lets through what the filled path covers.
#pragma once

#include <memory>
#include <string>

#include "QuartzCore/CALayer.h"

inline constexpr const char* kCAFillRuleNonZero = "non-zero";
inline constexpr const char* kCAFillRuleEvenOdd = "even-odd";

class CAShapeLayer : public CALayer {
public:
    explicit CAShapeLayer(Private p);
    static std::shared_ptr<CAShapeLayer> layer() { return std::make_shared<CAShapeLayer>(Private{}); }
    std::string className() const override { return "CAShapeLayer"; }

    const CGPathRef& path() const { return path_; }
    void setPath(const CGPathRef& path);
    // Opaque black by default; nil fills nothing.
    const CGColorRef& fillColor() const { return fillColor_; }
    void setFillColor(const CGColorRef& color);
    // kCAFillRuleNonZero or kCAFillRuleEvenOdd; raises NSInvalidArgumentException for another.
    const std::string& fillRule() const { return fillRule_; }
    void setFillRule(const std::string& rule);
    // nil by default: no stroke.
    const CGColorRef& strokeColor() const { return strokeColor_; }
    void setStrokeColor(const CGColorRef& color);
    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat width);

protected:
    std::shared_ptr<CALayer> makeEmptyLayer() const override { return layer(); }
    void copyPropertiesFrom(const CALayer& other) override;
    void renderOwnContent(cairo_t* cr) const override;

private:
    CGPathRef path_;
    CGColorRef fillColor_;
    std::string fillRule_ = kCAFillRuleNonZero;
    CGColorRef strokeColor_;
    CGFloat lineWidth_ = 1;
};
