/*
 * Makes the points and sticks of a Verlet figure and keeps both in lists, in the order of adding.
 * setup has to come first, since it makes the lists; points follow, then sticks tied between them.
 * The two drawing helpers do not touch the lists and paint only while a graphics context is
 * current.
 */
#include "Misc/VerletView.h"

#include <cmath>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSArray.h"
#include "Misc/VerletPoint.h"
#include "Misc/VerletStick.h"
#include "UIKit/UIGraphics.h"

void VerletView::setup() {
    points_ = NSMutableArray::array();
    sticks_ = NSMutableArray::array();
}

std::shared_ptr<VerletPoint> VerletView::addPointwithX(float x, float y) {
    auto point = std::make_shared<VerletPoint>();
    const CGPoint at = CGPointMake(static_cast<double>(x), static_cast<double>(y));
    point->setPosition(at);
    // Equal old and new positions imply no speed in a Verlet step, so the point starts at rest.
    point->setOldPosition(at);
    if (points_) points_->addObject(point);
    return point;
}

std::shared_ptr<VerletStick> VerletView::addStickWithA(const std::shared_ptr<VerletPoint>& a,
                                                       const std::shared_ptr<VerletPoint>& b) {
    auto stick = std::make_shared<VerletStick>();
    stick->setPointA(a);
    stick->setPointB(b);
    // With an end missing the stick is still made, and its rest length stays 0.
    if (a && b) {
        const float dx = static_cast<float>(b->position().x - a->position().x);
        const float dy = static_cast<float>(b->position().y - a->position().y);
        // Ends at (0, 0) and (3, 4) give 5.
        stick->setDist(std::sqrt(dx * dx + dy * dy));
    }
    if (sticks_) sticks_->addObject(stick);
    return stick;
}

void VerletView::drawRect(CGRect) {}

void VerletView::drawPointAt(CGPoint point) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGContextSetLineWidth(context, 1);
    CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
    CGContextSetRGBFillColor(context, 1, 1, 1, 1);
    // A point at (10, 20) fills the circle inside (7, 17) to (13, 23).
    CGContextFillEllipseInRect(context, CGRectMake(point.x - 3, point.y - 3, 6, 6));
}

void VerletView::drawLineFrom(CGPoint from, CGPoint to) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context) return;
    CGContextSetLineWidth(context, 2);
    CGContextSetRGBStrokeColor(context, 0, 0, 1, 1);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, from.x, from.y);
    CGContextAddLineToPoint(context, to.x, to.y);
    CGContextStrokePath(context);
}
