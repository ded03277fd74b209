// A small app run by UIApplicationMain in the desktop window: the host runner
// opens the window, and the desktop's clicks, keys and window states reach the
// application until closing the window ends it.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "HostEvents.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TestSupport/Watchdog.h"
#include "UIApplicationLaunch.h"
#include "UIDisplayTick.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"
#include "UIKitHost/UIHostRunner.h"
#include "UIKitHost/UIHostWindow.h"
#include "platform/UIKit/DriverTestViews.h"

namespace host_app_tests {

using driver_test_views::FieldView;

// What the app saw, kept outside the delegate, which the registry makes.
struct Record {
    std::vector<std::string> lifecycle;
    int boardings = 0;
    // The times of the touches the pad got.
    std::vector<NSTimeInterval> padTimes;
    // Strong references, so the test can reach the views without the delegate; they last until the
    // record is reset.
    std::shared_ptr<UIButton> board;
    std::shared_ptr<FieldView> field;
};

// One record for the whole process, so a test that uses it has to reset it before the run and
// again afterwards.
Record& record() {
    static Record instance;
    return instance;
}

// Covers y from 270 to 370, between the button, which ends at 244, and the field, which starts at
// 400.
constexpr CGRect kPadFrame{{20, 270}, {280, 100}};

// Keeps the times of the touches it gets.
class Pad : public UIView {
public:
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override { note(touches); }
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override { note(touches); }
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>&) override { note(touches); }

private:
    // The three phases share one list in order of arrival, so a drag with a single move leaves
    // exactly three times.
    static void note(const UITouchSet& touches) {
        for (const auto& touch : touches) record().padTimes.push_back(touch->timestamp());
    }
};

class Delegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        record().lifecycle.push_back("did finish launching");
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        auto board = UIButton::buttonWithType(UIButtonTypeCustom);
        // Spans x 40 to 280 and y 200 to 244, which puts the centre the test clicks at (160, 222).
        board->setFrame(CGRectMake(40, 200, 240, 44));
        board->setTitle("Board", UIControlStateNormal);
        board->addTarget(board, "board:", UIControlEventTouchUpInside,
                         [](const id&, const id&, const id&) { ++record().boardings; });
        window_->addSubview(board);
        window_->addSubview(UIView::make<Pad>(kPadFrame));
        auto field = UIView::make<FieldView>(CGRectMake(20, 400, 280, 30));
        window_->addSubview(field);
        window_->makeKeyAndVisible();
        // Comes after the field is in the window, because a view outside a window cannot become
        // first responder. The test's keys go to this field.
        field->becomeFirstResponder();
        record().board = board;
        record().field = field;
        return true;
    }
    void applicationDidBecomeActive(const std::shared_ptr<UIApplication>&) override {
        record().lifecycle.push_back("did become active");
    }
    void applicationWillResignActive(const std::shared_ptr<UIApplication>&) override {
        record().lifecycle.push_back("will resign active");
    }
    void applicationDidEnterBackground(const std::shared_ptr<UIApplication>&) override {
        record().lifecycle.push_back("did enter background");
    }
    void applicationWillEnterForeground(const std::shared_ptr<UIApplication>&) override {
        record().lifecycle.push_back("will enter foreground");
    }
    void applicationWillTerminate(const std::shared_ptr<UIApplication>&) override {
        record().lifecycle.push_back("will terminate");
    }

private:
    std::shared_ptr<UIWindow> window_;
};

// Fails its launch after showing its window.
class FailingDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        // The window is up before the exception is raised, so the launch fails at a point where
        // there is something to close.
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();
        NSException::raise(NSInternalInconsistencyException, "the launch fails");
        return true;
    }

private:
    std::shared_ptr<UIWindow> window_;
};

// A text field that is first responder, for the edit shortcuts.
class EditingDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        editedField() = UIView::make<UITextField>(CGRectMake(20, 100, 280, 31));
        // Three characters, the last a space. The test takes any length above three as the sign
        // that the paste has arrived.
        editedField()->setText("to ");
        window_->addSubview(editedField());
        window_->makeKeyAndVisible();
        editedField()->becomeFirstResponder();
        return true;
    }
    // The registry makes the delegate, so the test has no pointer to it; this static is how the
    // two share the field. It outlives the application, and the test has to clear it.
    static std::shared_ptr<UITextField>& editedField() {
        static std::shared_ptr<UITextField> field;
        return field;
    }

private:
    std::shared_ptr<UIWindow> window_;
};

// Each test calls this, and the flag makes the three registrations happen once per process.
// UIApplicationMain later finds a delegate by the name given here.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "HostAppTestsEditingDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<EditingDelegate>();
                         }});
        NSRegisterClass({.name = "HostAppTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<Delegate>();
                         }});
        NSRegisterClass({.name = "HostAppTestsFailingDelegate", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FailingDelegate>();
                         }});
    });
}

// The one shown toplevel: the runner's window.
GtkWidget* shownToplevel() {
    // Stays null when no toplevel is visible, which is how the tests tell that the window has
    // closed. The list belongs to the caller and is freed, but the widgets in it do not.
    GtkWidget* found = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        if (gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WIDGET(item->data);
    }
    g_list_free(toplevels);
    return found;
}

// Where a point of the screen lies in the drawing area's pixels.
CGPoint areaPoint(GtkWidget* area, CGPoint screenPoint) {
    // The screen may be scaled and inset within the area, so a point is scaled by the shown size
    // and then moved by the shown origin. With a screen 320 wide shown 640 wide from x = 10,
    // screen x 160 becomes 10 + 160 * 640 / 320 = 330.
    const CGSize screen = UIScreen::mainScreen()->bounds().size;
    const CGRect shown = UIHostScreenRect(
        screen, {double(gtk_widget_get_allocated_width(area)), double(gtk_widget_get_allocated_height(area))});
    return {shown.origin.x + screenPoint.x * shown.size.width / screen.width,
            shown.origin.y + screenPoint.y * shown.size.height / screen.height};
}

TEST(HostApp, RunsInTheWindowTakingClicksKeysAndWindowStatesUntilClosed) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window needs an X display (run under xvfb-run)";
    Watchdog watchdog("the app in the window");
    // Uses GTK's built-in input method, so that the typed keys do not depend on the one the
    // desktop has set up.
    ScopedEnvironment simpleInputMethod{"GTK_IM_MODULE", "gtk-im-context-simple"};
    registerClasses();
    record() = {};
    UIHostInstallRunner();

    // UIApplicationMain runs until the window closes: the steps run from its run loop.
    bool stepsRan = false;
    // The steps copy what they see into these locals, and the checks wait until UIApplicationMain
    // has returned. A fatal assertion inside the block would leave just the block, before the
    // event that closes the window, and the app would run on.
    std::vector<std::string> launched, minimised, restored;
    // No real count is -1, so a step that was never reached cannot pass for one that saw no
    // action.
    int boardingsAfterClick = -1, boardingsAfterMiss = -1;
    std::string typed, clipboard;
    std::vector<NSTimeInterval> padTimes;
    // Queued before the app starts and run by its loop. It captures the locals by reference, which
    // holds because this function is still waiting in UIApplicationMain when the block runs.
    NSRunLoop::mainRunLoop()->performBlock([&] {
        stepsRan = true;
        GtkWidget* toplevel = nullptr;
        // Runs the loop from inside the block until the drawing area is mapped. The GDK windows
        // fetched below exist only once their widgets are realized.
        runCurrentLoopUntil(
            [&] {
                toplevel = shownToplevel();
                return toplevel && gtk_widget_get_mapped(gtk_bin_get_child(GTK_BIN(toplevel)));
            },
            "the window to be shown");
        // Copied at once, before the later steps add their own entries.
        launched = record().lifecycle;
        GtkWidget* area = gtk_bin_get_child(GTK_BIN(toplevel));
        // Clicks and the wheel go to the drawing area's window, while keys, window states and the
        // closing go to the toplevel's.
        GdkWindow* areaWindow = gtk_widget_get_window(area);
        GdkWindow* toplevelWindow = gtk_widget_get_window(toplevel);

        // A click on the button fires its action; one beside it does not.
        const CGRect frame = record().board->frame();
        const CGPoint on = areaPoint(area, {CGRectGetMidX(frame), CGRectGetMidY(frame)});
        host_events::putButton(areaWindow, GDK_BUTTON_PRESS, on.x, on.y);
        host_events::putButton(areaWindow, GDK_BUTTON_RELEASE, on.x, on.y);
        host_events::deliver();
        boardingsAfterClick = record().boardings;
        // Ten points under the button is y = 254, still above the pad at 270. This click therefore
        // hits neither of them, and the pad's times come from the wheel alone.
        const CGPoint beside = areaPoint(area, {CGRectGetMidX(frame), CGRectGetMaxY(frame) + 10});
        host_events::putButton(areaWindow, GDK_BUTTON_PRESS, beside.x, beside.y);
        host_events::putButton(areaWindow, GDK_BUTTON_RELEASE, beside.x, beside.y);
        host_events::deliver();
        // The count is not reset after the first click, so a miss leaves it at 1, not 0.
        boardingsAfterMiss = record().boardings;

        // A wheel notch is a short drag, timed by the window over its tenth of a
        // second: the touches carry those times, the move halfway between.
        const CGPoint pad = areaPoint(area, {CGRectGetMidX(kPadFrame), CGRectGetMidY(kPadFrame)});
        host_events::putScroll(areaWindow, GDK_SCROLL_DOWN, pad.x, pad.y);
        host_events::deliver();
        padTimes = record().padTimes;

        // Typing, the delete key and the return key reach the first responder.
        for (guint keyval : {GDK_KEY_G, GDK_KEY_a, GDK_KEY_t, GDK_KEY_e, GDK_KEY_x, GDK_KEY_BackSpace, GDK_KEY_space,
                             GDK_KEY_7, GDK_KEY_Return}) {
            // After "Gatex" the BackSpace takes the x off again, then the space, the 7 and Return
            // follow: the field should hold "Gate 7" and a line break.
            host_events::putKey(toplevelWindow, keyval);
        }
        host_events::deliver();
        typed = record().field->text;

        // The general pasteboard reaches the desktop's clipboard.
        UIPasteboard::generalPasteboard()->setString(NSStr("LH 400 ✈"));
        // Returns null when the clipboard has no text, and otherwise a new string that the caller
        // must free. The plane sign in the text shows that characters outside ASCII survive the
        // trip.
        if (gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD))) {
            clipboard = text;
            g_free(text);
        }

        // Cleared before each change of state, so that each copy holds the callbacks of that
        // change alone.
        record().lifecycle.clear();
        host_events::putWindowState(toplevelWindow, true);
        host_events::deliver();
        minimised = record().lifecycle;
        record().lifecycle.clear();
        host_events::putWindowState(toplevelWindow, false);
        host_events::deliver();
        restored = record().lifecycle;
        // Leaves the record empty for the closing, whose callbacks are compared after
        // UIApplicationMain has returned.
        record().lifecycle.clear();

        // Closing ends UIApplicationMain, from the runner's own loop.
        host_events::put(gdk_event_new(GDK_DELETE), toplevelWindow);
    });
    // An array instead of a literal, because argv takes pointers to writable characters; the list
    // ends with a null as main's does.
    char name[] = "HostAppTests";
    char* argv[] = {name, nullptr};
    const int status = UIApplicationMain(1, argv, nullptr, NSStr("HostAppTestsDelegate"));

    EXPECT_EQ(status, 0);
    // Fatal, since none of the values below mean anything if the steps did not run.
    ASSERT_TRUE(stepsRan);
    EXPECT_EQ(launched, (std::vector<std::string>{"did finish launching", "did become active"}));
    EXPECT_EQ(boardingsAfterClick, 1);
    EXPECT_EQ(boardingsAfterMiss, 1);
    ASSERT_EQ(padTimes.size(), 3u) << "began, moved, ended";
    // Without this the next check would also hold for three equal times.
    EXPECT_LT(padTimes[0], padTimes[2]);
    EXPECT_DOUBLE_EQ(padTimes[1], (padTimes[0] + padTimes[2]) / 2);
    EXPECT_EQ(typed, "Gate 7\n");
    EXPECT_EQ(clipboard, "LH 400 ✈");
    EXPECT_EQ(minimised, (std::vector<std::string>{"will resign active", "did enter background"}));
    EXPECT_EQ(restored, (std::vector<std::string>{"will enter foreground", "did become active"}));
    // Closing an active app resigns and terminates it with no stop in the background.
    EXPECT_EQ(record().lifecycle, (std::vector<std::string>{"will resign active", "will terminate"}));
    EXPECT_EQ(shownToplevel(), nullptr) << "the window is gone";
    // The hook went with the window: the pasteboard works on in the process alone.
    UIPasteboard::generalPasteboard()->setString(NSStr("after"));
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->text(), "after");

    // The application, the host runner and the run loop's pump are all process-wide, so they are
    // undone here before another test starts.
    UIApplicationDiscard();
    UIApplicationSetHostRunner({});
    NSRunLoop::mainRunLoop()->setEventPump(nullptr);
    record() = {};
}

// Ctrl+V puts the desktop's clipboard on the general pasteboard and pastes it
// into the first responder; Ctrl+A and Ctrl+X take the text out to the clipboard.
TEST(HostApp, TheEditShortcutsPasteFromAndCutToTheDesktopClipboard) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window needs an X display (run under xvfb-run)";
    Watchdog watchdog("the edit shortcuts");
    ScopedEnvironment simpleInputMethod{"GTK_IM_MODULE", "gtk-im-context-simple"};
    registerClasses();
    UIHostInstallRunner();
    // Empties the general pasteboard, which outlives a single test, so that the text found on it
    // later can only have come from this paste.
    UIPasteboard::generalPasteboard()->setString(nullptr);

    std::string pasted, onPasteboard, afterCut, clipboard;
    NSRunLoop::mainRunLoop()->performBlock([&] {
        GtkWidget* toplevel = nullptr;
        runCurrentLoopUntil(
            [&] {
                toplevel = shownToplevel();
                return toplevel && gtk_widget_get_mapped(gtk_bin_get_child(GTK_BIN(toplevel)));
            },
            "the window to be shown");
        GdkWindow* toplevelWindow = gtk_widget_get_window(toplevel);
        const auto field = EditingDelegate::editedField();

        // What another program copied, line break and all: one line in the field.
        gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "Kari\nLund", -1);
        host_events::putKey(toplevelWindow, GDK_KEY_v, GDK_CONTROL_MASK);
        host_events::deliver();
        // The pasted text may still be on its way when deliver() returns, so the loop runs on
        // until the field holds more than its first three characters.
        runCurrentLoopUntil([&] { return field->text()->length() > 3; }, "the paste");
        pasted = field->text()->text();
        if (const auto string = UIPasteboard::generalPasteboard()->string()) onPasteboard = string->text();

        // Selecting all first makes the cut take the whole text, the "to " from the launch
        // included, and not just what was pasted.
        host_events::putKey(toplevelWindow, GDK_KEY_a, GDK_CONTROL_MASK);
        host_events::putKey(toplevelWindow, GDK_KEY_x, GDK_CONTROL_MASK);
        host_events::deliver();
        afterCut = field->text()->text();
        if (gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD))) {
            clipboard = text;
            g_free(text);
        }
        // The last step, and again left for the outer loop to handle once this block has returned.
        host_events::put(gdk_event_new(GDK_DELETE), toplevelWindow);
    });
    char name[] = "HostAppTests";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(UIApplicationMain(1, argv, nullptr, NSStr("HostAppTestsEditingDelegate")), 0);
    EXPECT_EQ(pasted, "to Kari Lund");
    // The pasteboard keeps the line break that the field turned into a space, so the change is
    // made on the way into the field and not when the clipboard is read.
    EXPECT_EQ(onPasteboard, "Kari\nLund") << "the clipboard's text as it was";
    EXPECT_EQ(afterCut, "");
    EXPECT_EQ(clipboard, "to Kari Lund");

    // The static would otherwise keep the field alive after the application is discarded.
    EditingDelegate::editedField() = nullptr;
    UIPasteboard::generalPasteboard()->setString(nullptr);
    UIApplicationDiscard();
    UIApplicationSetHostRunner({});
    NSRunLoop::mainRunLoop()->setEventPump(nullptr);
}

// An exception out of the app's launch closes the window and leaves no frame
// handler behind that would draw into it.
TEST(HostApp, ALaunchThatThrowsLeavesNothingPointingAtTheClosedWindow) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the window needs an X display (run under xvfb-run)";
    Watchdog watchdog("the failing app");
    registerClasses();
    UIHostInstallRunner();
    char name[] = "HostAppTests";
    char* argv[] = {name, nullptr};
    // The exception has to travel through the host runner and out of UIApplicationMain to be
    // caught here, so the window must be closed on that path too and not just on a normal return.
    EXPECT_RAISES(NSInternalInconsistencyException,
                  UIApplicationMain(1, argv, nullptr, NSStr("HostAppTestsFailingDelegate")));
    EXPECT_EQ(shownToplevel(), nullptr) << "the window is gone";

    // The app's window is still on screen for UIKit: a display step runs, and tells no window.
    UIDisplayTickRequest();
    // Runs the display step requested above. A frame handler still registered for the closed
    // window would be called here.
    drainMainRunLoop();

    // The throw leaves the application, the runner and the pump in place, so this test undoes them
    // just as the others do.
    UIApplicationDiscard();
    UIApplicationSetHostRunner({});
    NSRunLoop::mainRunLoop()->setEventPump(nullptr);
}

}  // namespace host_app_tests
