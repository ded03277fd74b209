// What a location manager tells the object that follows it.
#pragma once

#include <memory>

class CLLocation;
class CLLocationManager;
class NSArray;
class NSError;

// The delegate. locationManagerDidUpdateLocations answers false when it is not
// implemented (the default); the manager then calls
// locationManagerDidUpdateToLocation. The other methods do nothing by default.
class CLLocationManagerDelegate {
public:
    virtual ~CLLocationManagerDelegate() = default;

    // `locations` holds CLLocation objects, the most recent last.
    virtual bool locationManagerDidUpdateLocations(const std::shared_ptr<CLLocationManager>& manager,
                                                   const std::shared_ptr<NSArray>& locations);
    // `oldLocation` is the previous fix of this manager, nil before the first.
    virtual void locationManagerDidUpdateToLocation(const std::shared_ptr<CLLocationManager>& manager,
                                                    const std::shared_ptr<CLLocation>& newLocation,
                                                    const std::shared_ptr<CLLocation>& oldLocation);
    // `error` is in kCLErrorDomain.
    virtual void locationManagerDidFailWithError(const std::shared_ptr<CLLocationManager>& manager,
                                                 const std::shared_ptr<NSError>& error);
};
