// An animation between two values. Of fromValue, toValue and byValue (nil:
// not given), the ones given choose the span: from and to; from to from + by;
// to - by to to; from to the model value; the model value to to; the model
// value to the model value + by; with none, the model value throughout.
//
// Values are interpolated as the property's kind asks: numbers (NSNumber),
// points, sizes and rectangles (NSValue, CoreGraphics/NSValue+CGGeometry.h) and
// colours (CGColor) component by component; 3-D transforms
// (QuartzCore/NSValue+CATransform3D.h) by their decomposition into translation,
// scale, skew, perspective and rotation. Values of other kinds, or of two
// kinds, cannot be interpolated: they change from the first to the second at
// the half of the span. A byValue must be addable: a number, point, size,
// rectangle or colour (transforms are not).
#pragma once

#include <memory>
#include <string>

#include "QuartzCore/CAPropertyAnimation.h"

class CABasicAnimation : public CAPropertyAnimation {
public:
    static std::shared_ptr<CABasicAnimation> animationWithKeyPath(const std::string& keyPath);

    const id& fromValue() const { return fromValue_; }
    void setFromValue(id value) { fromValue_ = std::move(value); }
    const id& toValue() const { return toValue_; }
    void setToValue(id value) { toValue_ = std::move(value); }
    const id& byValue() const { return byValue_; }
    void setByValue(id value) { byValue_ = std::move(value); }

    id valueAtProgress(double progress, const id& modelValue) const override;

    std::string className() const override { return "CABasicAnimation"; }

protected:
    std::shared_ptr<CAAnimation> makeEmpty() const override { return std::make_shared<CABasicAnimation>(); }
    void copyPropertiesTo(CAAnimation& copy) const override;

private:
    id fromValue_, toValue_, byValue_;
};
