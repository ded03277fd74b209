// The ticket animator on plain coloured views, on the manual clock with no
// window: when each animation completes, where it leaves the views, what a
// frame shows in the middle of each stage, and bad input.
//
// The scene: a white 320 x 200 root holding page 1, red with a green strip on
// its left, at (110, 50, 100, 100); page 2, blue with a yellow strip on its
// left, 100 x 100 and in no view. Frames are composed at scale 1.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSRunLoopClock.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CACompositor.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransform3D.h"
#include "TestSupport/ConsoleCapture.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIView.h"
#include "animation/ELMTicketAnitmatorHelper.h"

namespace ticket_animator_tests {
namespace {

using ViewRef = std::shared_ptr<UIView>;
constexpr double kPi = std::numbers::pi;
constexpr uint32_t kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                   kYellow = 0xFFFFFF00;
const CGRect kPage1 = CGRectMake(110, 50, 100, 100);

enum class Kind { CardFlip, BookForward, BookBackward, LeftTurn, RightTurn };

const char* nameOf(Kind kind) {
    switch (kind) {
        case Kind::CardFlip:
            return "card flip";
        case Kind::BookForward:
            return "forward book flip";
        case Kind::BookBackward:
            return "backward book flip";
        case Kind::LeftTurn:
            return "left-edge turn";
        case Kind::RightTurn:
            return "right-edge turn";
    }
    return "";
}

const std::vector<Kind> kKinds = {Kind::CardFlip, Kind::BookForward, Kind::BookBackward, Kind::LeftTurn,
                                  Kind::RightTurn};

// The whole time of an animation of duration d.
double totalTime(Kind kind, double d) { return kind == Kind::CardFlip ? 1.5 * d : d; }

void animate(Kind kind, const ViewRef& first, const ViewRef& second, double d, std::function<void()> completion) {
    const auto f = static_cast<float>(d);
    switch (kind) {
        case Kind::CardFlip:
            return ELMTicketAnitmatorHelper::cardFlipFromPage1ToPage2(first, second, f, std::move(completion));
        case Kind::BookForward:
            return ELMTicketAnitmatorHelper::bookflipFromPage1ToPage2(first, second, f, std::move(completion));
        case Kind::BookBackward:
            return ELMTicketAnitmatorHelper::bookflipFromPage2ToPage1(first, second, f, std::move(completion));
        case Kind::LeftTurn:
            return ELMTicketAnitmatorHelper::leftEdgeTurnPageFrontToBack(first, second, d, std::move(completion));
        case Kind::RightTurn:
            return ELMTicketAnitmatorHelper::rightEdgeTurnPageFrontToBack(first, second, d, std::move(completion));
    }
}

std::shared_ptr<UIColor> green() { return UIColor::colorWithRed(0, 1, 0, 1); }

ViewRef colouredPage(CGRect frame, const std::shared_ptr<UIColor>& colour, const std::shared_ptr<UIColor>& strip) {
    auto page = UIView::make(frame);
    page->setBackgroundColor(colour);
    auto left = UIView::make(CGRectMake(0, 0, frame.size.width / 5, frame.size.height));
    left->setBackgroundColor(strip);
    page->addSubview(left);
    return page;
}

::testing::AssertionResult transformNear(const CATransform3D& actual, const CATransform3D& expected) {
    const CGFloat a[] = {actual.m11, actual.m12, actual.m13, actual.m14, actual.m21, actual.m22,
                         actual.m23, actual.m24, actual.m31, actual.m32, actual.m33, actual.m34,
                         actual.m41, actual.m42, actual.m43, actual.m44};
    const CGFloat e[] = {expected.m11, expected.m12, expected.m13, expected.m14, expected.m21, expected.m22,
                         expected.m23, expected.m24, expected.m31, expected.m32, expected.m33, expected.m34,
                         expected.m41, expected.m42, expected.m43, expected.m44};
    for (int i = 0; i < 16; ++i) {
        if (std::abs(a[i] - e[i]) > 1e-9) {
            return ::testing::AssertionFailure() << "element " << i << " is " << a[i] << ", not " << e[i];
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult rectNear(CGRect actual, CGRect expected) {
    const bool near = std::abs(actual.origin.x - expected.origin.x) < 1e-6 &&
                      std::abs(actual.origin.y - expected.origin.y) < 1e-6 &&
                      std::abs(actual.size.width - expected.size.width) < 1e-6 &&
                      std::abs(actual.size.height - expected.size.height) < 1e-6;
    if (near) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.origin.x << ", " << actual.origin.y << ", "
                                         << actual.size.width << ", " << actual.size.height << ") is not ("
                                         << expected.origin.x << ", " << expected.origin.y << ", "
                                         << expected.size.width << ", " << expected.size.height << ")";
}

::testing::AssertionResult pixelNear(const CGImageRef& image, CGPoint point, uint32_t expected) {
    const uint32_t actual = image->pixelAt(static_cast<std::size_t>(point.x), static_cast<std::size_t>(point.y));
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFF), e = static_cast<int>((expected >> shift) & 0xFF);
        if (std::abs(a - e) > 8) {
            char text[96];
            std::snprintf(text, sizeof text, "%08X at (%g, %g) is not %08X", actual, point.x, point.y, expected);
            return ::testing::AssertionFailure() << text;
        }
    }
    return ::testing::AssertionSuccess();
}

// A colour seen through the black shade at alpha a.
uint32_t shaded(uint32_t colour, double alpha) {
    uint32_t result = 0xFF000000;
    for (int shift = 0; shift < 24; shift += 8) {
        const auto channel = static_cast<uint32_t>(std::lround(((colour >> shift) & 0xFF) * (1 - alpha)));
        result |= channel << shift;
    }
    return result;
}

// Where a view is and how it is placed.
struct Placement {
    CGRect frame;
    CGPoint anchor;
    CATransform3D transform;
};

void expectPlacement(const ViewRef& view, const Placement& expected, const char* which) {
    SCOPED_TRACE(which);
    // The frame under a 3-D turn is a projection: compare the bounds and
    // the anchor's position instead.
    const CGRect bounds = view->bounds();
    EXPECT_EQ(bounds.size.width, expected.frame.size.width);
    EXPECT_EQ(bounds.size.height, expected.frame.size.height);
    const CGPoint anchor = view->layer()->anchorPoint();
    EXPECT_EQ(anchor.x, expected.anchor.x);
    EXPECT_EQ(anchor.y, expected.anchor.y);
    const CGPoint position = view->layer()->position();
    EXPECT_NEAR(position.x, expected.frame.origin.x + expected.anchor.x * expected.frame.size.width, 1e-6);
    EXPECT_NEAR(position.y, expected.frame.origin.y + expected.anchor.y * expected.frame.size.height, 1e-6);
    EXPECT_TRUE(transformNear(view->layer()->transform(), expected.transform));
}

const CGPoint kCentre = CGPointMake(0.5, 0.5);

// Where each animation leaves page 1 (out of the tree) and page 2 (in the root).
struct EndState {
    Placement page1;
    Placement page2;
};

EndState endStateOf(Kind kind) {
    const CATransform3D flat = CATransform3DIdentity;
    switch (kind) {
        case Kind::CardFlip:
            return {{kPage1, kCentre, CATransform3DMakeRotation(kPi / 2, 0, 1, 0)}, {kPage1, kCentre, flat}};
        case Kind::BookForward:
            return {{CGRectMake(100, 0, 100, 100), kCentre, flat}, {CGRectMake(10, 50, 100, 100), kCentre, flat}};
        case Kind::BookBackward:
            return {{CGRectMake(0, 0, 100, 100), kCentre, flat}, {CGRectMake(210, 50, 100, 100), kCentre, flat}};
        case Kind::LeftTurn:
            return {{kPage1, CGPointMake(0, 0.5), CATransform3DMakeRotation(-kPi / 2, 0, 1, 0)},
                    {CGRectMake(10, 50, 100, 100), CGPointMake(1, 0.5), flat}};
        case Kind::RightTurn:
            return {{kPage1, CGPointMake(1, 0.5), CATransform3DMakeRotation(kPi / 2, 0, 1, 0)},
                    {CGRectMake(210, 50, 100, 100), CGPointMake(0, 0.5), flat}};
    }
    return {};
}

class TicketAnimator : public testing::Test {
public:
    NSManualClock clock;
    ViewRef root;
    ViewRef page1;
    ViewRef page2;
    std::vector<double> completions;
    double start = 0;

    void SetUp() override { newScene(); }

    void newScene() {
        root = UIView::make(CGRectMake(0, 0, 320, 200));
        root->setBackgroundColor(UIColor::whiteColor());
        page1 = colouredPage(kPage1, UIColor::redColor(), green());
        page2 = colouredPage(CGRectMake(0, 0, 100, 100), UIColor::blueColor(), UIColor::colorWithRed(1, 1, 0, 1));
        root->addSubview(page1);
        CATransaction::flush();
        clock.advance(0);
        completions.clear();
        start = CACurrentMediaTime();
    }

    double now() const { return CACurrentMediaTime() - start; }
    std::function<void()> recordCompletion() {
        return [this] { completions.push_back(now()); };
    }
    CGImageRef frame() const {
        CACompositor compositor(root->bounds().size, 1);
        return compositor.composeFrame({root->layer()});
    }
    // Advances to `time` after the scene's start.
    void advanceTo(double time) { clock.advance(std::max(0.0, time - now())); }

    // Page 2 in the root, alone, and everything flat again.
    void expectEnd(Kind kind) {
        const EndState end = endStateOf(kind);
        EXPECT_EQ(page1->superview(), nullptr);
        ASSERT_EQ(root->subviews().size(), 1u) << "the shade or the container was left behind";
        EXPECT_EQ(root->subviews()[0], page2);
        expectPlacement(page1, end.page1, "page 1");
        expectPlacement(page2, end.page2, "page 2");
        EXPECT_TRUE(CATransform3DIsIdentity(root->layer()->sublayerTransform()));
        EXPECT_EQ(page2->alpha(), 1);
    }
};

// Stops every animation of the views in the root's tree and of the pages,
// as a removal of the layers' animations does, until the completion comes:
// each stage's unfinished end starts the next stage.
void stopUntilCompleted(TicketAnimator& t) {
    std::function<void(const ViewRef&)> stop = [&](const ViewRef& view) {
        view->layer()->removeAllAnimations();
        for (const auto& subview : view->subviews()) stop(subview);
    };
    for (int pass = 0; pass < 8 && t.completions.empty(); ++pass) {
        stop(t.root);
        stop(t.page1);
        stop(t.page2);
        t.clock.advance(0);
    }
}

}  // namespace

// --- Completion and the end state -----------------------------------------

TEST_F(TicketAnimator, EachAnimationCompletesOnceAtItsTimeAndLeavesTheViewsWhereItSays) {
    struct DurationCase {
        const char* name;
        double duration;
        bool withCompletion;
        // The completion's time for an animation of duration 1 (card flip 1.5).
        bool runsForItsTime;
    };
    const std::vector<DurationCase> durations = {
        {"1 s", 1, true, true},
        {"1 s, nil completion", 1, false, true},
        {"0.4 s", 0.4, true, true},
        {"0 s", 0, true, false},
        {"negative", -2, true, false},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), true, false},
        {"infinite", std::numeric_limits<double>::infinity(), true, false},
    };
    for (const Kind kind : kKinds) {
        for (const auto& d : durations) {
            SCOPED_TRACE(std::string(nameOf(kind)) + ", " + d.name);
            newScene();
            animate(kind, page1, page2, d.duration, d.withCompletion ? recordCompletion() : nullptr);
            EXPECT_TRUE(completions.empty()) << "never inside the call";
            const double total = d.runsForItsTime ? totalTime(kind, d.duration) : 0;
            if (total > 0) {
                advanceTo(total - 0.01);
                EXPECT_TRUE(completions.empty());
            }
            advanceTo(total + 1);
            if (d.withCompletion) {
                ASSERT_EQ(completions.size(), 1u);
                EXPECT_NEAR(completions[0], total, 1e-6);
            }
            expectEnd(kind);
        }
    }
}

// A stage of a million seconds is honoured: nothing has moved on after a
// second. Stages whose animations are stopped before their end still lead to
// the next: the chain runs to its end and completes.
TEST_F(TicketAnimator, LongStagesAreHonouredAndStoppedStagesStillLeadToTheEnd) {
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        newScene();
        animate(kind, page1, page2, 1e6, recordCompletion());
        clock.advance(1);
        EXPECT_TRUE(completions.empty());
        EXPECT_EQ(page2->superview(), nullptr) << "page 2 comes in after the first stage(s)";
        // What turns first: the book flips' container, page 1 itself otherwise.
        const bool book = kind == Kind::BookForward || kind == Kind::BookBackward;
        const ViewRef turning = book ? page1->superview() : page1;
        ASSERT_NE(turning, nullptr);
        const auto animation = turning->layer()->animationForKey("transform");
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(animation->duration(), 5e5);
        stopUntilCompleted(*this);
        ASSERT_EQ(completions.size(), 1u);
        expectEnd(kind);
    }
}

// --- The middle of each stage ------------------------------------------------

// Probes of the frame in the middle of each stage of d = 1, and one golden
// per animation. Turning pages are probed near their hinge or spine, where
// they are whatever the perspective; colours under the shade are darkened by
// its alpha at that time (ease-in 0.315 and ease-out 0.685 of the way at
// half time, ease-in-out 0.5).
TEST_F(TicketAnimator, FramesInTheMiddleOfEachStage) {
    constexpr double kEaseInHalf = 0.315, kEaseOutHalf = 0.685;
    struct Probe {
        double time;
        CGPoint point;
        uint32_t colour;
    };
    struct Case {
        Kind kind;
        std::vector<Probe> probes;
        double goldenTime;
        const char* golden;
    };
    const std::vector<Case> cases = {
        {Kind::CardFlip,
         {
             {0.25, {115, 100}, kGreen},  // stage 1: the card rests
             {0.25, {205, 100}, kRed},
             {0.625, {160, 100}, kRed},  // stage 2: page 1 turns, narrower
             {0.625, {118, 100}, kGreen},
             {0.625, {108, 100}, kWhite},
             {0.625, {206, 100}, kWhite},
             {0.875, {160, 100}, kBlue},    // stage 3: page 2 comes face-on, not mirrored:
             {0.875, {127, 100}, kYellow},  // its strip on the left
             {0.875, {193, 100}, kBlue},
             {0.875, {108, 100}, kWhite},
             {1.25, {115, 100}, kYellow},  // stage 4: at rest
             {1.25, {205, 100}, kBlue},
         },
         0.875,
         "card-flip-stage3"},
        {Kind::BookForward,
         {
             {0.25, {150, 100}, shaded(kRed, 0.5 * kEaseInHalf)},  // stage 1: about the left edge
             {0.25, {105, 100}, kWhite},
             {0.25, {212, 100}, kWhite},
             {0.75, {80, 100}, shaded(kBlue, 0.5 * (1 - kEaseOutHalf))},  // stage 2: page 2 left of the spine
             {0.75, {150, 100}, kWhite},
         },
         0.75,
         "bookflip-forward-stage2"},
        {Kind::BookBackward,
         {
             {0.25, {170, 100}, shaded(kRed, 0.3 * kEaseInHalf)},  // stage 1: about the right edge
             {0.25, {215, 100}, kWhite},
             {0.25, {108, 100}, kWhite},
             {0.75, {240, 100}, shaded(kBlue, 0.3 * (1 - kEaseOutHalf))},  // stage 2: right of the spine
             {0.75, {170, 100}, kWhite},
         },
         0.25,
         "bookflip-backward-stage1"},
        {Kind::LeftTurn,
         {
             {0.25, {140, 100}, shaded(kRed, 0.25)},  // stage 1: the front folds about its left edge
             {0.25, {105, 100}, kWhite},
             {0.25, {205, 100}, kWhite},
             {0.75, {80, 100}, shaded(kBlue, 0.25)},  // stage 2: the back unfolds left of it
             {0.75, {140, 100}, kWhite},
         },
         0.75,
         "left-turn-stage2"},
        {Kind::RightTurn,
         {
             {0.25, {180, 100}, shaded(kRed, 0.25)},
             {0.25, {215, 100}, kWhite},
             {0.25, {115, 100}, kWhite},
             {0.75, {240, 100}, shaded(kBlue, 0.25)},
             {0.75, {180, 100}, kWhite},
         },
         0.25,
         "right-turn-stage1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        newScene();
        animate(c.kind, page1, page2, 1, recordCompletion());
        bool goldenTaken = false;
        for (const auto& probe : c.probes) {
            if (!goldenTaken && probe.time > c.goldenTime) {
                advanceTo(c.goldenTime);
                EXPECT_TRUE(wayminder::testing::matchesGolden(frame(), wayminder::testing::goldenPath(c.golden)));
                goldenTaken = true;
            }
            advanceTo(probe.time);
            EXPECT_TRUE(pixelNear(frame(), probe.point, probe.colour)) << "at " << probe.time << " s";
        }
        if (!goldenTaken) {
            advanceTo(c.goldenTime);
            EXPECT_TRUE(wayminder::testing::matchesGolden(frame(), wayminder::testing::goldenPath(c.golden)));
        }
        advanceTo(2);
        EXPECT_EQ(completions.size(), 1u);
    }
}

// A page turned about a hinge far from the root's centre, where the
// perspective looks from, is seen from behind for some degrees next to its
// quarter turn: the front before the pages change or the back after, by the
// side of the centre the hinge lies on. Neither ever shows its face
// mirrored (its strip right of its colour) on the middle row, and each page
// shows the right way round early and late in the turn. The root is 600
// wide (centre 300); the pages are 150 wide, hinged 150 points off the centre.
TEST_F(TicketAnimator, APageHingedOffTheCentreNeverShowsItsFaceMirrored) {
    struct Case {
        Kind kind;
        CGFloat x;  // of page 1, whose hinge edge is 150 from the centre
        const char* seenFromBehind;
    };
    const std::vector<Case> cases = {
        {Kind::LeftTurn, 150, "the front, before the change"},
        {Kind::LeftTurn, 450, "the back, after the change"},
        {Kind::RightTurn, 300, "the front, before the change"},
        {Kind::RightTurn, 0, "the back, after the change"},
    };
    enum class Seen { Strip, Body, Other };
    const auto seen = [](uint32_t pixel) {
        const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        const auto strong = [](int c, int o1, int o2) { return c > 100 && 2 * o1 < c && 2 * o2 < c; };
        // Green or yellow strips, red or blue pages, under a shade of at most half.
        if (strong(g, r, b) || (r > 100 && g > 100 && 2 * b < std::min(r, g))) return Seen::Strip;
        if (strong(r, g, b) || strong(b, r, g)) return Seen::Body;
        return Seen::Other;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.kind)) + ", " + c.seenFromBehind);
        newScene();
        root->setFrame(CGRectMake(0, 0, 600, 200));
        page1->setFrame(CGRectMake(c.x, 50, 150, 100));
        animate(c.kind, page1, page2, 1, recordCompletion());
        // Early, around the change at 0.5 s (where the pages are seen from
        // behind), and late.
        std::vector<double> times = {0.1};
        for (double time = 0.36; time < 0.65; time += 0.02) times.push_back(time);
        times.push_back(0.9);
        for (const double time : times) {
            advanceTo(time);
            const CGImageRef image = frame();
            double stripSum = 0, bodySum = 0;
            int strips = 0, bodies = 0;
            for (std::size_t x = 0; x < image->width(); ++x) {
                const Seen what = seen(image->pixelAt(x, 100));
                if (what == Seen::Strip) stripSum += static_cast<double>(x), ++strips;
                if (what == Seen::Body) bodySum += static_cast<double>(x), ++bodies;
            }
            if (time < 0.15 || time > 0.85) {
                EXPECT_GT(strips, 0) << "at " << time << " s";
                EXPECT_GT(bodies, 0) << "at " << time << " s";
            }
            if (strips > 0 && bodies > 0) {
                EXPECT_LT(stripSum / strips, bodySum / bodies) << "mirrored at " << time << " s";
            }
        }
        advanceTo(2);
        ASSERT_EQ(completions.size(), 1u);
        // Each page has its double-sided layer back.
        EXPECT_TRUE(page1->layer()->isDoubleSided());
        EXPECT_TRUE(page2->layer()->isDoubleSided());
    }
}

// The perspective of each animation is on the root while it runs, the page
// turns' shade and the book flips' container with it; the card flip keeps
// the views in the root.
TEST_F(TicketAnimator, WhileItRunsThePerspectiveAndTheTemporaryViewsAreThere) {
    struct Case {
        Kind kind;
        double depth;
        std::size_t rootViews;  // at the middle of the first stage
    };
    const std::vector<Case> cases = {
        {Kind::CardFlip, 500, 1}, {Kind::BookForward, 700, 1}, {Kind::BookBackward, 700, 1},
        {Kind::LeftTurn, 700, 2}, {Kind::RightTurn, 700, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.kind));
        newScene();
        animate(c.kind, page1, page2, 1, nullptr);
        EXPECT_NEAR(root->layer()->sublayerTransform().m34, -1 / c.depth, 1e-12);
        clock.advance(0.25);
        EXPECT_EQ(root->subviews().size(), c.rootViews);
        if (c.kind == Kind::BookForward || c.kind == Kind::BookBackward) {
            const auto container = root->subviews()[0];
            EXPECT_EQ(container->bounds().size.width, 200);
            EXPECT_EQ(page1->superview(), container);
            ASSERT_EQ(container->subviews().size(), 2u) << "the page and its shade";
            EXPECT_EQ(container->subviews()[0], page1);
        }
        advanceTo(2);
    }
}

// --- Reused views --------------------------------------------------------------

// A view an earlier animation left turned (a card's face at R(pi/2), a cover
// edge-on about its hinge) and placed elsewhere lands, as the incoming page,
// exactly where a fresh view does.
TEST_F(TicketAnimator, AReusedViewLandsWhereAFreshOneDoes) {
    struct Leftover {
        const char* name;
        Kind kind;  // the earlier animation that left page 1 so
        // The animations it comes into: a hinge-anchored cover only into the
        // page turns, which give the incoming page its anchor; the card and
        // book flips keep the anchor of the card faces they are given.
        std::vector<Kind> then;
    };
    const std::vector<Leftover> leftovers = {
        {"a card face at R(pi/2)", Kind::CardFlip, kKinds},
        {"a cover edge-on about its left edge", Kind::LeftTurn, {Kind::LeftTurn, Kind::RightTurn}},
        {"a cover edge-on about its right edge", Kind::RightTurn, {Kind::LeftTurn, Kind::RightTurn}},
    };
    const CGRect elsewhere = CGRectMake(40, 30, 140, 120);
    for (const auto& leftover : leftovers) {
        for (const Kind kind : leftover.then) {
            SCOPED_TRACE(std::string(leftover.name) + ", then a " + nameOf(kind));
            // What a fresh view ends with.
            newScene();
            page1->setFrame(elsewhere);
            animate(kind, page1, page2, 1, nullptr);
            advanceTo(2);
            const Placement fresh{page2->frame(), page2->layer()->anchorPoint(), page2->layer()->transform()};

            newScene();
            animate(leftover.kind, page1, page2, 1, nullptr);
            advanceTo(2);
            const ViewRef reused = page1;
            ASSERT_EQ(reused->superview(), nullptr);
            auto front = colouredPage(elsewhere, UIColor::redColor(), green());
            root->addSubview(front);
            root->addSubview(page2);
            page2->removeFromSuperview();
            page1 = front;
            page2 = reused;
            animate(kind, page1, page2, 1, recordCompletion());
            advanceTo(4);
            ASSERT_EQ(completions.size(), 1u);
            expectPlacement(page2, fresh, "the reused view");
            EXPECT_TRUE(rectNear(page2->frame(), fresh.frame));
        }
    }
}

// A completion that turns the views back: the first page comes back to its
// place, flat, as the incoming page of the second animation.
TEST_F(TicketAnimator, ACompletionThatTurnsTheViewsBackBringsTheFirstPageBack) {
    struct Case {
        Kind there;
        Kind back;
    };
    const std::vector<Case> cases = {{Kind::CardFlip, Kind::CardFlip},
                                     {Kind::BookForward, Kind::BookBackward},
                                     {Kind::BookBackward, Kind::BookForward},
                                     {Kind::LeftTurn, Kind::RightTurn},
                                     {Kind::RightTurn, Kind::LeftTurn}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.there)) + " and back");
        newScene();
        animate(c.there, page1, page2, 1, [this, c] { animate(c.back, page2, page1, 1, recordCompletion()); });
        advanceTo(4);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_NEAR(completions[0], 2 * totalTime(c.there, 1), 1e-6);
        ASSERT_EQ(root->subviews().size(), 1u);
        EXPECT_EQ(root->subviews()[0], page1);
        EXPECT_TRUE(rectNear(page1->frame(), kPage1));
        EXPECT_TRUE(CATransform3DIsIdentity(page1->layer()->transform()));
        EXPECT_EQ(page2->superview(), nullptr);
        EXPECT_TRUE(pixelNear(frame(), {115, 100}, kGreen));
        EXPECT_TRUE(pixelNear(frame(), {205, 100}, kRed));
    }
}

// --- Bad input -------------------------------------------------------------------

// The same view as both pages (a cover turning onto itself) is held across
// its removal and ends where the incoming page would.
TEST_F(TicketAnimator, TheSameViewAsBothPagesEndsWhereTheIncomingPageWould) {
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        newScene();
        std::weak_ptr<UIView> weakPage = page1;
        animate(kind, page1, page1, 1, recordCompletion());
        page1 = nullptr;
        page2 = nullptr;
        advanceTo(2);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_NEAR(completions[0], totalTime(kind, 1), 1e-6);
        ASSERT_EQ(root->subviews().size(), 1u);
        const ViewRef page = weakPage.lock();
        EXPECT_EQ(root->subviews()[0], page);
        const Placement expected = endStateOf(kind).page2;
        expectPlacement(page, expected, "the page");
    }
}

// Refused: nothing moves, a log line says why, and the completion comes on
// the next pass, never inside the call.
TEST_F(TicketAnimator, ViewsItCannotWorkWithMoveNothingAndCompleteOnTheNextPass) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::function<void(TicketAnimator&, Kind)> run;
        const char* logged;
        bool page1InRoot;
    };
    const std::vector<Case> cases = {
        {"a first view in no superview",
         [](TicketAnimator& t, Kind kind) {
             t.page1->removeFromSuperview();
             animate(kind, t.page1, t.page2, 1, t.recordCompletion());
         },
         "the first view is in no superview", false},
        {"a nil second view",
         [](TicketAnimator& t, Kind kind) { animate(kind, t.page1, nullptr, 1, t.recordCompletion()); },
         "a view is nil", true},
        {"a nil first view",
         [](TicketAnimator& t, Kind kind) { animate(kind, nullptr, t.page2, 1, t.recordCompletion()); },
         "a view is nil", true},
        {"the superview as the second view",
         [](TicketAnimator& t, Kind kind) { animate(kind, t.page1, t.root, 1, t.recordCompletion()); },
         "the second view holds the first view's superview", true},
    };
    for (const auto& c : cases) {
        for (const Kind kind : kKinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(kind));
            newScene();
            ConsoleCapture console(folder.path() + "/console.txt");
            c.run(*this, kind);
            EXPECT_TRUE(completions.empty());
            clock.advance(0);
            ASSERT_EQ(completions.size(), 1u);
            EXPECT_EQ(completions[0], 0);
            EXPECT_NE(console.text().find(c.logged), std::string::npos) << console.text();
            EXPECT_EQ(page1->superview(), c.page1InRoot ? root : nullptr);
            EXPECT_EQ(page2->superview(), nullptr);
            EXPECT_TRUE(rectNear(page1->frame(), kPage1));
            EXPECT_EQ(page1->layer()->anchorPoint().x, 0.5);
            EXPECT_TRUE(CATransform3DIsIdentity(page1->layer()->transform()));
            EXPECT_TRUE(CATransform3DIsIdentity(root->layer()->sublayerTransform()));
            clock.advance(2);
            EXPECT_EQ(completions.size(), 1u);
        }
    }
}

// Views of no size run their stages and end as any others; a second view
// shown elsewhere is moved into the animation.
TEST_F(TicketAnimator, ZeroSizedViewsAndASecondViewShownElsewhere) {
    for (const Kind kind : kKinds) {
        SCOPED_TRACE(nameOf(kind));
        newScene();
        page1->setFrame(CGRectMake(110, 50, 0, 0));
        page2->setFrame(CGRectZero);
        animate(kind, page1, page2, 1, recordCompletion());
        advanceTo(2);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_NEAR(completions[0], totalTime(kind, 1), 1e-6);
        ASSERT_EQ(root->subviews().size(), 1u);
        EXPECT_EQ(root->subviews()[0], page2);
        EXPECT_EQ(page2->bounds().size.width, 0);

        newScene();
        auto elsewhere = UIView::make(CGRectMake(0, 0, 50, 50));
        root->addSubview(elsewhere);
        elsewhere->addSubview(page2);
        animate(kind, page1, page2, 1, recordCompletion());
        advanceTo(2);
        ASSERT_EQ(completions.size(), 1u);
        EXPECT_TRUE(elsewhere->subviews().empty());
        EXPECT_EQ(page2->superview(), root);
        expectPlacement(page2, endStateOf(kind).page2, "page 2");
    }
}

}  // namespace ticket_animator_tests
