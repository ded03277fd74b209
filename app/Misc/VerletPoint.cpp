/*
 * Steps a point by its last motion plus gravity and clamps it into a rectangle: with x going from
 * 8 to 10 and gravity 1, the next x is 13.
 */
#include "Misc/VerletPoint.h"

void VerletPoint::updateWithGravity(CGPoint gravity) {
    const float vx = static_cast<float>(position_.x - oldPosition_.x);
    const float vy = static_cast<float>(position_.y - oldPosition_.y);
    const float sx = static_cast<float>(static_cast<double>(vx) + gravity.x);
    const float sy = static_cast<float>(static_cast<double>(vy) + gravity.y);
    oldPosition_ = position_;
    position_ = CGPointMake(position_.x + static_cast<double>(sx), position_.y + static_cast<double>(sy));
}

void VerletPoint::constrainWithRect(CGRect rect) {
    if (ignoreConstrain_) return;
    const double right = rect.origin.x + rect.size.width;
    const double bottom = rect.origin.y + rect.size.height;
    // With the right edge at 100, a point that went from 98 to 105 is put at 100, leaving a motion
    // of 2 for the next step.
    if (position_.x > right) position_.x = right;
    if (position_.x < rect.origin.x) position_.x = rect.origin.x;
    if (position_.y > bottom) position_.y = bottom;
    if (position_.y < rect.origin.y) position_.y = rect.origin.y;
}
