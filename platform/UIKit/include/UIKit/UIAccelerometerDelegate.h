// What the accelerometer tells the object that follows it.
#pragma once

#include <memory>

class UIAcceleration;
class UIAccelerometer;

class UIAccelerometerDelegate {
public:
    virtual ~UIAccelerometerDelegate() = default;
    virtual void accelerometerDidAccelerate(const std::shared_ptr<UIAccelerometer>& accelerometer,
                                            const std::shared_ptr<UIAcceleration>& acceleration);
};
