// The desktop window that stands for the phone: a GTK window holding a drawing
// area that shows the composed screen scaled to the window with its aspect kept
// (centred, with black bars where the window's shape differs), at the screen's
// size in points by default. The desktop's input becomes the phone's:
//   - mouse button 1 is the finger: press, motion and release are one touch
//     that begins, moves and ends, at positions in screen points;
//   - the wheel is a short drag from the pointer (a touch that begins, moves
//     kWheelDragPoints against the wheel's direction and ends);
//   - the keyboard types through an input method, so compose and dead keys
//     work; Backspace and Return are the keyboard's delete and return keys;
//     Ctrl+A, Ctrl+C and Ctrl+X are the keys SelectAll, Copy and Cut, and
//     Ctrl+V reads the desktop's clipboard and then pastes;
//   - minimising and restoring the window, and closing it, are reported.
// What the window shows and where the input goes is the caller's business,
// through the callbacks. Main thread only; GTK stays out of this header.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSForward.h"

class CGImage;

enum class UIHostTouchPhase { Began, Moved, Ended };

enum class UIHostKey { Delete, Return, SelectAll, Copy, Cut };

// How far one notch of the wheel drags, in points.
inline constexpr CGFloat kWheelDragPoints = 40;

// Where a screen of `screenSize` (points) is shown in a view of `viewSize`
// (pixels): as large as fits with its aspect kept, centred. Empty when either
// size is empty.
CGRect UIHostScreenRect(CGSize screenSize, CGSize viewSize);

struct UIHostWindowCallbacks {
    // The composed screen, any number of pixels (640 x 1136 for the 4-inch
    // screen at scale 2); nil while there is nothing to show (the window is black).
    std::function<std::shared_ptr<CGImage>()> frame;
    // The finger at `point` (screen points, from the top left) at `timestamp`
    // (the run-loop clock's time of delivery). A press outside the shown screen
    // starts no touch; a touch that leaves it moves along its edge.
    std::function<void(UIHostTouchPhase phase, CGPoint point, NSTimeInterval timestamp)> touch;
    // Text the input method committed (UTF-8).
    std::function<void(const std::string& text)> text;
    std::function<void(UIHostKey key)> key;
    // Ctrl+V, once the desktop's clipboard has been read: its text (UTF-8),
    // nullopt when it holds none.
    std::function<void(const std::optional<std::string>& clipboard)> paste;
    std::function<void()> minimised;
    std::function<void()> restored;
    // The user asked to close the window; it stays open until it is destroyed.
    std::function<void()> closed;
};

class UIHostWindow {
public:
    // Opens a window for a screen of `screenSize` points, after initialising
    // GTK and installing its pump on the main run loop when that has not been
    // done (UIHostEventPump::installOnMainRunLoop). nil, with an error, without
    // a display or for an empty screen size. Main thread only (elsewhere it
    // raises NSInternalInconsistencyException), as is everything below.
    [[nodiscard]] static std::unique_ptr<UIHostWindow> open(UIHostWindowCallbacks callbacks, CGSize screenSize,
                                                            std::shared_ptr<NSError>* error);
    // Closes the window. A callback may destroy the window it came from.
    ~UIHostWindow();
    UIHostWindow(const UIHostWindow&) = delete;
    UIHostWindow& operator=(const UIHostWindow&) = delete;

    CGSize screenSize() const;
    // The composed screen changed: queues a redraw, which asks for the frame.
    void frameChanged();
    // Puts text (UTF-8) on the desktop's clipboard, for other programs to paste.
    void setClipboardText(const std::string& text);

    // The widgets, the input method and the touch in progress (UIHostWindow.cpp).
    struct Core;

private:
    friend struct UIHostWindowAccess;  // the window's widgets, for its tests (src/UIHostWindowAccess.h)
    explicit UIHostWindow(std::unique_ptr<Core> core);

    std::unique_ptr<Core> core_;
};
