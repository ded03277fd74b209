// Fingers for the event tests: each call makes a UIEvent with the fingers'
// touches at the manual clock's time and hands it to a window (or to the
// application), as the device would. Points are in the window's space.
#pragma once

#include <memory>
#include <vector>

#include "Foundation/NSRunLoopClock.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIEvent.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

class TouchSender {
public:
    // Sends to window->sendEvent, or with no window to the application's
    // sendEvent (touch locations are then the screen's).
    TouchSender(NSManualClock& clock, std::shared_ptr<UIWindow> window) : clock_(clock), window_(std::move(window)) {}

    // A new finger comes down at point (and is the one the one-finger calls use).
    std::shared_ptr<UITouch> down(CGPoint point, unsigned tapCount = 1) {
        auto touch = std::make_shared<UITouch>();
        touch->setPhase(UITouchPhase::Began);
        touch->setTapCount(tapCount);
        if (window_) touch->setWindow(window_);
        touch->resetLocationInWindow(point);
        fingers_.push_back(touch);
        send({touch});
        return touch;
    }
    void move(CGPoint point) { move(fingers_.back(), point); }
    void move(const std::shared_ptr<UITouch>& touch, CGPoint point) {
        touch->setPhase(UITouchPhase::Moved);
        touch->setLocationInWindow(point);
        send({touch});
    }
    void up() { up(fingers_.back()); }
    void up(const std::shared_ptr<UITouch>& touch) {
        touch->setPhase(UITouchPhase::Ended);
        send({touch});
    }
    void cancel() {
        fingers_.back()->setPhase(UITouchPhase::Cancelled);
        send({fingers_.back()});
    }

    // Down at point and up again at once.
    void tap(CGPoint point, unsigned tapCount = 1) {
        down(point, tapCount);
        up();
    }
    // Down at from, then `steps` moves of equal length and time to to, then up
    // at to with the last move: the finger's speed is the distance over seconds.
    void drag(CGPoint from, CGPoint to, NSTimeInterval seconds, int steps) {
        down(from);
        for (int step = 1; step <= steps; ++step) {
            clock_.advance(seconds / steps);
            const double part = static_cast<double>(step) / steps;
            move(CGPointMake(from.x + (to.x - from.x) * part, from.y + (to.y - from.y) * part));
        }
        up();
    }

private:
    void send(const UITouchSet& touches) {
        const NSTimeInterval now = NSRunLoopClock::now();
        auto event = std::make_shared<UIEvent>();
        event->setTimestamp(now);
        for (const auto& touch : touches) touch->setTimestamp(now);
        event->setTouches(touches);
        if (window_) {
            window_->sendEvent(event);
        } else {
            UIApplication::sharedApplication()->sendEvent(event);
        }
    }

    NSManualClock& clock_;
    std::shared_ptr<UIWindow> window_;
    std::vector<std::shared_ptr<UITouch>> fingers_;
};
