// The loader's life through the driver: show lays one overlay over the
// provider's window, hide pulls the card up and the overlay goes only once
// the attachment point is more than 200 points above the view; shown and
// hidden in every order, without a window provider, with the overlay taken
// away by someone else, and without leaving a controller or a loop behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "CoreGraphics/CGAffineTransform.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "LoaderTestApp.h"
#include "Misc/DrawingHelper.h"
#include "Misc/LineDrawingView.h"
#include "Misc/LoadingViewController.h"
#include "Misc/VerletPoint.h"
#include "TestSupport/ProcessReset.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

namespace loader_tests {

// Each test launches its application on a manual clock that starts where a
// fresh process starts it: the rope's frames and the accelerometer's readings
// fall due at the same instants, and the figure swings alike in every test.
[[maybe_unused]] const bool resetClock = resetBeforeEveryTest(&NSRunLoopClockResetForTesting);

using loader_test_app::LoaderTest;

long overlaysIn(const std::shared_ptr<UIWindow>& window) {
    return std::count_if(window->subviews().begin(), window->subviews().end(), [](const auto& view) {
        return std::dynamic_pointer_cast<LoadingViewController>(view->viewController()) != nullptr;
    });
}

// Advances in small steps until the loader has no overlay; answers the
// attachment point's y when it went, or NaN when it did not go within limit.
double closeAndWatch(UITestApp& app, const std::shared_ptr<VerletPoint>& attachment, double limit,
                     double* firstAboveAt = nullptr, double* goneAt = nullptr) {
    double elapsed = 0;
    double above = -1;
    while (Loader::instance()->loadingVC() && elapsed < limit) {
        app.advance(0.005);
        elapsed += 0.005;
        if (above < 0 && attachment->position().y < -200) above = elapsed;
    }
    if (firstAboveAt) *firstAboveAt = above;
    if (goneAt) *goneAt = elapsed;
    return Loader::instance()->loadingVC() ? std::nan("") : attachment->position().y;
}

TEST_F(LoaderTest, ShowLaysTheOverlayOverTheWindowWithItsTextsAndRunsTheRope) {
    auto& app = launch();
    auto loader = Loader::instance();
    EXPECT_EQ(loader, Loader::instance());
    loader->show();
    auto vc = loader->loadingVC();
    ASSERT_NE(vc, nullptr);
    EXPECT_EQ(vc->view()->window(), app.window());
    EXPECT_EQ(overlaysIn(app.window()), 1);

    auto bundle = NSBundle::mainBundle();
    auto loading = bundle->localizedStringForKey("LOADER_LOADING", "", "");
    ASSERT_NE(loading->text(), "LOADER_LOADING");
    EXPECT_EQ(vc->topLabel()->text()->text(), loading->text());
    EXPECT_EQ(vc->bottomLabel()->text()->text(), bundle->localizedStringForKey("LOADER_PLEASE_WAIT", "", "")->text());
    EXPECT_EQ(vc->fpsLabel()->text()->text(), "");
    EXPECT_EQ(vc->drawingHelper()->stickProvider(), vc->loaderView());
    EXPECT_EQ(vc->loaderView()->loadingImage(), vc->loadingImage());
    EXPECT_TRUE(CGRectEqualToRect(vc->contentView()->frame(), CGRectMake(0, 0, 320, 480)));

    // The rope runs while the overlay is up: the card has left its rest
    // transform and hangs under gravity (0, 1) from the upright phone.
    app.advance(1.0);
    EXPECT_EQ(vc->loaderView()->accY(), -1);
    EXPECT_FALSE(CGAffineTransformIsIdentity(vc->loadingImage()->transform()));
    auto a = vc->loaderView()->attachmentPoint()->position();
    EXPECT_GT(a.y, 0);
    EXPECT_LT(a.y, 480);
    // Without hide it stays.
    app.advance(2.0);
    EXPECT_EQ(loader->loadingVC(), vc);
}

TEST_F(LoaderTest, TheBackdropCoversTheWholeFourInchScreen) {
    const std::pair<UIEmulatedScreen, double> screens[] = {{UIEmulatedScreen::Phone4Inch, 568},
                                                           {UIEmulatedScreen::Phone35Inch, 480}};
    for (const auto& [screen, height] : screens) {
        launch("LoaderTestsApp", screen);
        Loader::instance()->show();
        auto vc = Loader::instance()->loadingVC();
        ASSERT_NE(vc, nullptr);
        EXPECT_TRUE(CGRectEqualToRect(vc->alphaView()->frame(), CGRectMake(0, 0, 320, height))) << height;
        TearDown();
    }
}

// A control under the overlay, pressed where the screens differ (their
// bottom row) and in the middle: the overlay takes every touch while it is up.
class PressCounter : public NSObject {
public:
    int presses = 0;
};

TEST_F(LoaderTest, TheOverlayCoversTheWholeWindowAndTakesEveryTouchOnBothScreens) {
    const std::pair<UIEmulatedScreen, double> screens[] = {{UIEmulatedScreen::Phone4Inch, 568},
                                                           {UIEmulatedScreen::Phone35Inch, 480}};
    for (const auto& [screen, height] : screens) {
        SCOPED_TRACE(height);
        auto& app = launch("LoaderTestsApp", screen);
        auto under = UIView::make<UIButton>(CGRectMake(0, 0, 320, height));
        auto counter = std::make_shared<PressCounter>();
        under->addTarget(counter, "pressed:", UIControlEventTouchUpInside,
                         [](const id& target, const id&, const id&) { ++as<PressCounter>(target)->presses; });
        app.window()->addSubview(under);
        Loader::instance()->show();
        auto vc = Loader::instance()->loadingVC();
        ASSERT_NE(vc, nullptr);
        EXPECT_TRUE(CGRectEqualToRect(vc->view()->frame(), app.window()->bounds()));
        app.advance(0.5);
        app.tap(CGPointMake(160, height - 20));
        app.tap(CGPointMake(160, 240));
        app.advance(0.1);
        EXPECT_EQ(counter->presses, 0);
        // Once it is gone, the control is reached again.
        Loader::instance()->hideAnimated(false);
        app.tap(CGPointMake(160, height - 20));
        app.advance(0.1);
        EXPECT_EQ(counter->presses, 1);
        TearDown();
    }
}

TEST_F(LoaderTest, HideClosesOnlyOnceTheAttachmentPointIsMoreThan200PointsAbove) {
    auto& app = launch();
    auto loader = Loader::instance();
    loader->show();
    app.advance(0.5);
    std::weak_ptr<LoadingViewController> weak = loader->loadingVC();
    auto vc = weak.lock();
    auto attachment = vc->loaderView()->attachmentPoint();

    loader->hide();
    EXPECT_EQ(vc->alphaView()->alpha(), 0);
    EXPECT_TRUE(vc->loaderView()->closing());
    EXPECT_EQ(vc->delegate(), loader);
    vc.reset();

    double firstAbove = 0, gone = 0;
    const double y = closeAndWatch(app, attachment, 5.0, &firstAbove, &gone);
    EXPECT_LT(y, -200);
    ASSERT_GT(firstAbove, 0);
    // It went at the first frame-clock tick after the point passed -200, not before.
    EXPECT_GE(gone, firstAbove);
    EXPECT_LE(gone - firstAbove, 0.025);
    EXPECT_EQ(overlaysIn(app.window()), 0);
    EXPECT_TRUE(weak.expired());

    // Hidden again with nothing shown: nothing happens.
    loader->hide();
    loader->hideAnimated(false);
    EXPECT_EQ(loader->loadingVC(), nullptr);
}

TEST_F(LoaderTest, HideWithoutShowDoesNothing) {
    auto& app = launch();
    Loader::instance()->hide();
    Loader::instance()->hideAnimated(false);
    Loader::instance()->removeFromSuper();
    app.advance(0.1);
    EXPECT_EQ(Loader::instance()->loadingVC(), nullptr);
    EXPECT_EQ(overlaysIn(app.window()), 0);
}

// show while an overlay is up (or closing) replaces it at once; the replaced
// controller's frame clock stops with it, so nothing keeps it alive, and
// the last overlay closes as usual.
TEST_F(LoaderTest, ShowingAgainLeavesOneOverlayOneLoopAndNoControllerAfterTheClose) {
    for (bool hideFirst : {false, true}) {
        auto& app = launch();
        auto loader = Loader::instance();
        loader->show();
        app.advance(0.1);
        std::weak_ptr<LoadingViewController> first = loader->loadingVC();
        if (hideFirst) {
            loader->hide();
            app.advance(0.05);
        }
        loader->show();
        EXPECT_TRUE(first.expired()) << hideFirst;
        EXPECT_EQ(overlaysIn(app.window()), 1);
        std::weak_ptr<LoadingViewController> second = loader->loadingVC();
        auto attachment = second.lock()->loaderView()->attachmentPoint();
        app.advance(0.1);
        loader->hide();
        EXPECT_LT(closeAndWatch(app, attachment, 5.0), -200);
        EXPECT_EQ(overlaysIn(app.window()), 0);
        EXPECT_TRUE(second.expired());
        TearDown();
    }
}

TEST_F(LoaderTest, HideWithoutAnimationRemovesTheOverlayAtOnce) {
    auto& app = launch();
    Loader::instance()->show();
    app.advance(0.1);
    std::weak_ptr<LoadingViewController> weak = Loader::instance()->loadingVC();
    Loader::instance()->hideAnimated(false);
    EXPECT_EQ(Loader::instance()->loadingVC(), nullptr);
    EXPECT_EQ(overlaysIn(app.window()), 0);
    EXPECT_TRUE(weak.expired());
}

// A finger holds the card 10 points above it until the closing pull starts;
// after that touches do not move it.
TEST_F(LoaderTest, ATouchMovesTheCardOnlyWhileNotClosing) {
    auto& app = launch();
    auto loader = Loader::instance();
    loader->show();
    app.advance(0.5);
    auto view = loader->loadingVC()->loaderView();
    auto attachment = view->attachmentPoint();

    app.drag(CGPointMake(150, 200), CGPointMake(120, 100), 0.3, 15);
    EXPECT_FALSE(view->touching());
    EXPECT_EQ(view->touchX(), 120);
    EXPECT_EQ(view->touchY(), 100);
    const CGPoint held = attachment->position();
    // Held there at the start of the last step, then moved a little by gravity and the sticks.
    EXPECT_NEAR(held.x, 120, 6);
    EXPECT_NEAR(held.y, 90, 6);

    loader->hide();
    app.advance(0.02);
    const double before = attachment->position().y;
    app.drag(CGPointMake(120, 100), CGPointMake(250, 420), 0.1, 5);
    const CGPoint after = attachment->position();
    EXPECT_LT(after.y, before);
    EXPECT_GT(std::hypot(after.x - 250, after.y - 410), 100);
}

// Without a delegate that provides a window, show logs one line and shows nothing.
TEST_F(LoaderTest, WithoutAWindowProviderShowLogsAndShowsNothing) {
    struct Case {
        const char* delegate;
        bool makesWindow;
    };
    for (const Case& c : {Case{"PlainTestsApp", true}, Case{"LoaderTestsApp", false}}) {
        loader_test_app::makesWindow() = c.makesWindow;
        auto& app = launch(c.delegate);
        testing::internal::CaptureStderr();
        Loader::instance()->show();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.delegate << ": " << log;
        EXPECT_NE(log.find("no window"), std::string::npos) << log;
        EXPECT_EQ(Loader::instance()->loadingVC(), nullptr);
        if (app.window()) {
            EXPECT_EQ(overlaysIn(app.window()), 0);
        }
        Loader::instance()->hide();
        app.advance(0.1);
        TearDown();
    }
}

// An overlay someone else took out of the window is never drawn again: its
// frame clock stops, and the loader lets it go instead of waiting for ever.
TEST_F(LoaderTest, AnOverlayRemovedBySomeoneElseIsLetGo) {
    for (bool closing : {false, true}) {
        auto& app = launch();
        auto loader = Loader::instance();
        loader->show();
        app.advance(0.1);
        std::weak_ptr<LoadingViewController> weak = loader->loadingVC();
        if (closing) loader->hide();
        weak.lock()->view()->removeFromSuperview();
        app.advance(0.1);
        if (!closing) {
            // Still the loader's until it is hidden, which lets it go at once.
            EXPECT_EQ(loader->loadingVC(), weak.lock());
            loader->hide();
        }
        EXPECT_EQ(loader->loadingVC(), nullptr) << closing;
        EXPECT_TRUE(weak.expired()) << closing;
        EXPECT_EQ(overlaysIn(app.window()), 0);
        TearDown();
    }
}

}  // namespace loader_tests
