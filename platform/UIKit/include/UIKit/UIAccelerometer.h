// The accelerometer: the device's acceleration in g along its axes (x to the
// right, y up, z out of the screen), delivered to a delegate at a set interval
// on the main run loop. The emulated phone is held upright and still, so it
// reads (0, -1, 0) unless a test sets another reading. Main thread only.
#pragma once

#include <memory>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIAccelerometerDelegate.h"

using UIAccelerationValue = double;

// One reading.
class UIAcceleration : public NSObject {
public:
    UIAcceleration(UIAccelerationValue x, UIAccelerationValue y, UIAccelerationValue z, NSTimeInterval timestamp)
        : x_(x), y_(y), z_(z), timestamp_(timestamp) {}

    UIAccelerationValue x() const { return x_; }
    UIAccelerationValue y() const { return y_; }
    UIAccelerationValue z() const { return z_; }
    // When it was read, in seconds on the run-loop clock.
    NSTimeInterval timestamp() const { return timestamp_; }

    std::string className() const override { return "UIAcceleration"; }

private:
    UIAccelerationValue x_, y_, z_;
    NSTimeInterval timestamp_;
};

class UIAccelerometer;

class UIAccelerometer : public NSObject {
    struct Private {};

public:
    explicit UIAccelerometer(Private);
    ~UIAccelerometer() override;

    // The one accelerometer of the process.
    static std::shared_ptr<UIAccelerometer> sharedAccelerometer();

    // Seconds between two deliveries; 0 until set. Readings arrive while a
    // delegate is set, the first one interval after the delegate or the
    // interval was set. An interval of 0 or less delivers at the fastest rate
    // the device has, 100 times a second.
    NSTimeInterval updateInterval() const;
    void setUpdateInterval(NSTimeInterval interval);

    // Held weakly.
    std::shared_ptr<UIAccelerometerDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<UIAccelerometerDelegate>& delegate);

    // The reading the emulated device delivers from now on.
    void setEmulatedReading(UIAccelerationValue x, UIAccelerationValue y, UIAccelerationValue z);

    std::string className() const override { return "UIAccelerometer"; }

private:
    struct State;
    void restart();
    void deliver();

    std::unique_ptr<State> state_;
};
