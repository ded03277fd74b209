/*
 * Puts two points back to a set distance from each other, moving both about their midpoint and
 * keeping the direction from A to B; without both points nothing happens.
 */
#include "Misc/VerletStick.h"

#include <cmath>

#include "Misc/VerletPoint.h"

void VerletStick::update() {
    if (!pointA_ || !pointB_) return;
    const CGPoint a = pointA_->position();
    const CGPoint b = pointB_->position();
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    const float mx = static_cast<float>(a.x + static_cast<double>(dx) * 0.5);
    const float my = static_cast<float>(a.y + static_cast<double>(dy) * 0.5);
    // For points at x 0 and 10 on one level with dist_ 6, the midpoint is 5 and the angle 0, so
    // they go to 2 and 8. Points that coincide also give angle 0 and are parted along x.
    const float angle = static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    const double s = std::sin(static_cast<double>(angle));
    const double c = std::cos(static_cast<double>(angle));
    const double length = static_cast<double>(dist_);
    pointA_->setPosition(CGPointMake(static_cast<float>(static_cast<double>(mx) - c * length * 0.5),
                                     static_cast<float>(static_cast<double>(my) - s * length * 0.5)));
    pointB_->setPosition(CGPointMake(static_cast<float>(static_cast<double>(mx) + c * length * 0.5),
                                     static_cast<float>(static_cast<double>(my) + s * length * 0.5)));
}

// The direction from A to B in radians, between -pi and pi; 0 also stands for a stick that lacks a
// point.
float VerletStick::getAngle() const {
    if (!pointA_ || !pointB_) return 0;
    const CGPoint a = pointA_->position();
    const CGPoint b = pointB_->position();
    const float dx = static_cast<float>(b.x - a.x);
    const float dy = static_cast<float>(b.y - a.y);
    return static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
}
