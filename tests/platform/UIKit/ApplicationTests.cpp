// The application's switches and values: ignoring interaction events, the
// status bar, and the accelerometer.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIAccelerometer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace application_tests {

// Counts the touches that reach it, and keeps their times.
class CountingView : public UIView {
public:
    // Counts calls, not touches: several touches beginning in one event add one.
    int began = 0;
    int ended = 0;
    // One entry for each touch of every begin, move and end, in the order they arrive.
    std::vector<NSTimeInterval> times;
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override {
        ++began;
        note(touches);
    }
    // Moves are not counted, but their times are kept, so a test can follow a touch from begin to
    // end.
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override { note(touches); }
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override {
        ++ended;
        note(touches);
    }

private:
    void note(const UITouchSet& touches) {
        for (const auto& touch : touches) times.push_back(touch->timestamp());
    }
};

// A window filled by one counting view.
class WindowDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        // As large as the 4 inch screen, so a touch anywhere on it lands on this view.
        view = UIView::make<CountingView>(CGRectMake(0, 0, 320, 568));
        window_->addSubview(view);
        // The window has to be on screen before touches can reach the view in it.
        window_->makeKeyAndVisible();
        return true;
    }
    // Public so that a test can get at the counters through the app's delegate.
    std::shared_ptr<CountingView> view;

private:
    // The delegate owns the window, which in turn holds the view.
    std::shared_ptr<UIWindow> window_;
};

// Runs before every test, but the name may be registered just once in the process. UITestApp is
// then given the delegate by that name.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "ApplicationTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                             // A new delegate for each app, so each test starts with a new view
                             // whose counters are at zero.
                             return std::make_shared<WindowDelegate>();
                         }});
    });
}

// The tests make their own UITestApp, since some need other options or one app per case. The
// fixture only sees to it that the delegate's name is known by then.
class Application : public ::testing::Test {
protected:
    void SetUp() override { registerClasses(); }
};

// Begins and ends nest; touches are dropped until the last end.
TEST_F(Application, IgnoringInteractionEventsNests) {
    UITestApp app("ApplicationTestsDelegate");
    const auto application = app.application();
    const auto view = app.delegateAs<WindowDelegate>()->view;
    struct Step {
        // A pointer to the begin or end method, which lets the table list the calls in order.
        void (UIApplication::*call)();
        bool ignoring;
    };
    // The depth goes 1, 2, 1, 0, 0, 1, 0. The unmatched end must leave it at 0: were it to drop to
    // -1, the begin after it would only reach 0 and touches would still get through.
    const std::vector<Step> steps = {
        {&UIApplication::beginIgnoringInteractionEvents, true}, {&UIApplication::beginIgnoringInteractionEvents, true},
        {&UIApplication::endIgnoringInteractionEvents, true},   {&UIApplication::endIgnoringInteractionEvents, false},
        {&UIApplication::endIgnoringInteractionEvents, false},  // unmatched: ignored
        {&UIApplication::beginIgnoringInteractionEvents, true}, {&UIApplication::endIgnoringInteractionEvents, false},
    };
    // A running total, as the view's counters are never reset. It grows at steps 3, 4 and 6 and
    // ends at 3.
    int expectedTaps = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        (application.get()->*steps[i].call)();
        EXPECT_EQ(application->isIgnoringInteractionEvents(), steps[i].ignoring);
        // Tapped after every step, so the flag is checked together with what really reaches the
        // view.
        app.tap(CGPointMake(160, 300));
        if (!steps[i].ignoring) ++expectedTaps;
        EXPECT_EQ(view->began, expectedTaps);
        EXPECT_EQ(view->ended, expectedTaps);
    }
}

// A touch that began before touches were ignored loses its end too, as every
// touch event is dropped; the next touch is delivered whole.
TEST_F(Application, IgnoringDropsTheRestOfATouchInProgress) {
    UITestApp app("ApplicationTestsDelegate");
    const auto application = app.application();
    const auto view = app.delegateAs<WindowDelegate>()->view;
    // The phases are sent one by one, as a whole tap would leave no room to start ignoring between
    // its begin and its end.
    application->sendScreenTouch(UITouchPhase::Began, CGPointMake(10, 10));
    application->beginIgnoringInteractionEvents();
    // The view never hears of this end, but the application must still note that the finger is up,
    // or the tap below would be refused as a second begin.
    application->sendScreenTouch(UITouchPhase::Ended, CGPointMake(10, 10));
    application->endIgnoringInteractionEvents();
    EXPECT_EQ(view->began, 1);
    EXPECT_EQ(view->ended, 0);
    app.tap(CGPointMake(10, 10));
    // Two begins and one end: the lost end is not made up for later.
    EXPECT_EQ(view->began, 2);
    EXPECT_EQ(view->ended, 1);
}

// There is one finger, either up or down. A begin needs it up, a move or an end needs it down, and
// a phase that does not fit raises.
TEST_F(Application, ScreenTouchPhasesMustFollowAFinger) {
    UITestApp app("ApplicationTestsDelegate");
    const auto application = app.application();
    // No finger is down yet, so there is nothing to move or to end.
    EXPECT_RAISES(NSInvalidArgumentException, application->sendScreenTouch(UITouchPhase::Moved, CGPointMake(1, 1)));
    EXPECT_RAISES(NSInvalidArgumentException, application->sendScreenTouch(UITouchPhase::Ended, CGPointMake(1, 1)));
    application->sendScreenTouch(UITouchPhase::Began, CGPointMake(1, 1));
    EXPECT_RAISES(NSInvalidArgumentException, application->sendScreenTouch(UITouchPhase::Began, CGPointMake(1, 1)));
    // Refused even with the finger down: a touch that stays where it is cannot be sent as a screen
    // event.
    EXPECT_RAISES(NSInvalidArgumentException,
                  application->sendScreenTouch(UITouchPhase::Stationary, CGPointMake(1, 1)));
    // Cancelling is a proper way to finish a touch and is accepted while the finger is down.
    application->sendScreenTouch(UITouchPhase::Cancelled, CGPointMake(1, 1));
    // The second begin raised before it got to the view, so only the first is counted.
    EXPECT_EQ(app.delegateAs<WindowDelegate>()->view->began, 1);
}

// A touch given its time (a host's event, a script's step) carries it, so
// that velocities are the finger's; times never go back, within a touch or
// from one touch to the next.
TEST_F(Application, ScreenTouchesCarryTheirTimesNeverGoingBack) {
    UITestApp app("ApplicationTestsDelegate");
    const auto application = app.application();
    const auto view = app.delegateAs<WindowDelegate>()->view;
    const NSTimeInterval t = NSRunLoopClock::now();
    // The time passed in and the time the view must see, which is the later of the given time and
    // the last one carried. After t - 0.05, a given t - 0.08 becomes t - 0.05. After an end at t,
    // a begin at t - 1 becomes t, while t + 0.5 is kept although it lies ahead of the clock.
    const struct {
        UITouchPhase phase;
        NSTimeInterval given;
        NSTimeInterval carried;
    } steps[] = {
        {UITouchPhase::Began, t - 0.1, t - 0.1},  // a wheel's drag, given after it happened
        {UITouchPhase::Moved, t - 0.05, t - 0.05},
        {UITouchPhase::Moved, t - 0.08, t - 0.05},  // before the last move: that one's time
        {UITouchPhase::Ended, t, t},
        {UITouchPhase::Began, t - 1, t},  // before the last touch's end
        {UITouchPhase::Ended, t + 0.5, t + 0.5},
    };
    std::vector<NSTimeInterval> carried;
    for (const auto& step : steps) {
        // The point stays the same throughout, so a move that goes nowhere is delivered too and
        // leaves its time.
        application->sendScreenTouch(step.phase, CGPointMake(10, 10), step.given);
        carried.push_back(step.carried);
    }
    // Compared exactly, since a time is to be passed on or replaced by an earlier one, not
    // computed anew.
    EXPECT_EQ(view->times, carried);
    // NaN is neither before nor after any other time, so the rule of never going back cannot place
    // it and it has to be refused outright.
    EXPECT_RAISES(NSInvalidArgumentException,
                  application->sendScreenTouch(UITouchPhase::Began, CGPointMake(1, 1), std::nan("")));
    EXPECT_EQ(view->began, 2) << "a time that is not one starts no touch";
}

// Setting the orientation changes only what is reported: the status bar's
// frame follows it, on either screen, and each change is announced with the
// value it replaced.
TEST_F(Application, StatusBarOrientationAndFrame) {
    struct Case {
        UIInterfaceOrientation orientation;
        UIEmulatedScreen screen;
        CGRect frame;
    };
    // The frames are in the coordinates of the upright screen, where the bar is a strip 20 points
    // thick along one edge. Upside down it starts at 568 - 20 = 548, or 480 - 20 = 460 on the
    // shorter screen. In landscape it is 20 wide and as high as the screen, at x = 0 or at 320 -
    // 20 = 300.
    const std::vector<Case> cases = {
        {UIInterfaceOrientation::Portrait, UIEmulatedScreen::Phone4Inch, CGRectMake(0, 0, 320, 20)},
        {UIInterfaceOrientation::PortraitUpsideDown, UIEmulatedScreen::Phone4Inch, CGRectMake(0, 548, 320, 20)},
        {UIInterfaceOrientation::LandscapeRight, UIEmulatedScreen::Phone4Inch, CGRectMake(300, 0, 20, 568)},
        {UIInterfaceOrientation::LandscapeLeft, UIEmulatedScreen::Phone4Inch, CGRectMake(0, 0, 20, 568)},
        {UIInterfaceOrientation::Portrait, UIEmulatedScreen::Phone35Inch, CGRectMake(0, 0, 320, 20)},
        {UIInterfaceOrientation::PortraitUpsideDown, UIEmulatedScreen::Phone35Inch, CGRectMake(0, 460, 320, 20)},
        {UIInterfaceOrientation::LandscapeRight, UIEmulatedScreen::Phone35Inch, CGRectMake(300, 0, 20, 480)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<long>(c.orientation));
        UITestApp::Options options;
        options.screen = c.screen;
        // A new app for every case, so that each change starts from portrait, as the check below
        // confirms.
        UITestApp app("ApplicationTestsDelegate", options);
        const auto application = app.application();
        EXPECT_EQ(application->statusBarOrientation(), UIInterfaceOrientation::Portrait);
        // Both observers write here, so the order of the two kinds of notice is tested as well.
        std::vector<std::string> notices;
        // Stands for both observers, so one removeObserver call takes both away.
        const id token = std::make_shared<NSObject>();
        const auto center = NSNotificationCenter::defaultCenter();
        center->addObserver(
            token,
            [&](const std::shared_ptr<NSNotification>& n) {
                // The notice brings the old value and the new one is read from the application,
                // which must therefore have changed before the notice is posted.
                const auto old = n->userInfo()->objectForKey(UIApplicationStatusBarOrientationUserInfoKey);
                notices.push_back("orientation from " + std::to_string(as<NSNumber>(old)->longValue()) + " to " +
                                  std::to_string(static_cast<long>(application->statusBarOrientation())));
            },
            UIApplicationDidChangeStatusBarOrientationNotification, application);
        center->addObserver(
            token,
            [&](const std::shared_ptr<NSNotification>& n) {
                // The old frame comes as a string, in the same form NSStringFromCGRect gives.
                const auto old = n->userInfo()->objectForKey(UIApplicationStatusBarFrameUserInfoKey);
                notices.push_back("frame from " + as<NSString>(old)->text() + " to " +
                                  NSStringFromCGRect(application->statusBarFrame())->text());
            },
            UIApplicationDidChangeStatusBarFrameNotification, application);

        // Asks for an animated change, but the values and notices are checked with no time
        // passing: what is reported changes at once.
        application->setStatusBarOrientation(c.orientation, true);
        EXPECT_EQ(application->statusBarOrientation(), c.orientation);
        EXPECT_TRUE(CGRectEqualToRect(application->statusBarFrame(), c.frame))
            << NSStringFromCGRect(application->statusBarFrame())->text();
        if (c.orientation == UIInterfaceOrientation::Portrait) {
            EXPECT_TRUE(notices.empty()) << "no change, no notice";
        } else {
            const auto portrait = CGRectMake(0, 0, 320, 20);
            // Portrait has the value 1. The orientation is announced first and the frame second,
            // once each.
            EXPECT_EQ(notices, (std::vector<std::string>{
                                   "orientation from 1 to " + std::to_string(static_cast<long>(c.orientation)),
                                   "frame from " + NSStringFromCGRect(portrait)->text() + " to " +
                                       NSStringFromCGRect(c.frame)->text(),
                               }));
        }
        // The window never rotates.
        EXPECT_TRUE(CGRectEqualToRect(app.window()->frame(), UIScreen::mainScreen()->bounds()));
        // The observers refer to this round's local variables, so they must be gone before the
        // round ends.
        center->removeObserver(token);
    }
}

// The refused calls come first, so the values read after them must still be the ones the app
// started with.
TEST_F(Application, StatusBarValuesRejectWhatTheyDoNotKnow) {
    UITestApp app("ApplicationTestsDelegate");
    const auto application = app.application();
    EXPECT_RAISES(NSInvalidArgumentException, application->setStatusBarOrientation(UIInterfaceOrientation::Unknown));
    // Numbers that name no orientation or style can still be put into these types, so the setters
    // have to check for them.
    EXPECT_RAISES(NSInvalidArgumentException, application->setStatusBarOrientation(UIInterfaceOrientation{7}));
    EXPECT_RAISES(NSInvalidArgumentException, application->setStatusBarStyle(UIStatusBarStyle{5}));
    EXPECT_EQ(application->statusBarOrientation(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::Default);

    // The new style is reported straight away, even when the change is to be animated.
    application->setStatusBarStyle(UIStatusBarStyle::LightContent, true);
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::LightContent);
    EXPECT_FALSE(application->isNetworkActivityIndicatorVisible());
    application->setNetworkActivityIndicatorVisible(true);
    EXPECT_TRUE(application->isNetworkActivityIndicatorVisible());
}

// Records the readings it gets with their clock times.
class AccelerometerRecorder : public UIAccelerometerDelegate {
public:
    // Keeps the reading's own timestamp beside the clock's time at delivery, so that the two can
    // be compared.
    struct Reading {
        double x, y, z, timestamp, clock;
    };
    std::vector<Reading> readings;
    void accelerometerDidAccelerate(const std::shared_ptr<UIAccelerometer>& accelerometer,
                                    const std::shared_ptr<UIAcceleration>& acceleration) override {
        // The accelerometer passed to the delegate is the shared one, not another object.
        EXPECT_EQ(accelerometer, UIAccelerometer::sharedAccelerometer());
        readings.push_back({acceleration->x(), acceleration->y(), acceleration->z(), acceleration->timestamp(),
                            NSRunLoopClock::now()});
    }
};

// Readings follow the app's clock, so advancing it decides exactly how many arrive.
TEST_F(Application, TheAccelerometerDeliversTheUprightPhoneAtItsInterval) {
    UITestApp app("ApplicationTestsDelegate");
    const auto accelerometer = UIAccelerometer::sharedAccelerometer();
    auto recorder = std::make_shared<AccelerometerRecorder>();
    accelerometer->setUpdateInterval(0.1);
    // Taken just before the delegate is set, because the intervals are counted from that moment.
    const NSTimeInterval start = NSRunLoopClock::now();
    accelerometer->setDelegate(recorder);
    // Readings fall at 0.1, 0.2 and 0.3 s. The next is due at 0.4, so 0.35 gives three and stays
    // clear of either boundary.
    app.advance(0.35);
    ASSERT_EQ(recorder->readings.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& r = recorder->readings[i];
        // Adding up tenths is not exact in binary, hence the small tolerance. The timestamp must
        // equal the clock exactly, as it is the same moment.
        EXPECT_NEAR(r.clock, start + 0.1 * static_cast<double>(i + 1), 1e-9);
        EXPECT_EQ(r.timestamp, r.clock);
        EXPECT_EQ(r.x, 0);
        // Held upright, the phone feels gravity along its y axis towards the bottom edge: -1 there
        // and 0 on the other two.
        EXPECT_EQ(r.y, -1);
        EXPECT_EQ(r.z, 0);
    }
    // Used from the next reading on. The clock goes from 0.35 to 0.45 and passes the one due at
    // 0.4.
    accelerometer->setEmulatedReading(0.5, -0.25, 0.1);
    app.advance(0.1);
    ASSERT_EQ(recorder->readings.size(), 4u);
    EXPECT_EQ(recorder->readings.back().x, 0.5);
    EXPECT_EQ(recorder->readings.back().y, -0.25);
    EXPECT_EQ(recorder->readings.back().z, 0.1);

    // Without a delegate nothing is read; a delegate that went away is not called.
    accelerometer->setDelegate(nullptr);
    // Ten intervals pass without a reading reaching the recorder, which still has its four.
    app.advance(1);
    EXPECT_EQ(recorder->readings.size(), 4u);
    // Setting a delegate again starts the readings again, the first one a full interval later.
    accelerometer->setDelegate(recorder);
    app.advance(0.1);
    EXPECT_EQ(recorder->readings.size(), 5u);
    const std::weak_ptr<AccelerometerRecorder> gone = recorder;
    // Gives up the test's own reference. That the weak pointer has expired below shows that the
    // accelerometer does not keep its delegate alive.
    recorder = nullptr;
    // Several readings would fall due in this second, with the delegate already gone.
    app.advance(1);
    EXPECT_TRUE(gone.expired());
    // The accelerometer is shared by the whole process, so the upright reading is put back for the
    // tests that come after.
    accelerometer->setEmulatedReading(0, -1, 0);
}

}  // namespace application_tests
