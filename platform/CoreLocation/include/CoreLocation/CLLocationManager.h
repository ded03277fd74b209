// The location manager: position updates for a delegate.
//
// Linux has no position fix, so every manager of the process reads one
// position source:
// - WAYMINDER_LOCATION="59.9139,10.7522" (latitude, longitude in degrees),
//   read at each startUpdatingLocation, gives a fixed position stamped with
//   the time of its delivery; a value that is not two finite coordinates in
//   range is reported on standard error and ignored;
// - tests queue locations with time stamps of their choosing, or failures
//   (CLLocationSourceQueue... below); they go to every manager that is
//   updating, or wait for the first one that starts;
// - with neither, startUpdatingLocation reports kCLErrorLocationUnknown once.
//
// Fixes and failures reach the delegate only while the manager is updating,
// on the run loop of the thread that made the manager, never from inside
// startUpdatingLocation.
#pragma once

#include <memory>

#include "CoreLocation/CLLocation.h"
#include "CoreLocation/CLLocationManagerDelegate.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class CLLocationManager;
class NSError;

using CLLocationAccuracy = double;  // metres
inline constexpr CLLocationAccuracy kCLLocationAccuracyBest = -1;
inline constexpr CLLocationAccuracy kCLLocationAccuracyNearestTenMeters = 10;

enum class CLAuthorizationStatus {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    AuthorizedAlways = 3,
    AuthorizedWhenInUse = 4,
};

inline constexpr NSStringConstant kCLErrorDomain{"kCLErrorDomain"};
enum CLError : long {
    kCLErrorLocationUnknown = 0,
    kCLErrorDenied = 1,
};

class CLLocationManager : public NSObject {
    struct Private {};

public:
    // A manager that delivers on the current thread's run loop.
    static std::shared_ptr<CLLocationManager> make();
    explicit CLLocationManager(Private);
    ~CLLocationManager() override;

    // Held weakly.
    std::shared_ptr<CLLocationManagerDelegate> delegate() const;
    void setDelegate(const std::shared_ptr<CLLocationManagerDelegate>& delegate);

    CLLocationAccuracy desiredAccuracy() const;
    void setDesiredAccuracy(CLLocationAccuracy accuracy);

    // The text that says why the app wants the position.
    std::shared_ptr<NSString> purpose() const;
    void setPurpose(const std::shared_ptr<NSString>& purpose);

    // Always granted here: afterwards authorizationStatus() reads AuthorizedWhenInUse.
    void requestWhenInUseAuthorization();
    static CLAuthorizationStatus authorizationStatus();

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const;

    // The last fix delivered to this manager; nil before the first.
    std::shared_ptr<CLLocation> location() const;

    std::string className() const override { return "CLLocationManager"; }

private:
    friend struct CLLocationSource;
    struct Core;
    std::unique_ptr<Core> core_;

    void deliverLocation(const std::shared_ptr<CLLocation>& location);
    void deliverFailure(const std::shared_ptr<NSError>& error);
};

// The test hooks of the position source. A location with a coordinate that is
// not finite or out of range is refused (false) and nothing is queued.
[[nodiscard]] bool CLLocationSourceQueueLocation(const std::shared_ptr<CLLocation>& location);
void CLLocationSourceQueueFailure(const std::shared_ptr<NSError>& error);
// Forgets queued locations and failures and the granted authorisation.
void CLLocationSourceResetForTesting();

// "latitude,longitude" as WAYMINDER_LOCATION gives it; false for anything but
// two finite numbers within range.
[[nodiscard]] bool CLLocationCoordinateFromText(const std::string& text, CLLocationCoordinate2D* coordinate);
