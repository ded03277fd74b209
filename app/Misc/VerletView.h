// The base view of a Verlet particle system: it owns the points and the sticks,
// in creation order. The stepping order (integrate, relax, keep in a box)
// belongs to the subclass that uses it; this view draws nothing.
#pragma once

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIView.h"

class NSMutableArray;
class VerletPoint;
class VerletStick;

class VerletView : public UIView {
public:
    // nil until setup.
    const std::shared_ptr<NSMutableArray>& points() const { return points_; }
    void setPoints(std::shared_ptr<NSMutableArray> points) { points_ = std::move(points); }
    const std::shared_ptr<NSMutableArray>& sticks() const { return sticks_; }
    void setSticks(std::shared_ptr<NSMutableArray> sticks) { sticks_ = std::move(sticks); }

    // New empty lists; must run before points are added (before it the lists
    // are nil and an added point or stick is made but not kept).
    virtual void setup();
    // A point with position and old position (x, y), appended to points.
    std::shared_ptr<VerletPoint> addPointwithX(float x, float y);
    // A stick between a and b whose rest length is their distance now (the
    // 32-bit square root of 32-bit differences), appended to sticks.
    std::shared_ptr<VerletStick> addStickWithA(const std::shared_ptr<VerletPoint>& a,
                                               const std::shared_ptr<VerletPoint>& b);

    void drawRect(CGRect rect) override;
    // Drawing aids for the current graphics context, not used by the app: a
    // white dot of 6 points about point, a blue segment of width 2.
    void drawPointAt(CGPoint point);
    void drawLineFrom(CGPoint from, CGPoint to);

    std::string className() const override { return "VerletView"; }

private:
    std::shared_ptr<NSMutableArray> points_;
    std::shared_ptr<NSMutableArray> sticks_;
};
