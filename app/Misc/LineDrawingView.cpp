/*
 * Simulates and draws the loader's hanging card. setup has to run first: it builds the points and
 * sticks and fills the typed lists that step works on. The touch and accelerometer callbacks and
 * startClosing only store values, which the next step reads. When the layer is displayed,
 * displayLayer steps, moves the card and passes the rope's area on, and drawRect then strokes the
 * rope; steppedForDrawing_ keeps the two from stepping twice. The static rope functions also serve
 * DrawingHelper, which brings its own record of the last drawn place.
 */
#include "Misc/LineDrawingView.h"

#include <numbers>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGContext.h"
#include "Foundation/NSArray.h"
#include "Misc/VerletPoint.h"
#include "Misc/VerletStick.h"
#include "UIKit/UIAccelerometer.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIViewPartialDisplay.h"

namespace {

// The rope figure in the view's points (y downwards).
constexpr float kFirstAnchorX = 170;
// setup ends the second rope at x = 134 (152 - 18); the first step moves that end to this x.
constexpr float kSecondAnchorX = 150;
constexpr float kRestAnchorY = -100;
// A straight rope of 18 sticks is about 217 points long, so the attachment point then hangs near y
// = -333, well past the -200 at which LoadingViewController ends the closing.
constexpr float kClosingAnchorY = -550;
constexpr int kRopeSticks = 18;
constexpr float kRopeStep = 12;
constexpr CGRect kRestBox = {{0, 0}, {320, 480}};
// The bottom edge stays at -1000 + 1480 = 480 and the sides stay too; only the top opens.
constexpr CGRect kClosingBox = {{0, -1000}, {320, 1480}};
// The card's centre, where setup places it; its transform moves it from there.
constexpr CGPoint kCardCentre = {50, 50};
// A finger holds the attachment point this far above it.
constexpr float kTouchLift = 10;
constexpr int kBoxRounds = 3;
constexpr CGFloat kRopeWidth = 4;
// The graphics context's default limit, which strokeRope leaves as it is. A stroke with another
// limit needs this value changed too, or kRopeReach no longer covers its corners.
constexpr CGFloat kRopeMiterLimit = 10;
// How far the stroke reaches beyond the points it joins: half the width times
// the miter limit at a sharp corner, and a pixel for the antialiasing.
constexpr CGFloat kRopeReach = kRopeWidth / 2 * kRopeMiterLimit + 1;

}  // namespace

LineDrawingView::~LineDrawingView() {
    // The accelerometer holds its delegate weakly: if it has none left, it
    // was this view (or nobody), so stop its readings; a newer view that took
    // it over keeps it.
    if (accelerometer_ && !accelerometer_->delegate()) accelerometer_->setDelegate(nullptr);
}

// The order of creation matters: step pins the first and the last point of the list as the two
// anchors, so the first rope's anchor is added before all other points and the second rope's
// anchor after them.
void LineDrawingView::setup() {
    VerletView::setup();
    if (loadingImage_) loadingImage_->setCenter(kCardCentre);
    screenRect_ = kRestBox;
    rubberY_ = kRestAnchorY;
    sticksToRender_ = NSMutableArray::array();
    sticksForHelper_ = NSMutableArray::array();

    accelerometer_ = UIAccelerometer::sharedAccelerometer();
    // The loading screen marks the view every 0.02 s, so one reading serves about five steps.
    accelerometer_->setUpdateInterval(0.1);
    accelerometer_->setDelegate(std::dynamic_pointer_cast<UIAccelerometerDelegate>(selfView()));
    touching_ = false;
    closing_ = false;
    accX_ = 0;
    accY_ = 0;

    // The first rope hangs from its anchor down to the attachment point.
    auto previous = addPointwithX(kFirstAnchorX, kRestAnchorY);
    // Rope points are exempt from the box: the anchors sit at y = -100, above its top edge at 0,
    // and would otherwise be pushed back inside.
    previous->setIgnoreConstrain(true);
    for (int i = 1; i <= kRopeSticks; ++i) {
        auto point =
            addPointwithX(kFirstAnchorX - static_cast<float>(i), kRestAnchorY + kRopeStep * static_cast<float>(i));
        point->setIgnoreConstrain(true);
        sticksForHelper_->addObject(addStickWithA(previous, point));
        previous = point;
    }
    auto a = previous;  // (152, 116)
    attachmentPoint_ = a;

    // The card's frame and its braces: ordinary points, kept in the box.
    auto q1 = addPointwithX(215, 96);
    auto q2 = addPointwithX(215, 276);
    auto q3 = addPointwithX(100, 276);
    auto q4 = addPointwithX(100, 96);
    auto r1 = addPointwithX(225, 56);
    auto r2 = addPointwithX(150, 76);
    auto r3 = addPointwithX(110, 76);
    auto r4 = addPointwithX(85, 106);
    // Sticks hold lengths, not angles, so the four sides alone could fold flat; the diagonals and
    // outer triangles keep the frame stiff.
    addStickWithA(a, q1);
    addStickWithA(q1, q2);
    // Runs from the right corner (215, 276) to the left one (100, 276), thus in the -x direction
    // that drawImageAtPoint takes as upright. Swapping the ends would turn the card upside down.
    imageBottomStick_ = addStickWithA(q2, q3);
    addStickWithA(q3, q4);
    addStickWithA(q4, a);
    addStickWithA(q1, q3);
    addStickWithA(q2, q4);
    addStickWithA(q3, a);
    addStickWithA(q2, a);
    addStickWithA(q1, r1);
    addStickWithA(r1, r2);
    addStickWithA(r2, q1);
    addStickWithA(r1, q3);
    addStickWithA(r2, a);
    addStickWithA(a, r3);
    addStickWithA(r3, r4);
    addStickWithA(r4, a);
    addStickWithA(r4, q2);
    addStickWithA(r2, r3);

    // The second rope climbs from the attachment point to its anchor (134, -100).
    previous = a;
    const auto ax = static_cast<float>(a->position().x);
    const auto ay = static_cast<float>(a->position().y);
    for (int j = 1; j <= kRopeSticks; ++j) {
        auto point = addPointwithX(ax - static_cast<float>(j), ay - kRopeStep * static_cast<float>(j));
        point->setIgnoreConstrain(true);
        sticksToRender_->addObject(addStickWithA(previous, point));
        previous = point;
    }

    // Taken after the last point and stick were added: one added later would not be moved by step.
    // Clearing first keeps a repeated setup from mixing in the former figure.
    stepPoints_.clear();
    stepSticks_.clear();
    for (const id& point : *points()) stepPoints_.push_back(as<VerletPoint>(point));
    for (const id& stick : *sticks()) stepSticks_.push_back(as<VerletStick>(stick));
}

// Moves nothing itself. The next step puts the anchors 450 points higher, and the sticks then drag
// the card after them.
void LineDrawingView::startClosing() {
    closing_ = true;
    screenRect_ = kClosingBox;
    rubberY_ = kClosingAnchorY;
}

void LineDrawingView::step() {
    if (stepPoints_.empty()) return;
    if (touching_ && !closing_) {
        // A finger at (100, 200) holds the point at (100, 190). The old position is set as well
        // because Verlet integration reads speed from the difference of the two; the jump to the
        // finger would otherwise count as speed.
        const CGPoint held = CGPointMake(static_cast<double>(touchX_), static_cast<double>(touchY_ - kTouchLift));
        attachmentPoint_->setPosition(held);
        attachmentPoint_->setOldPosition(held);
    }
    // The anchors are pinned anew in each step, since the integration and the stick passes below
    // treat them like other points and may shift them. Equal old and new positions again mean no
    // speed.
    const CGPoint firstAnchor = CGPointMake(static_cast<double>(kFirstAnchorX), static_cast<double>(rubberY_));
    const CGPoint secondAnchor = CGPointMake(static_cast<double>(kSecondAnchorX), static_cast<double>(rubberY_));
    stepPoints_.front()->setPosition(firstAnchor);
    stepPoints_.front()->setOldPosition(firstAnchor);
    stepPoints_.back()->setPosition(secondAnchor);
    stepPoints_.back()->setOldPosition(secondAnchor);

    // The device's y axis points up and the view's points down, hence the sign: a phone held
    // upright at rest reads about (0, -1), which gives (0, 1), a pull down the screen.
    const CGPoint gravity = CGPointMake(static_cast<double>(accX_), static_cast<double>(-accY_));
    for (const auto& point : stepPoints_) point->updateWithGravity(gravity);
    for (const auto& stick : stepSticks_) stick->update();
    // The box and the sticks undo part of each other's work: pushing a point inside changes stick
    // lengths, and restoring a length may push a point out. Repeating both brings them closer to
    // agreement.
    for (int round = 0; round < kBoxRounds; ++round) {
        for (const auto& point : stepPoints_) point->constrainWithRect(screenRect_);
        for (const auto& stick : stepSticks_) stick->update();
    }
}

void LineDrawingView::setNeedsRopeDisplay() { markRopeForDisplay(*this, drawnRope_); }

bool LineDrawingView::displayLayer(CALayer& layer) {
    if (&layer != this->layer().get()) return false;
    steppedForDrawing_ = false;
    if (!stepPoints_.empty()) {
        // The card follows even when no part of the ropes is in the view.
        step();
        drawImageAtPoint(attachmentPoint_->position(), imageBottomStick_->getAngle());
        steppedForDrawing_ = true;
    }
    return displayRope(*this, layer, drawnRope_, sticksToRender_);
}

void LineDrawingView::drawRect(CGRect rect) {
    VerletView::drawRect(rect);
    if (stepPoints_.empty()) return;
    // Drawn into another context than the backing image, it steps here.
    if (!steppedForDrawing_) {
        step();
        drawImageAtPoint(attachmentPoint_->position(), imageBottomStick_->getAngle());
    }
    // One step counts for one drawing, so a later drawRect that does not come through displayLayer
    // steps again.
    steppedForDrawing_ = false;
    drawLines(sticksToRender_);
}

void LineDrawingView::drawLines(const std::shared_ptr<NSMutableArray>& sticks) { strokeRope(sticks); }

void LineDrawingView::strokeRope(const std::shared_ptr<NSMutableArray>& sticks) {
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context || !sticks || sticks->count() == 0) return;
    CGContextSetRGBStrokeColor(context, 0, 0, 0, 1);
    CGContextSetLineWidth(context, kRopeWidth);
    CGContextBeginPath(context);
    // Sticks without a point A are skipped, so the first usable one, not simply the first in the
    // list, has to open the path.
    bool first = true;
    for (const id& object : *sticks) {
        auto stick = as<VerletStick>(object);
        if (!stick || !stick->pointA()) continue;
        const CGPoint at = stick->pointA()->position();
        if (first) {
            CGContextMoveToPoint(context, at.x, at.y);
            first = false;
        } else {
            CGContextAddLineToPoint(context, at.x, at.y);
        }
    }
    CGContextStrokePath(context);
}

// Has to read the same points as strokeRope, or part of the stroke falls outside the redrawn area.
// Points (152, 116) and (151, 104) span {151, 104, 1, 12}; grown by 21 on each side that is {130,
// 83, 43, 54}.
CGRect LineDrawingView::ropeRect(const std::shared_ptr<NSMutableArray>& sticks) {
    // The null rectangle adds nothing to a union; starting from a zero rectangle would pull the
    // corner (0, 0) into the result.
    CGRect rect = CGRectNull;
    if (!sticks) return rect;
    for (const id& object : *sticks) {
        auto stick = as<VerletStick>(object);
        if (!stick || !stick->pointA()) continue;
        const CGPoint at = stick->pointA()->position();
        rect = CGRectUnion(rect, CGRectMake(at.x, at.y, 0, 0));
    }
    return CGRectIsNull(rect) ? rect : CGRectInset(rect, -kRopeReach, -kRopeReach);
}

bool LineDrawingView::displayRope(UIView& view, CALayer& layer, CGRect& drawn,
                                  const std::shared_ptr<NSMutableArray>& sticks) {
    const CGRect now = ropeRect(sticks);
    const CGRect rect = CGRectUnion(drawn, now);
    // Replaced only after the union has used the old place, and by the new place alone: storing
    // the union would make the redrawn area grow from drawing to drawing.
    drawn = now;
    return UIViewDisplayLayerIncludingRect(view, layer, rect);
}

void LineDrawingView::markRopeForDisplay(UIView& view, CGRect drawn) {
    if (CGRectIsNull(drawn) || CGRectIsEmpty(drawn))
        view.setNeedsDisplay();
    else
        view.setNeedsDisplayInRect(drawn);
}

void LineDrawingView::drawImageAtPoint(CGPoint point, float angle) {
    if (!loadingImage_) return;
    CGAffineTransform transform = CGAffineTransformMakeRotation(static_cast<double>(angle) + std::numbers::pi);
    // Turn first, then shift: in the other order the shift itself would be turned about the card's
    // centre. For the attachment point at (152, 116) the shift is (102, 66), measured from the
    // centre (50, 50).
    transform = CGAffineTransformConcat(
        transform, CGAffineTransformMakeTranslation(point.x - kCardCentre.x, point.y - kCardCentre.y));
    loadingImage_->setTransform(transform);
}

void LineDrawingView::touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    touching_ = true;
    if (touches.empty()) return;
    // Taken in this view's coordinates, the ones the points use, so step can apply it without
    // conversion. Only the first touch of the set counts.
    const CGPoint location = touches.front()->locationInView(this);
    touchX_ = static_cast<float>(location.x);
    touchY_ = static_cast<float>(location.y);
}

void LineDrawingView::touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) {
    if (touches.empty()) return;
    const CGPoint location = touches.front()->locationInView(this);
    touchX_ = static_cast<float>(location.x);
    touchY_ = static_cast<float>(location.y);
}

// The attachment point is let go where it was last held; from the next step gravity and the sticks
// move it again.
void LineDrawingView::touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) { touching_ = false; }

// A touch the system takes away ends like a lifted finger; otherwise the card
// would stay pinned to where the finger last was.
void LineDrawingView::touchesCancelled(const UITouchSet&, const std::shared_ptr<UIEvent>&) { touching_ = false; }

void LineDrawingView::accelerometerDidAccelerate(const std::shared_ptr<UIAccelerometer>&,
                                                 const std::shared_ptr<UIAcceleration>& acceleration) {
    // Without a reading the previous values stay in force.
    if (!acceleration) return;
    accX_ = static_cast<float>(acceleration->x());
    accY_ = static_cast<float>(acceleration->y());
}
