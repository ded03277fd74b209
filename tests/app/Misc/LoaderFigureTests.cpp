// The loader's rope figure: how setup lays it out (the rest position), the
// closing pull, and the physics stepped once per drawn frame, with gravity
// from the accelerometer.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSArray.h"
#include "LoaderTestApp.h"
#include "Misc/DrawingHelper.h"
#include "Misc/LineDrawingView.h"
#include "Misc/VerletPoint.h"
#include "Misc/VerletStick.h"
#include "QuartzCore/CALayer.h"

namespace loader_figure_tests {

using loader_test_app::LoaderTest;

std::shared_ptr<VerletPoint> pointAt(const std::shared_ptr<NSMutableArray>& list, std::size_t index) {
    return as<VerletPoint>(list->objectAtIndex(index));
}
std::shared_ptr<VerletStick> stickAt(const std::shared_ptr<NSMutableArray>& list, std::size_t index) {
    return as<VerletStick>(list->objectAtIndex(index));
}

// A physics view that counts its drawn frames and notes the gravity each
// frame was stepped with.
class CountingLineDrawingView : public LineDrawingView {
public:
    void drawRect(CGRect rect) override {
        gravities.emplace_back(accX(), accY());
        LineDrawingView::drawRect(rect);
    }
    std::vector<std::pair<float, float>> gravities;
};

template <class View = LineDrawingView>
std::shared_ptr<View> makeFigure(const std::shared_ptr<UIView>& card) {
    auto view = UIView::make<View>(CGRectMake(0, 0, 320, 480));
    view->setOpaque(false);
    view->setLoadingImage(card);
    view->setup();
    return view;
}

TEST(LoaderFigure, SetupLaysOutTheRopesAndTheCardAtRest) {
    auto card = UIView::make(CGRectMake(30, 40, 100, 100));
    auto view = makeFigure(card);
    EXPECT_TRUE(CGPointEqualToPoint(card->center(), CGPointMake(50, 50)));
    EXPECT_TRUE(CGRectEqualToRect(view->screenRect(), CGRectMake(0, 0, 320, 480)));
    EXPECT_EQ(view->rubberY(), -100);
    EXPECT_FALSE(view->closing());
    EXPECT_FALSE(view->touching());
    EXPECT_EQ(UIAccelerometer::sharedAccelerometer()->delegate().get(),
              static_cast<UIAccelerometerDelegate*>(view.get()));

    const auto& points = view->points();
    const auto& sticks = view->sticks();
    ASSERT_EQ(points->count(), 45u);
    ASSERT_EQ(sticks->count(), 55u);
    ASSERT_EQ(view->sticksForHelper()->count(), 18u);
    ASSERT_EQ(view->sticksToRender()->count(), 18u);
    // p0 ... p18 (the first rope), q1 ... q4 and r1 ... r4 (the card), b1 ... b18 (the second rope).
    struct Expected {
        std::size_t index;
        CGPoint at;
    };
    const Expected expected[] = {{0, {170, -100}}, {1, {169, -88}},  {18, {152, 116}}, {19, {215, 96}},
                                 {20, {215, 276}}, {21, {100, 276}}, {22, {100, 96}},  {23, {225, 56}},
                                 {24, {150, 76}},  {25, {110, 76}},  {26, {85, 106}},  {27, {151, 104}},
                                 {44, {134, -100}}};
    for (const auto& e : expected) {
        auto point = pointAt(points, e.index);
        EXPECT_TRUE(CGPointEqualToPoint(point->position(), e.at)) << e.index;
        EXPECT_TRUE(CGPointEqualToPoint(point->oldPosition(), e.at)) << e.index;
    }
    for (std::size_t i = 0; i < points->count(); ++i) {
        const bool card = i >= 19 && i <= 26;
        EXPECT_EQ(pointAt(points, i)->ignoreConstrain(), !card) << i;
    }

    // Both ropes meet at the attachment point; the first starts at the first
    // point, the second ends at the last.
    auto a = view->attachmentPoint();
    EXPECT_EQ(a, pointAt(points, 18));
    EXPECT_EQ(stickAt(view->sticksForHelper(), 0)->pointA(), pointAt(points, 0));
    EXPECT_EQ(stickAt(view->sticksForHelper(), 17)->pointB(), a);
    EXPECT_EQ(stickAt(view->sticksToRender(), 0)->pointA(), a);
    EXPECT_EQ(stickAt(view->sticksToRender(), 17)->pointB(), pointAt(points, 44));
    EXPECT_EQ(stickAt(view->sticksForHelper(), 5)->dist(), std::sqrt(145.0f));
    // The sticks lists: the first rope, the 19 card sticks, the second rope.
    EXPECT_EQ(stickAt(sticks, 17), stickAt(view->sticksForHelper(), 17));
    EXPECT_EQ(stickAt(sticks, 20), view->imageBottomStick());
    EXPECT_EQ(stickAt(sticks, 36)->pointA(), pointAt(points, 24));  // (r2, r3)
    EXPECT_EQ(stickAt(sticks, 36)->pointB(), pointAt(points, 25));
    EXPECT_EQ(stickAt(sticks, 37), stickAt(view->sticksToRender(), 0));

    // The card upright: the bottom stick from (215, 276) to (100, 276) points
    // left (angle pi), so the card turns by 2 pi and is centred on A.
    auto bottom = view->imageBottomStick();
    EXPECT_TRUE(CGPointEqualToPoint(bottom->pointA()->position(), CGPointMake(215, 276)));
    EXPECT_TRUE(CGPointEqualToPoint(bottom->pointB()->position(), CGPointMake(100, 276)));
    EXPECT_EQ(bottom->getAngle(), std::numbers::pi_v<float>);
    EXPECT_EQ(bottom->dist(), 115);
    view->drawImageAtPoint(a->position(), bottom->getAngle());
    const CGAffineTransform t = card->transform();
    EXPECT_NEAR(t.a, 1, 1e-12);
    EXPECT_NEAR(t.b, 0, 1e-6);
    EXPECT_NEAR(t.c, 0, 1e-6);
    EXPECT_NEAR(t.d, 1, 1e-12);
    EXPECT_EQ(t.tx, 102);
    EXPECT_EQ(t.ty, 66);
    EXPECT_NEAR(card->frame().origin.x, 102, 1e-4);
    EXPECT_NEAR(card->frame().origin.y, 66, 1e-4);

    // A quarter turn of the bottom stick turns the card a quarter too.
    view->drawImageAtPoint(CGPointMake(60, 70), std::numbers::pi_v<float> / 2);
    EXPECT_NEAR(card->transform().a, 0, 1e-6);
    EXPECT_NEAR(card->transform().b, -1, 1e-6);
    EXPECT_EQ(card->transform().tx, 10);
    EXPECT_EQ(card->transform().ty, 20);
}

TEST(LoaderFigure, ClosingPullsTheAnchorsUpAndOpensTheBox) {
    auto view = makeFigure(UIView::make(CGRectMake(0, 0, 100, 100)));
    view->startClosing();
    EXPECT_TRUE(view->closing());
    EXPECT_EQ(view->rubberY(), -550);
    EXPECT_TRUE(CGRectEqualToRect(view->screenRect(), CGRectMake(0, -1000, 320, 1480)));
    view->step();
    // The anchors jump at the next step (an anchor's old position too, so it has no motion).
    auto first = pointAt(view->points(), 0);
    auto last = pointAt(view->points(), 44);
    EXPECT_EQ(first->oldPosition().y, -550);
    EXPECT_EQ(last->oldPosition().y, -550);
    EXPECT_EQ(last->oldPosition().x, 150);
}

TEST(LoaderFigure, AViewWithoutSetupStepsAndDrawsNothing) {
    auto view = UIView::make<LineDrawingView>(CGRectMake(0, 0, 320, 480));
    view->step();
    view->drawRect(view->bounds());
    view->drawImageAtPoint(CGPointMake(1, 2), 0);
    EXPECT_EQ(view->points(), nullptr);
    EXPECT_EQ(view->attachmentPoint(), nullptr);
    auto helper = UIView::make<DrawingHelper>(CGRectMake(0, 0, 320, 480));
    helper->drawRect(helper->bounds());
    EXPECT_EQ(helper->stickProvider(), nullptr);
}

// Each drawn frame is exactly one step, with the gravity of the latest
// accelerometer reading: a twin figure stepped by hand once per counted
// frame, with the same gravities, ends at the same positions to the bit.
TEST_F(LoaderTest, EachDrawnFrameStepsThePhysicsOnceWithTheAccelerometersGravity) {
    auto& app = launch();
    auto twin = makeFigure(UIView::make(CGRectMake(0, 0, 100, 100)));
    auto card = UIView::make(CGRectMake(0, 0, 100, 100));
    auto drawn = makeFigure<CountingLineDrawingView>(card);
    app.window()->addSubview(card);
    app.window()->addSubview(drawn);
    for (int i = 0; i < 40; ++i) {
        if (i == 20) UIAccelerometer::sharedAccelerometer()->setEmulatedReading(0.25, -0.5, 0);
        drawn->setNeedsDisplay();
        app.advance(0.02);
    }
    // The readings reached the drawn view (the last one set up) and not the twin.
    EXPECT_EQ(drawn->accX(), 0.25f);
    EXPECT_EQ(drawn->accY(), -0.5f);
    EXPECT_EQ(twin->accX(), 0);
    ASSERT_GE(drawn->gravities.size(), 40u);
    EXPECT_EQ(drawn->gravities.front(), std::make_pair(0.0f, 0.0f));

    for (const auto& [x, y] : drawn->gravities) {
        twin->accelerometerDidAccelerate(nullptr, std::make_shared<UIAcceleration>(x, y, 0, 0));
        twin->step();
    }
    for (std::size_t i = 0; i < 45; ++i) {
        const CGPoint expected = pointAt(twin->points(), i)->position();
        const CGPoint actual = pointAt(drawn->points(), i)->position();
        EXPECT_EQ(actual.x, expected.x) << i;
        EXPECT_EQ(actual.y, expected.y) << i;
    }
    // The card follows the attachment point.
    const CGPoint a = drawn->attachmentPoint()->position();
    EXPECT_NEAR(card->center().x + card->transform().tx, a.x, 1e-9);
    EXPECT_NEAR(card->center().y + card->transform().ty, a.y, 1e-9);
}

// The device's tilt swings the card: gravity is (accX, -accY).
TEST_F(LoaderTest, TiltingTheDeviceSwingsTheCardToTheLowSide) {
    auto& app = launch();
    const std::pair<double, int> tilts[] = {{0.5, +1}, {-0.5, -1}};
    for (const auto& [accX, side] : tilts) {
        UIAccelerometer::sharedAccelerometer()->setEmulatedReading(accX, -1, 0);
        auto card = UIView::make(CGRectMake(0, 0, 100, 100));
        auto view = makeFigure(card);
        app.window()->addSubview(view);
        double furthest = 0;
        for (int i = 0; i < 50; ++i) {
            view->setNeedsDisplay();
            app.advance(0.02);
            furthest = std::max(furthest, side * (view->attachmentPoint()->position().x - 152));
        }
        EXPECT_GT(furthest, 20) << accX;
        view->removeFromSuperview();
    }
}

// A rope view that notes the rectangles it draws.
template <class Base>
class Recording : public Base {
public:
    void drawRect(CGRect rect) override {
        drawn.push_back(rect);
        Base::drawRect(rect);
    }
    std::vector<CGRect> drawn;
};
using RecordingDrawingHelper = Recording<DrawingHelper>;
using RecordingLineDrawingView = Recording<LineDrawingView>;

bool sameImages(const id& one, const id& other) {
    auto a = as<CGImage>(one), b = as<CGImage>(other);
    if (!a || !b || a->width() != b->width() || a->height() != b->height()) return false;
    for (std::size_t y = 0; y < a->height(); ++y) {
        for (std::size_t x = 0; x < a->width(); ++x) {
            if (a->pixelAt(x, y) != b->pixelAt(x, y)) return false;
        }
    }
    return true;
}

// A frame-clock tick redraws the rope views only where their ropes were and
// are; a twin figure marked whole (as the clock once did) redraws all of
// both views and shows the same pictures and the same card at every step,
// swinging, pulled up and gone.
TEST_F(LoaderTest, ATickMarkingOnlyTheRopesShowsTheSamePicturesAsAWholeRedraw) {
    auto& app = launch();
    struct Figure {
        std::shared_ptr<UIView> card = UIView::make(CGRectMake(0, 0, 100, 100));
        std::shared_ptr<RecordingDrawingHelper> helper =
            UIView::make<RecordingDrawingHelper>(CGRectMake(0, 0, 320, 480));
        std::shared_ptr<RecordingLineDrawingView> physics;
    };
    Figure parts, whole;
    for (Figure* figure : {&parts, &whole}) {
        figure->physics = makeFigure<RecordingLineDrawingView>(figure->card);
        figure->helper->setOpaque(false);
        figure->helper->setStickProvider(figure->physics);
        figure->physics->accelerometerDidAccelerate(nullptr, std::make_shared<UIAcceleration>(0.4, -1, 0, 0));
        app.window()->addSubview(figure->helper);
        app.window()->addSubview(figure->card);
        app.window()->addSubview(figure->physics);
    }
    // The same gravity for both, given by hand: the accelerometer's readings would reach only the view set up last.
    UIAccelerometer::sharedAccelerometer()->setDelegate(nullptr);
    const CGRect bounds = CGRectMake(0, 0, 320, 480);
    double partArea = 0, wholeArea = 0;
    for (int tick = 0; tick < 120; ++tick) {
        if (tick == 40) {
            parts.physics->startClosing();
            whole.physics->startClosing();
        }
        parts.helper->setNeedsRopeDisplay();
        parts.physics->setNeedsRopeDisplay();
        whole.helper->setNeedsDisplay();
        whole.physics->setNeedsDisplay();
        const std::size_t helperDrawn = parts.helper->drawn.size(), physicsDrawn = parts.physics->drawn.size();
        app.advance(0.02);
        if (tick == 0) continue;  // the first drawing is whole for both
        ASSERT_LE(parts.physics->drawn.size(), physicsDrawn + 1) << tick;
        ASSERT_LE(parts.helper->drawn.size(), helperDrawn + 1) << tick;
        // From the third tick on (the first is whole, so is the one after the
        // first mark in a rectangle, with no image before the last to draw
        // into) a tick redraws only where the ropes were and are, nothing
        // once they are out of the view.
        const std::pair<const std::vector<CGRect>*, std::size_t> views[] = {{&parts.helper->drawn, helperDrawn},
                                                                            {&parts.physics->drawn, physicsDrawn}};
        for (const auto& [drawn, before] : views) {
            EXPECT_TRUE(CGRectContainsRect(bounds, drawn->back())) << tick;
            if (tick < 3 || drawn->size() == before) continue;
            EXPECT_FALSE(CGRectEqualToRect(drawn->back(), bounds)) << tick;
            partArea += drawn->back().size.width * drawn->back().size.height;
        }
        if (tick >= 3) wholeArea += 2 * bounds.size.width * bounds.size.height;
        ASSERT_TRUE(sameImages(parts.helper->layer()->contents(), whole.helper->layer()->contents())) << tick;
        ASSERT_TRUE(sameImages(parts.physics->layer()->contents(), whole.physics->layer()->contents())) << tick;
        ASSERT_TRUE(CGAffineTransformEqualToTransform(parts.card->transform(), whole.card->transform())) << tick;
    }
    EXPECT_LT(whole.physics->attachmentPoint()->position().y, -200) << "the card has left the view";
    EXPECT_LT(partArea, wholeArea / 4);
}

}  // namespace loader_figure_tests
