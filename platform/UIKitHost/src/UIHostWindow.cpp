/*
 * Turns the GTK signals of one window into the caller's callbacks and paints the caller's frame
 * into it. open builds the widgets and connects each handler with a plain pointer to the Core,
 * which holds the callbacks, the screen size and the touch in progress. Mouse and wheel handlers
 * convert positions with toScreen and report through Core::touch; key handlers try the shortcuts,
 * then the input method, then the delete and return keys. A callback may destroy the window, so
 * the touch handlers update their state before calling out and check the alive flag between calls.
 * The destructor clears that flag and disconnects the handlers before the widgets go.
 */
#include "UIKitHost/UIHostWindow.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"
#include "UIHostWindowAccess.h"
#include "UIKitHost/UIHostError.h"
#include "UIKitHost/UIHostEventPump.h"

namespace {

// A wheel notch's drag lasts this long: the finger moves in the first half and
// rests in the second, so the drag ends without a flick.
constexpr NSTimeInterval kWheelDragSeconds = 0.1;

// Called before a method touches GTK, so a call from the wrong thread raises with no widget
// changed; method is the name shown in the message.
void requireMainThread(const char* method) {
    if (!NSThread::isMainThread()) {
        NSException::raise(NSInternalInconsistencyException,
                           std::string("-[UIHostWindow ") + method + "]: GTK is used on the main thread only");
    }
}

// Calls a callback through a copy: the callback may destroy the window, and with it the original.
template <typename Signature, typename... Arguments>
void callHost(const std::function<Signature>& callback, Arguments&&... arguments) {
    // An empty callback is skipped, so a caller may leave out those it does not need.
    if (auto copy = callback) copy(std::forward<Arguments>(arguments)...);
}

}  // namespace

CGRect UIHostScreenRect(CGSize screenSize, CGSize viewSize) {
    // Written as a negation so that a NaN size, for which every comparison is false, also gives
    // the empty rectangle.
    if (!(screenSize.width > 0 && screenSize.height > 0 && viewSize.width > 0 && viewSize.height > 0)) return {};
    // The tighter side decides. A 320 x 568 screen in a 640 x 1300 view has ratios 2 and about
    // 2.29, so the scale is 2, the shown size 640 x 1136, and the bars above and below are (1300 -
    // 1136) / 2 = 82 pixels each.
    const CGFloat scale = std::min(viewSize.width / screenSize.width, viewSize.height / screenSize.height);
    const CGSize shown{screenSize.width * scale, screenSize.height * scale};
    return {{(viewSize.width - shown.width) / 2, (viewSize.height - shown.height) / 2}, shown};
}

// The window's state. GTK's signal handlers get it as their data; they are
// noexcept, so an exception that escapes a callback ends the process (through
// the terminate handler) instead of unwinding through GTK.
struct UIHostWindow::Core {
    UIHostWindowCallbacks callbacks;
    CGSize screen;
    // The window and its drawing area belong to GTK and go with gtk_widget_destroy; the input
    // method below is a reference of our own that the destructor releases.
    GtkWidget* window = nullptr;
    GtkWidget* area = nullptr;
    GtkIMContext* inputMethod = nullptr;
    // True from a press of button 1 on the shown screen until its release or a broken grab. Wheel
    // drags leave it false.
    bool touching = false;
    // Where the latest touch event was, for ending a touch when no new position is known.
    CGPoint lastPoint;
    // The latest time reported for a touch. It starts at minus infinity so that it does not hold
    // back the first wheel drag.
    NSTimeInterval lastTimestamp = -std::numeric_limits<double>::infinity();
    // Cleared when the window is destroyed, which a callback may do: a handler
    // that calls more than one callback checks it in between.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    CGRect shownRect() const {
        return UIHostScreenRect(
            screen, {double(gtk_widget_get_allocated_width(area)), double(gtk_widget_get_allocated_height(area))});
    }

    // A position in the drawing area's pixels in screen points; `inside` says
    // whether it lies on the shown screen. Outside, the point is moved to the
    // screen's nearest edge.
    CGPoint toScreen(double x, double y, bool* inside) const {
        const CGRect shown = shownRect();
        if (shown.size.width <= 0 || shown.size.height <= 0) {
            *inside = false;
            return {};
        }
        // Takes off the bar, then scales pixels to points. With the 320 x 568 screen shown at 640
        // x 1136 below a bar of 82, the pixel (320, 650) becomes (160, 284), the middle of the
        // screen.
        CGPoint point{(x - shown.origin.x) * screen.width / shown.size.width,
                      (y - shown.origin.y) * screen.height / shown.size.height};
        *inside = point.x >= 0 && point.x < screen.width && point.y >= 0 && point.y < screen.height;
        // inside is settled before this clamp and leaves out the right and bottom edges, while the
        // clamp includes them: a finger dragged far to the right reports x = 320 on a screen 320
        // wide.
        point.x = std::clamp(point.x, 0.0, screen.width);
        point.y = std::clamp(point.y, 0.0, screen.height);
        return point;
    }

    // The state is stored first because the callback may destroy this Core; nothing here may use a
    // member after callHost.
    void touch(UIHostTouchPhase phase, CGPoint point, NSTimeInterval timestamp) {
        lastPoint = point;
        lastTimestamp = std::max(lastTimestamp, timestamp);
        callHost(callbacks.touch, phase, point, timestamp);
    }
};

namespace {

using Core = UIHostWindow::Core;

gboolean hostWindowDraw(GtkWidget* widget, cairo_t* cr, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const auto source = core->callbacks.frame;
    auto frame = source ? source() : nullptr;
    // With nothing to show, the black just painted is the whole picture.
    if (!frame || frame->width() == 0 || frame->height() == 0) return TRUE;
    const CGRect shown = UIHostScreenRect(core->screen, {double(gtk_widget_get_allocated_width(widget)),
                                                         double(gtk_widget_get_allocated_height(widget))});
    if (shown.size.width <= 0 || shown.size.height <= 0) return TRUE;
    cairo_save(cr);
    cairo_rectangle(cr, shown.origin.x, shown.origin.y, shown.size.width, shown.size.height);
    // Keeps the image's smoothed edges off the black bars.
    cairo_clip(cr);
    cairo_translate(cr, shown.origin.x, shown.origin.y);
    // Maps the frame's pixels, not points, to the shown rectangle: a 640 pixel wide frame shown
    // 320 wide is scaled by 0.5. It follows the translation, so the image's corner lands on the
    // rectangle's corner.
    cairo_scale(cr, shown.size.width / double(frame->width()), shown.size.height / double(frame->height()));
    cairo_set_source_surface(cr, frame->cairoSurface(), 0, 0);
    // The filter belongs to the source pattern, so it can be set only once the surface is the
    // source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
    return TRUE;
}

gboolean hostWindowButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    // Double and triple clicks come as extra events after the presses themselves.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
    if (core->touching) return TRUE;
    bool inside = false;
    const CGPoint point = core->toScreen(event->x, event->y, &inside);
    // A press on a black bar is consumed without setting touching, so the motion and release that
    // follow it are ignored too.
    if (!inside) return TRUE;
    core->touching = true;
    core->touch(UIHostTouchPhase::Began, point, NSRunLoopClock::now());
    return TRUE;
}

gboolean hostWindowMotion(GtkWidget*, GdkEventMotion* event, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    if (!core->touching) return FALSE;
    bool inside = false;
    const CGPoint point = core->toScreen(event->x, event->y, &inside);
    // inside is not looked at: once begun, a touch goes on outside the screen at the clamped
    // point.
    core->touch(UIHostTouchPhase::Moved, point, NSRunLoopClock::now());
    return TRUE;
}

gboolean hostWindowButtonRelease(GtkWidget*, GdkEventButton* event, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    if (event->button != 1 || !core->touching) return FALSE;
    bool inside = false;
    const CGPoint point = core->toScreen(event->x, event->y, &inside);
    // Cleared before the callback, which may destroy the Core.
    core->touching = false;
    core->touch(UIHostTouchPhase::Ended, point, NSRunLoopClock::now());
    return TRUE;
}

// The pointer grab went elsewhere in the middle of a touch: the touch ends where it was.
gboolean hostWindowGrabBroken(GtkWidget*, GdkEventGrabBroken*, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    if (core->touching) {
        core->touching = false;
        // The event carries no position, so the last one is used. With touching cleared, a release
        // that still arrives does not end the touch twice.
        core->touch(UIHostTouchPhase::Ended, core->lastPoint, NSRunLoopClock::now());
    }
    return FALSE;
}

gboolean hostWindowScroll(GtkWidget*, GdkEventScroll* event, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    // One finger only: a notch during a mouse touch is swallowed rather than mixed into it.
    if (core->touching) return TRUE;
    CGPoint drag;
    // The finger moves against the wheel, as if dragging the content: a notch down at (160, 284)
    // moves it to (160, 244).
    switch (event->direction) {
        case GDK_SCROLL_UP:
            drag = {0, kWheelDragPoints};
            break;
        case GDK_SCROLL_DOWN:
            drag = {0, -kWheelDragPoints};
            break;
        case GDK_SCROLL_LEFT:
            drag = {kWheelDragPoints, 0};
            break;
        case GDK_SCROLL_RIGHT:
            drag = {-kWheelDragPoints, 0};
            break;
        default:
            return FALSE;  // smooth scrolling is not asked for
    }
    bool inside = false;
    const CGPoint start = core->toScreen(event->x, event->y, &inside);
    if (!inside) return TRUE;
    // Near an edge the drag gets shorter: a notch down that starts at y = 15 ends at y = 0.
    const CGPoint end{std::clamp(start.x + drag.x, 0.0, core->screen.width),
                      std::clamp(start.y + drag.y, 0.0, core->screen.height)};
    // The drag is over by now; its times never go back before the last touch's.
    const NSTimeInterval now = NSRunLoopClock::now();
    // With now = 10.0 and the last touch at 9.5, the three events are timed 9.9, 9.95 and 10.0.
    // With the last touch at 9.96 the drag is squeezed to 9.96, 9.98 and 10.0.
    const NSTimeInterval began = std::max(core->lastTimestamp, now - kWheelDragSeconds);
    // A copy of the shared pointer, because the Core that holds the original may be gone after a
    // callback.
    const auto alive = core->alive;
    core->touch(UIHostTouchPhase::Began, start, began);
    if (!*alive) return TRUE;
    core->touch(UIHostTouchPhase::Moved, end, (began + now) / 2);
    if (!*alive) return TRUE;
    core->touch(UIHostTouchPhase::Ended, end, now);
    return TRUE;
}

// What the clipboard's read hands back to: the window, while it lives.
struct HostClipboardRead {
    Core* core;
    std::shared_ptr<bool> alive;
};

void hostWindowClipboardText(GtkClipboard*, const gchar* text, gpointer data) noexcept {
    // Takes over the object allocated for the request, so it is freed on every way out.
    std::unique_ptr<HostClipboardRead> read(static_cast<HostClipboardRead*>(data));
    // The text arrives later, perhaps after the window is gone; the core pointer may be followed
    // only once this flag has been read as true.
    if (!*read->alive) return;
    callHost(read->core->callbacks.paste, text ? std::optional<std::string>(text) : std::nullopt);
}

// Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+V (with no other modifier but Shift and the
// locks); false for any other key.
bool hostWindowShortcut(Core* core, const GdkEventKey* event) {
    // The default mask drops Caps Lock and Num Lock, and Shift is removed as well. Ctrl+Shift+V
    // therefore leaves just Control and matches, while Ctrl+Alt+V keeps Alt and does not.
    const guint modifiers =
        event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask()) & ~static_cast<guint>(GDK_SHIFT_MASK);
    if (modifiers != static_cast<guint>(GDK_CONTROL_MASK)) return false;
    // Shift or Caps Lock gives the capital letter's key value, hence the lowering.
    switch (gdk_keyval_to_lower(event->keyval)) {
        case GDK_KEY_a:
            callHost(core->callbacks.key, UIHostKey::SelectAll);
            return true;
        case GDK_KEY_c:
            callHost(core->callbacks.key, UIHostKey::Copy);
            return true;
        case GDK_KEY_x:
            callHost(core->callbacks.key, UIHostKey::Cut);
            return true;
        case GDK_KEY_v:
            gtk_clipboard_request_text(gtk_widget_get_clipboard(core->window, GDK_SELECTION_CLIPBOARD),
                                       hostWindowClipboardText, new HostClipboardRead{core, core->alive});
            return true;
        default:
            return false;
    }
}

gboolean hostWindowKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    // Shortcuts come before the input method, which therefore does not see them. A false answer
    // means that no callback ran, so core can still be used.
    if (hostWindowShortcut(core, event)) return TRUE;
    // The input method first: it commits text (hostWindowCommit) and keeps the
    // keys of a compose sequence, Backspace included while one is in progress.
    if (gtk_im_context_filter_keypress(core->inputMethod, event)) return TRUE;
    switch (event->keyval) {
        case GDK_KEY_BackSpace:
            callHost(core->callbacks.key, UIHostKey::Delete);
            return TRUE;
        case GDK_KEY_Return:
        case GDK_KEY_KP_Enter:
        case GDK_KEY_ISO_Enter:
            callHost(core->callbacks.key, UIHostKey::Return);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean hostWindowKeyRelease(GtkWidget*, GdkEventKey* event, gpointer data) noexcept {
    // Input methods follow releases as well as presses, so both are passed on.
    return gtk_im_context_filter_keypress(static_cast<Core*>(data)->inputMethod, event);
}

void hostWindowCommit(GtkIMContext*, gchar* text, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    // One commit may hold several characters. The string is a copy, since the buffer is GTK's.
    if (text) callHost(core->callbacks.text, std::string(text));
}

gboolean hostWindowFocusIn(GtkWidget*, GdkEventFocus*, gpointer data) noexcept {
    gtk_im_context_focus_in(static_cast<Core*>(data)->inputMethod);
    // FALSE lets GTK's own focus handling run as well; the same goes for focus-out.
    return FALSE;
}

gboolean hostWindowFocusOut(GtkWidget*, GdkEventFocus*, gpointer data) noexcept {
    gtk_im_context_focus_out(static_cast<Core*>(data)->inputMethod);
    return FALSE;
}

void hostWindowAreaRealized(GtkWidget* area, gpointer data) noexcept {
    // The area has a GdkWindow only once it is realized, and the input method needs that window to
    // work with.
    gtk_im_context_set_client_window(static_cast<Core*>(data)->inputMethod, gtk_widget_get_window(area));
}

gboolean hostWindowStateChanged(GtkWidget*, GdkEventWindowState* event, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    // The event also reports other changes, such as maximising or focus; without this test each of
    // them would count as a restore.
    if (event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) {
        callHost((event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) ? core->callbacks.minimised
                                                                        : core->callbacks.restored);
    }
    return FALSE;
}

// Closing asks the app to end; the window stays until the app destroys it.
gboolean hostWindowDelete(GtkWidget*, GdkEvent*, gpointer data) noexcept {
    auto* core = static_cast<Core*>(data);
    callHost(core->callbacks.closed);
    // TRUE stops GTK's default handling, which would destroy the window at once.
    return TRUE;
}

template <typename Handler>
void connectHostSignal(gpointer instance, const char* signal, Handler handler, Core* core) {
    // The cast hides the handler's type from the compiler, so each handler's parameters and result
    // must match its signal exactly. The core passed here is also the key by which the destructor
    // disconnects.
    g_signal_connect(instance, signal, reinterpret_cast<GCallback>(handler), core);
}

}  // namespace

UIHostWindow::UIHostWindow(std::unique_ptr<Core> core) : core_(std::move(core)) {}

std::unique_ptr<UIHostWindow> UIHostWindow::open(UIHostWindowCallbacks callbacks, CGSize screenSize,
                                                 std::shared_ptr<NSError>* error) {
    requireMainThread("open");
    // The negated form also refuses NaN, and the finite check keeps infinity away from the
    // conversion to int below.
    if (!(std::isfinite(screenSize.width) && std::isfinite(screenSize.height) && screenSize.width >= 1 &&
          screenSize.height >= 1)) {
        NSSetError(error, NSError::errorWithDescription(
                              UIHostErrorDomain, UIHostErrorInvalidScreenSize,
                              "A host window needs a screen of at least 1 x 1 points, and a finite one"));
        return nullptr;
    }
    // Must come before the first widget is made, since it initialises GTK. It fills in the error
    // itself.
    if (!UIHostEventPump::installOnMainRunLoop(error)) return nullptr;

    auto core = std::make_unique<Core>();
    core->callbacks = std::move(callbacks);
    core->screen = screenSize;
    core->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    core->area = gtk_drawing_area_new();
    core->inputMethod = gtk_im_multicontext_new();
    auto* window = core->window;
    auto* area = core->area;
    gtk_window_set_title(GTK_WINDOW(window), "Wayminder");
    gtk_window_set_default_size(GTK_WINDOW(window), int(std::ceil(screenSize.width)),
                                int(std::ceil(screenSize.height)));
    // A drawing area does not get these mouse events unless it asks for them. Smooth scrolling is
    // left out, so the wheel arrives as whole notches with a direction.
    gtk_widget_add_events(area,
                          GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK);
    gtk_container_add(GTK_CONTAINER(window), area);

    // Stays valid after the unique_ptr is moved into the window below, as the move does not change
    // the Core's address.
    Core* data = core.get();
    connectHostSignal(area, "draw", hostWindowDraw, data);
    connectHostSignal(area, "button-press-event", hostWindowButtonPress, data);
    connectHostSignal(area, "motion-notify-event", hostWindowMotion, data);
    connectHostSignal(area, "button-release-event", hostWindowButtonRelease, data);
    connectHostSignal(area, "grab-broken-event", hostWindowGrabBroken, data);
    connectHostSignal(area, "scroll-event", hostWindowScroll, data);
    connectHostSignal(area, "realize", hostWindowAreaRealized, data);
    // Key, focus, state and close events are taken from the top-level window, the mouse and
    // drawing from the area.
    connectHostSignal(window, "key-press-event", hostWindowKeyPress, data);
    connectHostSignal(window, "key-release-event", hostWindowKeyRelease, data);
    connectHostSignal(window, "focus-in-event", hostWindowFocusIn, data);
    connectHostSignal(window, "focus-out-event", hostWindowFocusOut, data);
    connectHostSignal(window, "window-state-event", hostWindowStateChanged, data);
    connectHostSignal(window, "delete-event", hostWindowDelete, data);
    connectHostSignal(core->inputMethod, "commit", hostWindowCommit, data);

    // Comes after the connections: showing the window realizes the area, and a handler connected
    // later would miss that signal.
    gtk_widget_show_all(window);
    return std::unique_ptr<UIHostWindow>(new UIHostWindow(std::move(core)));
}

UIHostWindow::~UIHostWindow() {
    *core_->alive = false;
    // The handlers hold a plain pointer to the Core, and destroying the widgets can itself emit
    // signals, so every connection is cut first.
    g_signal_handlers_disconnect_by_data(core_->window, core_.get());
    g_signal_handlers_disconnect_by_data(core_->area, core_.get());
    g_signal_handlers_disconnect_by_data(core_->inputMethod, core_.get());
    // The input method lets go of the area's GdkWindow before that is destroyed with the widgets.
    gtk_im_context_set_client_window(core_->inputMethod, nullptr);
    g_object_unref(core_->inputMethod);
    gtk_widget_destroy(core_->window);
}

CGSize UIHostWindow::screenSize() const { return core_->screen; }

void UIHostWindow::frameChanged() {
    requireMainThread("frameChanged");
    // Only marks the area for redrawing; several changes before the next draw cost one call for
    // the frame.
    gtk_widget_queue_draw(core_->area);
}

void UIHostWindow::setClipboardText(const std::string& text) {
    requireMainThread("setClipboardText");
    GtkClipboard* clipboard = gtk_widget_get_clipboard(core_->window, GDK_SELECTION_CLIPBOARD);
    // GTK keeps its own copy, so the caller's string need not outlive the call.
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
}

// These two lend pointers that the window still owns; they must not be used after it is destroyed.
GtkWidget* UIHostWindowAccess::toplevel(const UIHostWindow& window) { return window.core_->window; }

GtkWidget* UIHostWindowAccess::drawingArea(const UIHostWindow& window) { return window.core_->area; }
