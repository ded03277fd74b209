// The test driver on a small app made here: a delegate class registered by
// name builds a window with labels, tappable views, a view dragged by a pan
// recognizer and a field that takes typing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "DriverTestViews.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Pixels.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace driver_tests {

using uikit_tests::hex;

// Counts the touches that end in it.
class TapView : public UIView {
public:
    std::string className() const override { return "TapView"; }
    int taps = 0;
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { ++taps; }
};

using driver_test_views::FieldView;

std::shared_ptr<UILabel> label(CGRect frame, const char* text) {
    auto view = UIView::make<UILabel>(frame);
    view->setText(NSStr(text));
    return view;
}

// Test app under the driver. The views and counters the tests check are public, and the action
// handlers capture a raw `this`, so the delegate has to outlive any touch sent to its views.
class SmallAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        // The window takes its size from the emulated screen, 320 by 568 points on the default
        // one. The subviews use fixed frames and don't adapt to a shorter screen.
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->addSubview(label(CGRectMake(20, 30, 280, 21), "Departures"));

        auto card = UIView::make(CGRectMake(0, 100, 320, 200));
        card->setBackgroundColor(UIColor::redColor());
        // This frame is in the card's coordinates: y 10 inside a card at y 100 comes out as y 110
        // in the tree dump.
        auto gate = label(CGRectMake(10, 10, 100, 20), "Gate 7");
        gate->setAlpha(0.5);
        card->addSubview(gate);
        button = UIView::make<TapView>(CGRectMake(200, 10, 100, 40));
        card->addSubview(button);
        window_->addSubview(card);

        auto secret = label(CGRectMake(20, 320, 100, 20), "Secret");
        // A hidden label still shows up in the tree dump, while a search by text skips it.
        secret->setHidden(true);
        window_->addSubview(secret);
        under = UIView::make<TapView>(CGRectMake(20, 450, 100, 40));
        window_->addSubview(under);
        // Covers y 440 to 500 across the full width, so it encloses `under` (y 450 to 490). Being
        // added later puts it in front, and the tap test depends on that order.
        cover = UIView::make<TapView>(CGRectMake(0, 440, 320, 60));
        window_->addSubview(cover);

        // Its centre is (125, 385), the point where the drag test puts the finger down.
        puck = UIView::make(CGRectMake(100, 360, 50, 50));
        auto pan = std::make_shared<UIPanGestureRecognizer>();
        pan->addTarget(puck, "dragged:", [this](const id&, const id& sender, const id&) {
            auto recognizer = as<UIPanGestureRecognizer>(sender);
            // Measured in the superview because `center` is in the superview's coordinates too.
            const CGPoint moved = recognizer->translationInView(puck->superview().get());
            puck->setCenter(CGPointMake(puck->center().x + moved.x, puck->center().y + moved.y));
            // Resetting the translation makes the next callback report only the movement since
            // this one. Without it, steps of 20 points would arrive as 20, 40, 60 and be added on
            // top of each other, and the view would run ahead of the finger.
            recognizer->setTranslation(CGPointZero, puck->superview().get());
            if (recognizer->state() == UIGestureRecognizerStateEnded) {
                // Time and velocity are taken inside the action, so they are the values a real
                // handler would see at the moment the drag ends.
                endedAt = NSRunLoopClock::now();
                endVelocity = recognizer->velocityInView(puck->superview().get());
            }
        });
        puck->addGestureRecognizer(pan);
        window_->addSubview(puck);

        // Looks the image up in the main bundle, so the fixture has to write the file and set the
        // bundle path before the app launches.
        auto badge = UIImageView::initWithImage(UIImage::imageNamed("badge"));
        badge->setFrame(CGRectMake(270, 30, 30, 30));
        window_->addSubview(badge);
        checkIn = UIButton::buttonWithType(UIButtonTypeCustom);
        checkIn->setFrame(CGRectMake(180, 300, 120, 44));
        checkIn->setTitle("Check in", UIControlStateNormal);
        checkIn->addTarget(checkIn, "checkIn:", UIControlEventTouchUpInside,
                           [this](const id&, const id&, const id&) { ++checkIns; });
        window_->addSubview(checkIn);

        // Reaches down to y 550, which is on the default screen but below the 480 points of the
        // shorter one.
        field = UIView::make<FieldView>(CGRectMake(20, 520, 280, 30));
        window_->addSubview(field);
        window_->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<TapView> button, under, cover;
    std::shared_ptr<UIView> puck;
    std::shared_ptr<FieldView> field;
    std::shared_ptr<UIButton> checkIn;
    int checkIns = 0;
    // Stays at -1 until a pan ends, so a drag that is never recognised can't pass for one that
    // ended at a valid time.
    NSTimeInterval endedAt = -1;
    CGPoint endVelocity = CGPointZero;

private:
    std::shared_ptr<UIWindow> window_;
};

// Runs before each test, but the class name is registered only once per process. The factory makes
// a new delegate on each call, so counters and views don't carry over.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "DriverTestsSmallApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<SmallAppDelegate>();
                         }});
    });
}

// The main bundle holds the one image the app shows by name.
class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        registerClasses();
        // A 30 by 30 point context at scale 2 gives a 60 by 60 pixel image, which matches the @2x
        // suffix of the file name.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(30, 30), true, 2);
        UIColor::blueColor()->setFill();
        UIRectFill(CGRectMake(0, 0, 30, 30));
        // The image has to be taken while the context is still current, before it is ended below.
        const auto png = UIImagePNGRepresentation(UIGraphicsGetImageFromCurrentImageContext());
        UIGraphicsEndImageContext();
        // A failed write ends SetUp here, and the test body is then skipped instead of failing
        // later on a missing image.
        ASSERT_TRUE(png->writeToFile(bundle_.path() + "/badge@2x.png", false));
        NSBundle::setMainBundlePath(bundle_.path());
    }
    // Runs before the fixture's members are destroyed, so the bundle path is changed while the
    // folder object still exists.
    void TearDown() override { NSBundle::setMainBundlePath(""); }

    TemporaryFolder bundle_{"wayminder-driver"};
};

// Pins the dump format: two spaces per level, frames in window coordinates, and alpha or hidden
// shown only where they differ from the default. The button's title label is centred: 180 + (120 -
// 59) / 2 = 210.5 and 300 + (44 - 18) / 2 = 313.
TEST_F(Driver, TreeDumpsTheWindowsOneViewALine) {
    UITestApp app("DriverTestsSmallApp");
    EXPECT_EQ(app.tree(),
              "UIWindow (0 0; 320 568)\n"
              "  UILabel (20 30; 280 21) text \"Departures\"\n"
              "  UIView (0 100; 320 200)\n"
              "    UILabel (10 110; 100 20) alpha 0.5 text \"Gate 7\"\n"
              "    TapView (200 110; 100 40)\n"
              "  UILabel (20 320; 100 20) hidden text \"Secret\"\n"
              "  TapView (20 450; 100 40)\n"
              "  TapView (0 440; 320 60)\n"
              "  UIView (100 360; 50 50)\n"
              "  UIImageView (270 30; 30 30) image \"badge\"\n"
              "  UIButton (180 300; 120 44) text \"Check in\"\n"
              "    UILabel (210.5 313; 59 18) text \"Check in\"\n"
              "  FieldView (20 520; 280 30)\n");
}

TEST_F(Driver, FindsViewsByClassPredicateAndShownText) {
    UITestApp app("DriverTestsSmallApp");
    const auto delegate = app.delegateAs<SmallAppDelegate>();
    EXPECT_EQ(app.find<TapView>(), delegate->button) << "depth first, parents before subviews";
    // `frame()` is relative to the superview, so the three candidates have y 10, 450 and 440, and
    // only `under` passes the limit of 445.
    EXPECT_EQ(app.find<TapView>([](const TapView& v) { return v.frame().origin.y > 445; }), delegate->under);
    EXPECT_EQ(app.find<FieldView>(), delegate->field);
    EXPECT_EQ(app.find<UILabel>([](const UILabel& l) { return l.text()->text() == "None"; }), nullptr);
    const auto gate = app.findText("Gate 7");
    ASSERT_NE(gate, nullptr);
    // Only the card has its origin at y 100, so this shows that the label found is the one inside
    // it.
    EXPECT_EQ(gate->superview()->frame().origin.y, 100);
    EXPECT_EQ(app.findText("Secret"), nullptr) << "hidden";
    EXPECT_EQ(app.findText("Gate"), nullptr) << "the whole text";
    EXPECT_EQ(app.findText("Check in"), delegate->checkIn) << "the button before its title label";
}

// Taps go through hit testing: a covered view's tap reaches what covers it.
TEST_F(Driver, TapsReachWhatAUserWouldTouch) {
    UITestApp app("DriverTestsSmallApp");
    const auto delegate = app.delegateAs<SmallAppDelegate>();
    app.tap(delegate->button);
    app.tap(delegate->under);
    // Inside `cover` but outside `under`, which ends at (120, 490). Together with the tap aimed at
    // `under`, this makes the two taps that `cover` counts.
    app.tap(CGPointMake(310, 495));
    app.tap(app.findText("Check in"));
    EXPECT_EQ(delegate->checkIns, 1) << "the control's action";
    EXPECT_EQ(delegate->button->taps, 1);
    EXPECT_EQ(delegate->under->taps, 0);
    EXPECT_EQ(delegate->cover->taps, 2);
    // A view that is in no window has no place on the screen to touch, so the driver raises.
    EXPECT_RAISES(NSInvalidArgumentException, app.tap(UIView::make(CGRectMake(0, 0, 10, 10))));
}

// The drag moves in equal steps of virtual time, so the recognizer's velocity
// is exact, and a view that follows the translation ends under the finger.
TEST_F(Driver, DragsInStepsOfVirtualTime) {
    UITestApp app("DriverTestsSmallApp");
    const auto delegate = app.delegateAs<SmallAppDelegate>();
    // Read after the launch, so that the difference below measures the drag alone.
    const NSTimeInterval start = NSRunLoopClock::now();
    // 100 points in 5 steps over 0.5 seconds is 20 points every 0.1 seconds, hence the 200 points
    // per second expected below.
    app.drag(CGPointMake(125, 385), CGPointMake(225, 385), 0.5, 5);
    EXPECT_DOUBLE_EQ(delegate->endedAt, start + 0.5);
    EXPECT_NEAR(delegate->endVelocity.x, 200, 1e-6);
    EXPECT_NEAR(delegate->endVelocity.y, 0, 1e-6);
    EXPECT_DOUBLE_EQ(delegate->puck->center().x, 225);
    EXPECT_DOUBLE_EQ(delegate->puck->center().y, 385);
    // Zero steps and a negative duration are both refused.
    EXPECT_RAISES(NSInvalidArgumentException, app.drag(CGPointZero, CGPointZero, 1, 0));
    EXPECT_RAISES(NSInvalidArgumentException, app.drag(CGPointZero, CGPointZero, -1, 2));
}

// A wait whose predicate turns on a change made off the main thread, which hands the main run loop
// nothing, ends soon after the change, not at its limit.
TEST_F(Driver, AWaitSeesAChangeMadeOffTheMainThread) {
    UITestApp app("DriverTestsSmallApp");
    // Written by one thread and read by the other, so it has to be atomic.
    std::atomic<bool> changed{false};
    std::thread other([&changed] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        changed = true;
    });
    // Real time, not the run loop's virtual time, because the other thread sleeps in real time.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(app.waitFor([&changed] { return changed.load(); }, 120));
    // Joined before anything can leave the test: destroying a thread that is still joinable
    // terminates the process. The check above is an EXPECT for the same reason, since an ASSERT
    // could return first.
    other.join();
    // The change comes after about 50 milliseconds and the limit is 120 seconds, so 60 leaves room
    // for a slow machine and still tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "waited for its limit";
    EXPECT_FALSE(app.waitFor([] { return false; }, 0.05));
}

TEST_F(Driver, TypingGoesToTheFirstResponder) {
    UITestApp app("DriverTestsSmallApp");
    const auto field = app.delegateAs<SmallAppDelegate>()->field;
    // The return value tells whether anything took the text. The exact match at the end also shows
    // that "lost" was not kept and delivered later.
    EXPECT_FALSE(app.type("lost")) << "no first responder";
    EXPECT_FALSE(app.key(UIKeyboardKey::Return));
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_TRUE(app.type("Gate 77"));
    EXPECT_TRUE(app.key(UIKeyboardKey::Backspace));
    EXPECT_TRUE(app.key(UIKeyboardKey::Return));
    // "Gate 77" loses its last character to Backspace, and Return arrives as a newline.
    EXPECT_EQ(field->text, "Gate 7\n");
}

TEST_F(Driver, SnapshotShowsTheScreenAtTheCurrentTime) {
    for (const auto screen : {UIEmulatedScreen::Phone4Inch, UIEmulatedScreen::Phone35Inch}) {
        UITestApp::Options options;
        options.screen = screen;
        // Scoped to the loop body, so one app is gone before the next starts with another screen.
        UITestApp app("DriverTestsSmallApp", options);
        auto shot = app.snapshot();
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->width(), 640u);
        // Two pixels per point: 568 points give 1136 and 480 give 960.
        EXPECT_EQ(shot->height(), screen == UIEmulatedScreen::Phone4Inch ? 1136u : 960u);
        // Point (5, 250) lies in the card, which spans y 100 to 300, and left of its label, which
        // starts at x 10.
        EXPECT_EQ(hex(shot->pixelAt(2 * 5, 2 * 250)), hex(uikit_tests::kRed)) << "the card";
        // Point (5, 80) falls between the title label, which ends at y 51, and the card at y 100,
        // so the window's own background shows.
        EXPECT_EQ(hex(shot->pixelAt(2 * 5, 2 * 80)), hex(uikit_tests::kWhite)) << "the window";
        // The puck's superview is the window. The next snapshot has to draw the new colour without
        // any wait in between.
        app.delegateAs<SmallAppDelegate>()->puck->superview()->setBackgroundColor(UIColor::blueColor());
        EXPECT_EQ(hex(app.snapshot()->pixelAt(2 * 5, 2 * 80)), hex(uikit_tests::kBlue));
    }
    // The last pass used the shorter screen, so this holds only if destroying the app restores the
    // default.
    EXPECT_EQ(UIScreenEmulatedScreen(), UIEmulatedScreen::Phone4Inch) << "the driver chose the default back";
}

}  // namespace driver_tests
