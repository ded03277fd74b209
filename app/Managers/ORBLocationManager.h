// The phone's last known position for the whole app. Every call of the apps
// API carries a position, taken from currentLocation; it starts as a location
// at (0, 0), so callers always get an object. A fix replaces it only when its
// time stamp is less than 120 s from now, in the past or the future.
#pragma once

#include <memory>

#include "CoreLocation/CLLocationManager.h"
#include "Foundation/NSObject.h"

class ORBLocationManager : public NSObject, public CLLocationManagerDelegate {
    struct Private {};

public:
    // The shared instance, created once per process on first use; the
    // position updates reach it on the run loop of the thread that made it
    // (the main thread in the app).
    static std::shared_ptr<ORBLocationManager> sharedORBLocationManager();
    // A manager of its own: the platform manager with this object as its
    // delegate, an accuracy of ten metres and the localised "LOCATION_PURPOSE".
    static std::shared_ptr<ORBLocationManager> make();
    explicit ORBLocationManager(Private);

    // Asks for when-in-use authorisation, then starts position updates.
    void start();
    void stop();

    std::shared_ptr<CLLocation> currentLocation() const { return currentLocation_; }
    void setCurrentLocation(const std::shared_ptr<CLLocation>& location) { currentLocation_ = location; }
    std::shared_ptr<CLLocationManager> locationManager() const { return locationManager_; }
    void setLocationManager(const std::shared_ptr<CLLocationManager>& manager) { locationManager_ = manager; }

    // Whether a fix taken at `timestamp` is recent enough at `now`: the
    // difference in seconds, truncated toward zero, is at most 119 either way.
    static bool isFresh(const std::shared_ptr<NSDate>& timestamp, const std::shared_ptr<NSDate>& now);

    bool locationManagerDidUpdateLocations(const std::shared_ptr<CLLocationManager>& manager,
                                           const std::shared_ptr<NSArray>& locations) override;
    void locationManagerDidUpdateToLocation(const std::shared_ptr<CLLocationManager>& manager,
                                            const std::shared_ptr<CLLocation>& newLocation,
                                            const std::shared_ptr<CLLocation>& oldLocation) override;
    // Failures are ignored: the last accepted position stays.
    void locationManagerDidFailWithError(const std::shared_ptr<CLLocationManager>& manager,
                                         const std::shared_ptr<NSError>& error) override;

    std::string className() const override { return "ORBLocationManager"; }

private:
    void accept(const std::shared_ptr<CLLocation>& location);

    std::shared_ptr<CLLocation> currentLocation_;
    std::shared_ptr<CLLocationManager> locationManager_;
};
