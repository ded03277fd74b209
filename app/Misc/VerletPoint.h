// A particle of the rope figure: it keeps where it was one step ago instead of
// a velocity, so its motion per step is position - oldPosition.
//
// The arithmetic is fixed to the bit: differences are rounded to 32-bit floats
// before use while positions stay doubles. The casts are written out, and the
// file is compiled without contraction of multiply-adds, so that every machine
// gets the same positions.
#pragma once

#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class VerletPoint : public NSObject {
public:
    VerletPoint() = default;

    CGPoint position() const { return position_; }
    void setPosition(CGPoint position) { position_ = position; }
    CGPoint oldPosition() const { return oldPosition_; }
    void setOldPosition(CGPoint oldPosition) { oldPosition_ = oldPosition; }
    // When set, constrainWithRect leaves the point where it is.
    bool ignoreConstrain() const { return ignoreConstrain_; }
    void setIgnoreConstrain(bool ignore) { ignoreConstrain_ = ignore; }

    // One integration step: the motion of the last step plus gravity (points
    // per step squared), with no damping.
    void updateWithGravity(CGPoint gravity);
    // Clamps the position into rect, x before y; the old position is kept, so
    // the motion across the wall is lost at the next step.
    void constrainWithRect(CGRect rect);

    std::string className() const override { return "VerletPoint"; }

private:
    CGPoint position_{0, 0};
    CGPoint oldPosition_{0, 0};
    bool ignoreConstrain_ = false;
};
