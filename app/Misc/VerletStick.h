// A rigid link between two points of the rope figure: update puts both ends
// back at the rest length about the stick's midpoint, keeping its direction.
// Same rounding rules as VerletPoint: differences, midpoint, angle and the new
// end positions are 32-bit floats; sine and cosine are taken in double.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class VerletPoint;

class VerletStick : public NSObject {
public:
    VerletStick() = default;

    std::shared_ptr<VerletPoint> pointA() const { return pointA_; }
    void setPointA(std::shared_ptr<VerletPoint> point) { pointA_ = std::move(point); }
    std::shared_ptr<VerletPoint> pointB() const { return pointB_; }
    void setPointB(std::shared_ptr<VerletPoint> point) { pointB_ = std::move(point); }
    // The rest length.
    float dist() const { return dist_; }
    void setDist(float dist) { dist_ = dist; }

    // Restores the rest length; the old positions are not changed. A stick
    // without both ends does nothing.
    void update();
    // The direction from A to B in radians (y grows downwards, so a stick
    // pointing left has angle pi); 0 without both ends.
    float getAngle() const;

    std::string className() const override { return "VerletStick"; }

private:
    std::shared_ptr<VerletPoint> pointA_;
    std::shared_ptr<VerletPoint> pointB_;
    float dist_ = 0;
};
