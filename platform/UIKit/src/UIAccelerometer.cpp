/*
 * Stands in for the device's accelerometer: a repeating timer on the main run loop hands the
 * delegate the reading last set by setEmulatedReading. Changing the interval or the delegate
 * replaces the timer, while a new reading just waits for the next tick. The public functions check
 * that they run on the main thread.
 */
#include "UIKit/UIAccelerometer.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSTimer.h"
#include "UIKitMainThread.h"

namespace {

// The fastest the device reads.
constexpr NSTimeInterval kShortestUpdateInterval = 0.01;

}  // namespace

void UIAccelerometerDelegate::accelerometerDidAccelerate(const std::shared_ptr<UIAccelerometer>&,
                                                         const std::shared_ptr<UIAcceleration>&) {}

struct UIAccelerometer::State {
    NSTimeInterval updateInterval = 0;
    std::weak_ptr<UIAccelerometerDelegate> delegate;
    // Records that a delegate was set, even after the weak pointer has expired. restart goes by
    // this flag, and deliver clears it when it finds the delegate gone.
    bool hasDelegate = false;
    UIAccelerationValue x = 0, y = -1, z = 0;
    std::shared_ptr<NSTimer> timer;
};

UIAccelerometer::UIAccelerometer(Private) : state_(std::make_unique<State>()) {}

UIAccelerometer::~UIAccelerometer() {
    // The run loop holds the timer too, so releasing it here without invalidating it would leave
    // it firing.
    if (state_->timer) state_->timer->invalidate();
}

std::shared_ptr<UIAccelerometer> UIAccelerometer::sharedAccelerometer() {
    UIKitCheckMainThread("UIAccelerometer sharedAccelerometer");
    static const auto accelerometer = std::make_shared<UIAccelerometer>(Private{});
    return accelerometer;
}

NSTimeInterval UIAccelerometer::updateInterval() const {
    UIKitCheckMainThread("UIAccelerometer updateInterval");
    return state_->updateInterval;
}

void UIAccelerometer::setUpdateInterval(NSTimeInterval interval) {
    UIKitCheckMainThread("UIAccelerometer setUpdateInterval");
    state_->updateInterval = interval;
    restart();
}

std::shared_ptr<UIAccelerometerDelegate> UIAccelerometer::delegate() const {
    UIKitCheckMainThread("UIAccelerometer delegate");
    return state_->delegate.lock();
}

void UIAccelerometer::setDelegate(const std::shared_ptr<UIAccelerometerDelegate>& delegate) {
    UIKitCheckMainThread("UIAccelerometer setDelegate");
    state_->delegate = delegate;
    state_->hasDelegate = delegate != nullptr;
    restart();
}

void UIAccelerometer::setEmulatedReading(UIAccelerationValue x, UIAccelerationValue y, UIAccelerationValue z) {
    UIKitCheckMainThread("UIAccelerometer setEmulatedReading");
    state_->x = x;
    state_->y = y;
    state_->z = z;
}

void UIAccelerometer::restart() {
    // The old timer must go first, or both would deliver readings.
    if (state_->timer) {
        state_->timer->invalidate();
        state_->timer = nullptr;
    }
    if (!state_->hasDelegate) return;
    // The initial interval of 0 runs the timer every 0.01 seconds, while 0.1 is used as it is.
    // updateInterval() still returns the value that was set.
    const auto interval =
        state_->updateInterval > kShortestUpdateInterval ? state_->updateInterval : kShortestUpdateInterval;
    // The accelerometer owns the timer, so a strong capture in the timer's block would keep both
    // alive in a cycle.
    const std::weak_ptr<UIAccelerometer> weakSelf = std::static_pointer_cast<UIAccelerometer>(self());
    state_->timer = NSTimer::timerWithTimeInterval(interval, true, [weakSelf](const std::shared_ptr<NSTimer>&) {
        if (auto accelerometer = weakSelf.lock()) accelerometer->deliver();
    });
    NSRunLoop::mainRunLoop()->addTimer(state_->timer, NSRunLoopCommonModes);
}

void UIAccelerometer::deliver() {
    // The strong pointer keeps the delegate alive through the callback, even if its last owner
    // releases it there.
    const auto delegate = state_->delegate.lock();
    if (!delegate) {
        // The delegate went away without being cleared: stop until another is set.
        state_->hasDelegate = false;
        restart();
        return;
    }
    delegate->accelerometerDidAccelerate(
        std::static_pointer_cast<UIAccelerometer>(self()),
        std::make_shared<UIAcceleration>(state_->x, state_->y, state_->z, NSRunLoopClock::now()));
}
