// The test driver: launches an application the way UIApplicationMain does,
// on a manual clock, and works it as a user would.
//
//     UITestApp app("MyAppDelegate");      // a delegate class registered by name
//     app.tap(app.findText("Check in"));
//     app.advance(0.3);                    // animations, timers and frames run
//     EXPECT_EQ(app.tree(), expected);
//
// The driver installs an NSManualClock for its lifetime (so only one driver
// lives at a time), chooses the emulated screen, and launches without
// entering the endless run: the delegate sees the launch, then the
// application becomes active. Touches go through the application's sendEvent,
// so hit testing, gesture recognizers and controls decide what a tap does, as
// for a user: a hidden or covered view is not tapped. Each step lets the main
// run loop handle what it queued before it returns. On destruction the
// application is dropped (without the termination callbacks), the 4-inch
// screen is chosen again and the manual clock goes. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGForward.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoopClock.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UIScreenEmulation.h"
#include "UIKit/UIView.h"

class UIApplication;
class UIApplicationDelegate;
class UIWindow;

class UITestApp {
public:
    struct Options {
        UIEmulatedScreen screen = UIEmulatedScreen::Phone4Inch;
        // A UIApplication subclass registered by name; nil for UIApplication.
        std::shared_ptr<NSString> principalClassName{};
        // What NSDate reads at launch (it then moves with the manual clock);
        // nil keeps the system clock's date.
        std::shared_ptr<NSDate> date{};
    };

    // Raises NSInvalidArgumentException, as UIApplicationMain does, for a class
    // name that is not registered or does not make a delegate; nothing is left
    // installed then.
    explicit UITestApp(const std::string& delegateClassName);
    UITestApp(const std::string& delegateClassName, Options options);
    ~UITestApp();
    UITestApp(const UITestApp&) = delete;
    UITestApp& operator=(const UITestApp&) = delete;

    std::shared_ptr<UIApplication> application() const { return application_; }
    std::shared_ptr<UIApplicationDelegate> delegate() const;
    // The delegate as its own class; nil when it is not a T.
    template <class T>
    std::shared_ptr<T> delegateAs() const {
        return std::dynamic_pointer_cast<T>(delegate());
    }
    // The key window; nil when there is none.
    std::shared_ptr<UIWindow> window() const;
    NSManualClock& clock() { return *clock_; }

    // Lets virtual time pass: timers, delayed calls, animations and display
    // ticks run in order on the main run loop, in the mode the application
    // runs it in (UITrackingRunLoopMode while a scroll view is dragged or
    // moves on after a release, so default-mode timers wait meanwhile). Each
    // step below lets the loop run in that mode too.
    void advance(NSTimeInterval seconds);
    // Waits in real time, up to `seconds`, until `predicate` holds, for what
    // answers at its own pace (a web engine, another process): the main run
    // loop handles what arrives (an installed event pump's events too) while
    // virtual time stands still. The predicate is looked at after whatever
    // arrives and every few milliseconds, for changes made off the main thread
    // that hand the main run loop nothing. Answers whether the predicate held.
    bool waitFor(const std::function<bool()>& predicate, double seconds);

    // A finger down and up at the same moment: at the centre of the view's
    // bounds (wherever the view is on the screen), or at a point in screen
    // points. A view outside every window raises NSInvalidArgumentException.
    void tap(const std::shared_ptr<UIView>& view);
    void tap(CGPoint point);
    // A finger down at from, moved in `steps` equal steps of position and of
    // virtual time over `seconds`, and lifted at to: velocities are real.
    // steps < 1 or negative seconds raise NSInvalidArgumentException.
    void drag(CGPoint from, CGPoint to, NSTimeInterval seconds, int steps);
    // A finger held still for half a second (a long press: in a text field
    // or a text view, the caret there and the edit menu) and lifted, at the
    // centre of the view's bounds or at a point in screen points.
    void longPress(const std::shared_ptr<UIView>& view);
    void longPress(CGPoint point);
    // Keyboard input for the key window's first responder; false when no
    // responder there takes typing.
    bool type(const std::string& text);
    bool key(UIKeyboardKey key);
    // The standard edit actions sent to the key window's first responder, as
    // the edit menu sends them; false when it does not take the action now.
    // paste(text) puts the text on the general pasteboard first.
    bool selectAll();
    bool copy();
    bool paste();
    bool paste(const std::string& text);

    // The device's events: the home button, back from the home screen, the
    // end of the process, a memory warning.
    void background();
    void foreground();
    void terminate();
    void memoryWarning();

    // The first view of class T, window by window (as UIApplication::windows
    // lists them) and each tree depth first, parents before their subviews and
    // subviews back to front, that passes the predicate (none: any T); nil
    // when none does.
    template <class T = UIView>
    std::shared_ptr<T> find(const std::function<bool(const T&)>& predicate = {}) const {
        std::shared_ptr<T> found;
        visit([&](const std::shared_ptr<UIView>& view) {
            auto candidate = std::dynamic_pointer_cast<T>(view);
            if (!candidate || (predicate && !predicate(*candidate))) return false;
            found = std::move(candidate);
            return true;
        });
        return found;
    }
    // The first visible view (itself and its ancestors not hidden) that shows
    // exactly this text (see textOf); nil when none does.
    std::shared_ptr<UIView> findText(const std::string& text) const;
    // The text a view shows: a label's text, a button's current title; nil for other views.
    static std::shared_ptr<NSString> textOf(const UIView& view);

    // The windows as text, one view a line, subviews indented by two spaces
    // under their superview, back to front:
    //     UILabel (10 20; 100 21) alpha 0.5 hidden text "Gate 7"
    // the class, the frame in its window's coordinates (x y; width height),
    // then only what differs from a plain view: alpha when not 1, "hidden",
    // the text it shows, the name of the image it shows. The status bar's
    // window, which holds no views, is left out.
    std::string tree() const;

    // The screen at the current virtual time, 640 x 1136 pixels (640 x 960 on
    // the 3.5-inch screen).
    std::shared_ptr<CGImage> snapshot() const;

private:
    // Calls f with every view in find's order until it answers true.
    void visit(const std::function<bool(const std::shared_ptr<UIView>&)>& f) const;
    // Lets the main run loop handle what is due now.
    void settle();
    bool editAction(const std::string& action);

    std::unique_ptr<NSManualClock> clock_;
    std::shared_ptr<UIApplication> application_;
};
