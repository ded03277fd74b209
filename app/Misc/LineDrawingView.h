// The loader's physics view: two ropes of 18 sticks each meet at the
// attachment point, where a card hangs in a braced frame of points. One
// physics step runs each time the view is drawn, so the rope moves at the
// display rate; the loading screen marks it for display every 0.02 s.
//
// Gravity comes from the shared accelerometer, (accX, -accY) points per step
// squared; a finger on the view pulls the attachment point to 10 points above
// it until the closing pull starts. The first rope is drawn by a
// DrawingHelper behind the card, the second one by this view.
//
// Both rope views redraw only where their rope was and is: the frame clock
// marks the place of the last drawing (setNeedsRopeDisplay), and the drawing
// widens it to the rope's new place once the step has moved it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Misc/VerletView.h"
#include "UIKit/UIAccelerometerDelegate.h"

class NSMutableArray;
class UIAccelerometer;
class VerletPoint;
class VerletStick;

class LineDrawingView : public VerletView, public UIAccelerometerDelegate {
public:
    ~LineDrawingView() override;

    // Builds the figure (two ropes, the card's frame and its braces) and
    // starts listening to the accelerometer. Places the card's centre at
    // (50, 50): the card is moved to the attachment point by its transform.
    void setup() override;
    // The closing pull: the anchors go to y = -550 at the next step, the box
    // grows so the card may leave the top, and touches no longer move it.
    void startClosing();

    // One physics step (what each drawing runs first): the finger, the
    // anchors, integration, one pass over the sticks, then three rounds of
    // the box and the sticks. Nothing before setup.
    void step();
    // Marks the rope's last drawn place for display (the whole view before
    // the first drawing); the drawing adds its new place.
    void setNeedsRopeDisplay();
    void drawRect(CGRect rect) override;
    // Strokes one path through point A of each stick, black, 4 points wide.
    void drawLines(const std::shared_ptr<NSMutableArray>& sticks);
    // The same into the current graphics context, for any view that draws a rope.
    static void strokeRope(const std::shared_ptr<NSMutableArray>& sticks);
    // What strokeRope covers: the points it joins, grown by the farthest a
    // mitred corner of the 4-point line reaches, and a pixel; null for no rope.
    static CGRect ropeRect(const std::shared_ptr<NSMutableArray>& sticks);
    // For a rope view about to draw into its backing image: draws what was
    // marked and the rope's old place (drawn) and its place now, which
    // becomes drawn.
    static bool displayRope(UIView& view, CALayer& layer, CGRect& drawn, const std::shared_ptr<NSMutableArray>& sticks);
    // Marks view for display where its rope was drawn (whole when never).
    static void markRopeForDisplay(UIView& view, CGRect drawn);
    // Centres the card on point, turned by angle + pi (upright when the
    // card's bottom stick points in the -x direction).
    void drawImageAtPoint(CGPoint point, float angle);

    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void accelerometerDidAccelerate(const std::shared_ptr<UIAccelerometer>& accelerometer,
                                    const std::shared_ptr<UIAcceleration>& acceleration) override;

    const std::shared_ptr<UIAccelerometer>& accelerometer() const { return accelerometer_; }
    float accX() const { return accX_; }
    float accY() const { return accY_; }
    float touchX() const { return touchX_; }
    float touchY() const { return touchY_; }
    bool touching() const { return touching_; }
    bool closing() const { return closing_; }
    CGRect screenRect() const { return screenRect_; }
    float rubberY() const { return rubberY_; }
    // The card (the loading screen's card view).
    const std::shared_ptr<UIView>& loadingImage() const { return loadingImage_; }
    void setLoadingImage(std::shared_ptr<UIView> view) { loadingImage_ = std::move(view); }
    const std::shared_ptr<VerletPoint>& attachmentPoint() const { return attachmentPoint_; }
    const std::shared_ptr<VerletStick>& imageBottomStick() const { return imageBottomStick_; }
    // The first rope's sticks (drawn by DrawingHelper) and the second's.
    const std::shared_ptr<NSMutableArray>& sticksForHelper() const { return sticksForHelper_; }
    const std::shared_ptr<NSMutableArray>& sticksToRender() const { return sticksToRender_; }

    std::string className() const override { return "LineDrawingView"; }

    // Runs the step (drawRect then does not), so the rope's new place is
    // known, and draws the marked part widened to the old and new places.
    bool displayLayer(CALayer& layer) override;

private:
    std::shared_ptr<UIAccelerometer> accelerometer_;
    float accX_ = 0, accY_ = 0;
    float touchX_ = 0, touchY_ = 0;
    bool touching_ = false;
    bool closing_ = false;
    CGRect screenRect_{};
    float rubberY_ = 0;
    std::shared_ptr<UIView> loadingImage_;
    std::shared_ptr<VerletPoint> attachmentPoint_;
    std::shared_ptr<VerletStick> imageBottomStick_;
    std::shared_ptr<NSMutableArray> sticksForHelper_;
    std::shared_ptr<NSMutableArray> sticksToRender_;
    // The lists' members as their own types, taken once at the end of setup,
    // so the step does no checked cast per element.
    std::vector<std::shared_ptr<VerletPoint>> stepPoints_;
    std::vector<std::shared_ptr<VerletStick>> stepSticks_;
    // Where the second rope was last drawn, and whether this drawing's step ran already.
    CGRect drawnRope_ = CGRectNull;
    bool steppedForDrawing_ = false;
};
