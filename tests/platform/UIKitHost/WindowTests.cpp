/*
 * Opens a real host window and checks what it reports and what it paints. The fixture's callbacks
 * append to plain vectors; a test puts synthesised GDK events into the queue, lets deliver() run
 * the main loop until they are dispatched, and then compares the vectors, so an expectation about
 * events has to come after deliver(). Painting is checked apart from the event queue, by drawing
 * the area into a cairo image and reading single pixels. Event positions are pixels of the drawing
 * area while recorded touches are in screen points, and the two agree only when the window is 320
 * x 568.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "HostEvents.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"
#include "UIHostWindowAccess.h"
#include "UIKitHost/UIHostError.h"
#include "UIKitHost/UIHostEventPump.h"
#include "UIKitHost/UIHostWindow.h"

namespace host_window_tests {

// In points. The quadrant frame has two pixels for each of these in both directions, and the
// expected positions below are worked out from this size.
constexpr CGSize kScreen{320, 568};

// One call of the touch callback, kept in order of arrival.
struct Touch {
    UIHostTouchPhase phase;
    CGPoint point;
    NSTimeInterval timestamp;
};

// The pixel at (x, y) of an ARGB32 surface.
uint32_t surfacePixel(cairo_surface_t* surface, int x, int y) {
    // Drawing still pending in cairo has to reach the image's memory before that memory is read
    // directly.
    cairo_surface_flush(surface);
    // The stride counts bytes and may exceed width * 4, so the row is found on the byte pointer,
    // before the cast to 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// A 640 x 1136 frame in four quadrants: red, green (top), blue, white (bottom).
std::shared_ptr<CGImage> quadrantFrame() {
    constexpr int kWidth = 640, kHeight = 1136;
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The middle column and row belong to the right and bottom halves: (319, 567) is red,
            // (320, 568) is white.
            const bool right = x >= kWidth / 2, bottom = y >= kHeight / 2;
            pixels[y * kWidth + x] = bottom ? (right ? 0xFFFFFFFF : 0xFF0000FF) : (right ? 0xFF00FF00 : 0xFFFF0000);
        }
    }
    return CGImage::imageWithPixels(kWidth, kHeight, pixels.data(), kWidth * 4, true);
}

// Owns the window and everything its callbacks write to. The callbacks capture `this`, so the
// window has to be gone before the recorders are; TearDown sees to that.
class HostWindow : public ::testing::Test {
protected:
    void SetUp() override {
        UIHostWindowCallbacks callbacks;
        // Hands over whatever `frame` holds at that moment, so a test changes the picture by
        // assigning the member; null stands for no frame.
        callbacks.frame = [this] {
            ++frameRequests;
            return frame;
        };
        callbacks.touch = [this](UIHostTouchPhase phase, CGPoint point, NSTimeInterval timestamp) {
            touches.push_back({phase, point, timestamp});
        };
        callbacks.text = [this](const std::string& text) { texts.push_back(text); };
        callbacks.key = [this](UIHostKey key) { keys.push_back(key); };
        // A clipboard without text is recorded as "(none)", which keeps it apart from one holding
        // an empty string.
        callbacks.paste = [this](const std::optional<std::string>& clipboard) {
            pastes.push_back(clipboard.value_or("(none)"));
        };
        callbacks.minimised = [this] { lifecycle.push_back("minimised"); };
        callbacks.restored = [this] { lifecycle.push_back("restored"); };
        // Records first and resets last: the callbacks were moved into open(), so destroying the
        // window may destroy this closure too, and nothing captured may be used afterwards.
        callbacks.closed = [this] {
            lifecycle.push_back("closed");
            if (destroyOnClose) window.reset();
        };
        std::shared_ptr<NSError> error;
        window = UIHostWindow::open(std::move(callbacks), kScreen, &error);
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests can
        // dereference `window` without checking it. TearDown still runs.
        ASSERT_NE(window, nullptr) << (error ? error->description()->text() : "");
        // Also waits for the drawing area to be mapped, without which areaWindow() might have no
        // GdkWindow to send events to.
        resizeTo(320, 568);
    }
    void TearDown() override {
        // The window goes while the vectors its callbacks fill still exist. The main run loop
        // outlives the test, so the pump is taken off it for the next one.
        window.reset();
        NSRunLoop::mainRunLoop()->setEventPump(nullptr);
    }

    // Dereferences `window`, as do the helpers built on it, so none of them may be called once a
    // close has reset it.
    GtkWidget* area() const { return UIHostWindowAccess::drawingArea(*window); }
    GdkWindow* areaWindow() const { return gtk_widget_get_window(area()); }
    GdkWindow* toplevelWindow() const { return gtk_widget_get_window(UIHostWindowAccess::toplevel(*window)); }

    // Resizes the window and runs the main run loop until the drawing area has that size.
    void resizeTo(int width, int height) {
        // Only a request: the new size arrives through later events, hence the wait for the
        // allocation itself rather than for this call.
        gtk_window_resize(GTK_WINDOW(UIHostWindowAccess::toplevel(*window)), width, height);
        runCurrentLoopUntil(
            [&] {
                return gtk_widget_get_mapped(area()) && gtk_widget_get_allocated_width(area()) == width &&
                       gtk_widget_get_allocated_height(area()) == height;
            },
            "the window's size");
    }

    void put(GdkEvent* event, GdkWindow* target) { host_events::put(event, target); }
    void putButton(GdkEventType type, double x, double y, guint button = 1) {
        host_events::putButton(areaWindow(), type, x, y, button);
    }
    void putMotion(double x, double y) { host_events::putMotion(areaWindow(), x, y); }
    void putScroll(GdkScrollDirection direction, double x, double y) {
        host_events::putScroll(areaWindow(), direction, x, y);
    }
    // Keys go to the toplevel, not the drawing area, because GTK's window is what passes key
    // events on to the focused widget.
    void putKey(guint keyval, guint state = 0) { host_events::putKey(toplevelWindow(), keyval, state); }
    void putWindowState(bool iconified) { host_events::putWindowState(toplevelWindow(), iconified); }
    void deliver() { host_events::deliver(); }

    // The drawing area drawn into a surface of its size.
    cairo_surface_t* drawArea() {
        // The caller owns the returned surface and must release it with cairo_surface_destroy.
        const int width = gtk_widget_get_allocated_width(area()), height = gtk_widget_get_allocated_height(area());
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        // Draws at once, without the main loop or the window's frame clock, so the result is
        // complete on return.
        gtk_widget_draw(area(), cr);
        cairo_destroy(cr);
        return surface;
    }

    // As a member it is in place before SetUp opens the window. GTK's built-in input method
    // composes dead keys itself, so typing does not depend on the desktop's input method.
    ScopedEnvironment simpleInputMethod{"GTK_IM_MODULE", "gtk-im-context-simple"};
    std::unique_ptr<UIHostWindow> window;
    std::shared_ptr<CGImage> frame;
    // Opening and resizing can ask for frames too, so compare this with an earlier reading, not
    // with a fixed number.
    int frameRequests = 0;
    std::vector<Touch> touches;
    std::vector<std::string> texts;
    std::vector<UIHostKey> keys;
    std::vector<std::string> pastes;
    std::vector<std::string> lifecycle;
    bool destroyOnClose = false;
};

TEST(HostWindowGeometry, TheScreenIsShownAsLargeAsFitsCentredWithItsAspectKept) {
    struct Case {
        CGSize screen, view;
        CGRect expected;
    };
    // The smaller of the two view-to-screen ratios sets the scale and the space left over is
    // halved. For 160 x 1000 the ratios are 0.5 and about 1.76, so the screen becomes 160 x 284
    // and y is (1000 - 284) / 2 = 358. A zero side in either size gives an all-zero rectangle.
    const std::vector<Case> cases{
        {{320, 568}, {320, 568}, {{0, 0}, {320, 568}}},    {{320, 568}, {640, 1136}, {{0, 0}, {640, 1136}}},
        {{320, 568}, {480, 568}, {{80, 0}, {320, 568}}},    // bars left and right
        {{320, 568}, {320, 700}, {{0, 66}, {320, 568}}},    // bars above and below
        {{320, 568}, {160, 1000}, {{0, 358}, {160, 284}}},  // narrow: width decides
        {{320, 480}, {320, 568}, {{0, 44}, {320, 480}}},    // the 3.5-inch screen
        {{320, 568}, {0, 568}, {{0, 0}, {0, 0}}},           // nothing to show in
        {{0, 568}, {320, 568}, {{0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view.width << " x " << c.view.height);
        const CGRect rect = UIHostScreenRect(c.screen, c.view);
        EXPECT_DOUBLE_EQ(rect.origin.x, c.expected.origin.x);
        EXPECT_DOUBLE_EQ(rect.origin.y, c.expected.origin.y);
        EXPECT_DOUBLE_EQ(rect.size.width, c.expected.size.width);
        EXPECT_DOUBLE_EQ(rect.size.height, c.expected.size.height);
    }
}

TEST_F(HostWindow, OpensAtTheScreensSizeAndRefusesAnEmptyScreen) {
    EXPECT_EQ(window->screenSize(), kScreen);
    EXPECT_EQ(gtk_widget_get_allocated_width(area()), 320);
    EXPECT_EQ(gtk_widget_get_allocated_height(area()), 568);
    // NaN and infinity are listed beside zero because a check for `<= 0` alone would let both
    // through.
    for (CGSize size : {CGSize{0, 568}, CGSize{320, 0}, CGSize{NAN, 568}, CGSize{320, INFINITY}}) {
        std::shared_ptr<NSError> error;
        EXPECT_EQ(UIHostWindow::open({}, size, &error), nullptr);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->domain(), UIHostErrorDomain);
        EXPECT_EQ(error->code(), UIHostErrorInvalidScreenSize);
    }
}

TEST_F(HostWindow, TheFrameShownScalesWithTheWindow) {
    frame = quadrantFrame();
    constexpr uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                       kWhite = 0xFFFFFFFF;
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        int width, height;
        std::vector<Probe> probes;
    };
    // Colours are probed at the centres of the quadrants, away from edges where scaling may blend
    // them. At 480 x 568 the red centre is at x = 80 + 80 = 160; at 160 x 400 it is at y = 58 + 71
    // = 129.
    const std::vector<Case> cases{
        {320, 568, {{80, 142, kRed}, {240, 142, kGreen}, {80, 426, kBlue}, {240, 426, kWhite}}},
        // Shown at 320 x 568 from x = 80: black bars of 80 pixels on either side.
        {480,
         568,
         {{40, 284, kBlack},
          {440, 284, kBlack},
          {160, 142, kRed},
          {320, 142, kGreen},
          {160, 426, kBlue},
          {320, 426, kWhite}}},
        // Shown at 160 x 284 from y = 58: bars above and below.
        {160,
         400,
         {{80, 20, kBlack},
          {80, 380, kBlack},
          {40, 129, kRed},
          {120, 129, kGreen},
          {40, 271, kBlue},
          {120, 271, kWhite}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        resizeTo(c.width, c.height);
        cairo_surface_t* surface = drawArea();
        for (const auto& probe : c.probes) {
            EXPECT_EQ(surfacePixel(surface, probe.x, probe.y), probe.colour) << "at " << probe.x << ", " << probe.y;
        }
        cairo_surface_destroy(surface);
    }

    // Without a frame the window is black.
    frame = nullptr;
    // The area is still 160 x 400 from the last case, so (80, 200) lies where the frame was shown,
    // not in a bar that is black anyway.
    cairo_surface_t* surface = drawArea();
    EXPECT_EQ(surfacePixel(surface, 80, 200), kBlack);
    cairo_surface_destroy(surface);
}

TEST_F(HostWindow, AChangedFrameIsDrawnOnTheNextPasses) {
    Watchdog watchdog("the redraw");
    deliver();
    // Read after deliver(), so requests made while handling earlier events are already counted.
    const int before = frameRequests;
    window->frameChanged();
    runCurrentLoopUntil([&] { return frameRequests > before; }, "the redraw asking for the frame");
}

TEST_F(HostWindow, MouseButtonOneIsTheFingerInScreenPoints) {
    Watchdog watchdog("touches");
    struct Case {
        int width, height;     // of the window
        CGPoint press, move;   // in the window's pixels
        CGPoint began, moved;  // in screen points
    };
    // Points are pixels less the bar, divided by the scale. At 640 x 1136, (64, 1000) becomes (32,
    // 500); at 480 x 568 the left bar takes 80, so x = 100 becomes 20, and 470 becomes 390, which
    // is held at 320.
    const std::vector<Case> cases{
        {320, 568, {10, 20}, {110, 320}, {10, 20}, {110, 320}},
        {640, 1136, {64, 1000}, {100, 50}, {32, 500}, {50, 25}},
        {480, 568, {100, 50}, {399, 567}, {20, 50}, {319, 567}},
        // Leaving the screen, the finger moves along its edge.
        {480, 568, {100, 50}, {470, 10}, {20, 50}, {320, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        resizeTo(c.width, c.height);
        touches.clear();
        putButton(GDK_BUTTON_PRESS, c.press.x, c.press.y);
        putMotion(c.move.x, c.move.y);
        putButton(GDK_BUTTON_RELEASE, c.move.x, c.move.y);
        deliver();
        ASSERT_EQ(touches.size(), 3u);
        EXPECT_EQ(touches[0].phase, UIHostTouchPhase::Began);
        EXPECT_EQ(touches[0].point, c.began);
        EXPECT_EQ(touches[1].phase, UIHostTouchPhase::Moved);
        EXPECT_EQ(touches[1].point, c.moved);
        EXPECT_EQ(touches[2].phase, UIHostTouchPhase::Ended);
        EXPECT_EQ(touches[2].point, c.moved);
    }

    // Presses in the bars, of other buttons, and motion without a press touch nothing.
    touches.clear();
    // The window is still 480 wide, so x = 40 is in the left bar. The motion that follows is over
    // the screen and carries the button 1 mask, yet starts no touch: only a press on the screen
    // does.
    putButton(GDK_BUTTON_PRESS, 40, 100);
    putMotion(200, 100);
    putButton(GDK_BUTTON_RELEASE, 200, 100);
    putButton(GDK_BUTTON_PRESS, 200, 100, 3);
    putButton(GDK_BUTTON_RELEASE, 200, 100, 3);
    deliver();
    EXPECT_TRUE(touches.empty());
}

TEST_F(HostWindow, TouchTimesAreTheRunLoopClocksAndTheWheelIsAShortDrag) {
    Watchdog watchdog("touch times");
    // The test moves this clock itself, so the expected differences do not depend on how long the
    // events really take.
    NSManualClock clock;
    putButton(GDK_BUTTON_PRESS, 100, 100);
    // The press has to be handled before the clock advances; queued together, all three events
    // would be stamped with the same time.
    deliver();
    clock.advance(0.25);
    putMotion(100, 150);
    putButton(GDK_BUTTON_RELEASE, 100, 150);
    deliver();
    ASSERT_EQ(touches.size(), 3u);
    EXPECT_DOUBLE_EQ(touches[1].timestamp - touches[0].timestamp, 0.25);
    EXPECT_DOUBLE_EQ(touches[2].timestamp, clock.now());

    // A notch down drags the finger up: the content follows it, showing what lies below.
    struct Case {
        GdkScrollDirection direction;
        CGPoint from, to;
    };
    // The finger moves against the direction of the scroll. The last case needs kWheelDragPoints
    // to be at least 20, the distance from x = 300 to the edge, and the one before it at most 100,
    // or that drag would meet the left edge.
    const std::vector<Case> cases{
        {GDK_SCROLL_DOWN, {100, 300}, {100, 300 - kWheelDragPoints}},
        {GDK_SCROLL_UP, {100, 300}, {100, 300 + kWheelDragPoints}},
        {GDK_SCROLL_RIGHT, {100, 300}, {100 - kWheelDragPoints, 300}},
        {GDK_SCROLL_LEFT, {300, 300}, {320, 300}},  // stops at the screen's edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        // A wheel drag is stamped as having begun 0.1 seconds ago; a whole second between cases
        // keeps it from reaching back into the previous one.
        clock.advance(1);
        touches.clear();
        putScroll(c.direction, c.from.x, c.from.y);
        deliver();
        ASSERT_EQ(touches.size(), 3u);
        EXPECT_EQ(touches[0].phase, UIHostTouchPhase::Began);
        EXPECT_EQ(touches[0].point, c.from);
        EXPECT_EQ(touches[1].phase, UIHostTouchPhase::Moved);
        EXPECT_EQ(touches[1].point, c.to);
        EXPECT_EQ(touches[2].phase, UIHostTouchPhase::Ended);
        EXPECT_EQ(touches[2].point, c.to);
        // Over by now, a tenth of a second long, the finger resting in its second half.
        EXPECT_NEAR(touches[0].timestamp, clock.now() - 0.1, 1e-9);
        EXPECT_NEAR(touches[1].timestamp, clock.now() - 0.05, 1e-9);
        EXPECT_DOUBLE_EQ(touches[2].timestamp, clock.now());
    }
}

TEST_F(HostWindow, TheKeyboardTypesThroughTheInputMethod) {
    Watchdog watchdog("typing");
    // Plain keys, a dead key composing with the next one, and the editing keys.
    for (guint keyval :
         {GDK_KEY_h, GDK_KEY_i, GDK_KEY_dead_acute, GDK_KEY_e, GDK_KEY_BackSpace, GDK_KEY_Return, GDK_KEY_KP_Enter}) {
        putKey(keyval);
    }
    deliver();
    // The dead acute yields no text of its own: it and the following e arrive as one string.
    EXPECT_EQ(texts, (std::vector<std::string>{"h", "i", "\u00e9"}));
    // Return and the keypad's Enter are reported as the same key, hence the two entries.
    EXPECT_EQ(keys, (std::vector<UIHostKey>{UIHostKey::Delete, UIHostKey::Return, UIHostKey::Return}));

    // Backspace in the middle of a compose sequence belongs to the input method.
    texts.clear();
    keys.clear();
    // Backspace here cancels the pending accent, so no Delete is reported and the a that follows
    // arrives unaccented.
    putKey(GDK_KEY_dead_acute);
    putKey(GDK_KEY_BackSpace);
    putKey(GDK_KEY_a);
    deliver();
    EXPECT_EQ(texts, (std::vector<std::string>{"a"}));
    EXPECT_TRUE(keys.empty());
}

TEST_F(HostWindow, TextPutOnTheClipboardIsThereForOtherProgramsToPaste) {
    Watchdog watchdog("clipboard");
    for (const std::string text : {"https://example.com/a?b=1", "Z\u00fcrich \u2708", ""}) {
        window->setClipboardText(text);
        // Returns a newly allocated string, or null when there is no text. The empty string in the
        // list must therefore come back as "", not as null.
        gchar* pasted = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        ASSERT_NE(pasted, nullptr) << text;
        EXPECT_EQ(std::string(pasted), text);
        g_free(pasted);
    }
}

TEST_F(HostWindow, CtrlACXAreEditKeysAndCtrlVPastesWhatTheClipboardHolds) {
    Watchdog watchdog("edit shortcuts");
    putKey(GDK_KEY_a, GDK_CONTROL_MASK);
    // Shift and Caps Lock are held and the keyval is the capital, so the shortcut has to match
    // whatever the letter's case.
    putKey(GDK_KEY_C, GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_LOCK_MASK);
    putKey(GDK_KEY_x, GDK_CONTROL_MASK | GDK_MOD2_MASK);  // Num Lock on
    putKey(GDK_KEY_a, GDK_CONTROL_MASK | GDK_MOD1_MASK);  // Ctrl+Alt is no shortcut
    putKey(GDK_KEY_v);                                    // a plain letter types
    deliver();
    EXPECT_EQ(keys, (std::vector<UIHostKey>{UIHostKey::SelectAll, UIHostKey::Copy, UIHostKey::Cut}));
    // Only the last text is checked, which leaves open whether Ctrl+Alt+A typed something before
    // the v.
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "v");
    EXPECT_TRUE(pastes.empty());
    texts.clear();

    // Ctrl+V reads the clipboard first (another program's text, line breaks and all).
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "Fjord-Kari-30\nx", -1);
    putKey(GDK_KEY_v, GDK_CONTROL_MASK);
    deliver();
    // The clipboard answers asynchronously, so the key event can be fully handled before its text
    // is there; deliver() alone is not enough.
    runCurrentLoopUntil([&] { return !pastes.empty(); }, "the clipboard's text");
    EXPECT_EQ(pastes, (std::vector<std::string>{"Fjord-Kari-30\nx"}));
    EXPECT_TRUE(texts.empty()) << "Ctrl+V types nothing";
}

TEST_F(HostWindow, MinimisingRestoringAndClosingAreReported) {
    Watchdog watchdog("window states");
    putWindowState(true);
    putWindowState(false);
    deliver();
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"minimised", "restored"}));

    // Closing asks; the window stays until its owner destroys it, which it may do in the callback.
    GdkEvent* close = gdk_event_new(GDK_DELETE);
    // put() frees the event, so `close` must not be used after this.
    put(close, toplevelWindow());
    deliver();
    EXPECT_EQ(lifecycle.back(), "closed");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(gtk_widget_get_visible(UIHostWindowAccess::toplevel(*window)));

    destroyOnClose = true;
    // This time the callback destroys the window while its own event is being dispatched. The
    // event holds a reference to the GdkWindow, which keeps that object alive until the event is
    // freed.
    put(gdk_event_new(GDK_DELETE), toplevelWindow());
    deliver();
    EXPECT_EQ(window, nullptr);
    // Minimised, restored and two closes: destroying the window does not report a further close.
    EXPECT_EQ(lifecycle.size(), 4u);
}

}  // namespace host_window_tests
