/*
 * Keeps the last recent device position for the process, held by one shared object. The platform
 * location manager reports to it through two callback forms, and both pass their fix through the
 * same age check before it replaces the stored one. Updates arrive only between start and stop;
 * stopping keeps the last position.
 */
#include "Managers/ORBLocationManager.h"

#include <cmath>
#include <mutex>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"

std::shared_ptr<ORBLocationManager> ORBLocationManager::sharedORBLocationManager() {
    static std::once_flag once;
    static std::shared_ptr<ORBLocationManager> shared;
    std::call_once(once, [] { shared = make(); });
    return shared;
}

// The platform object is wired up here because the delegate must be an already owned shared
// pointer, which a constructor cannot supply.
std::shared_ptr<ORBLocationManager> ORBLocationManager::make() {
    auto manager = std::make_shared<ORBLocationManager>(Private{});
    auto platform = CLLocationManager::make();
    platform->setDelegate(manager);
    platform->setDesiredAccuracy(kCLLocationAccuracyNearestTenMeters);
    platform->setPurpose(NSLocalizedString("LOCATION_PURPOSE", ""));
    manager->locationManager_ = platform;
    return manager;
}

// Non-null from the start: latitude 0, longitude 0 stands until a first fix is accepted.
ORBLocationManager::ORBLocationManager(Private) : currentLocation_(std::make_shared<CLLocation>(0, 0)) {}

void ORBLocationManager::start() {
    locationManager_->requestWhenInUseAuthorization();
    locationManager_->startUpdatingLocation();
}

void ORBLocationManager::stop() { locationManager_->stopUpdatingLocation(); }

bool ORBLocationManager::isFresh(const std::shared_ptr<NSDate>& timestamp, const std::shared_ptr<NSDate>& now) {
    if (!timestamp || !now) return false;
    // Truncation drops the fraction towards zero: a fix 119.9 s old counts as 119 and passes, one
    // 120 s old fails. A timestamp ahead of the clock has the same limit.
    double age = std::trunc(timestamp->timeIntervalSinceDate(*now));
    return std::fabs(age) <= 119;
}

void ORBLocationManager::accept(const std::shared_ptr<CLLocation>& location) {
    if (location && isFresh(location->timestamp(), NSDate::date())) currentLocation_ = location;
}

bool ORBLocationManager::locationManagerDidUpdateLocations(const std::shared_ptr<CLLocationManager>&,
                                                           const std::shared_ptr<NSArray>& locations) {
    // Core Location orders the array oldest first, so the last element is the newest fix.
    if (locations && locations->count() > 0) accept(as<CLLocation>(locations->lastObject()));
    return true;
}

void ORBLocationManager::locationManagerDidUpdateToLocation(const std::shared_ptr<CLLocationManager>&,
                                                            const std::shared_ptr<CLLocation>& newLocation,
                                                            const std::shared_ptr<CLLocation>&) {
    accept(newLocation);
}

// An error leaves the stored position unchanged.
void ORBLocationManager::locationManagerDidFailWithError(const std::shared_ptr<CLLocationManager>&,
                                                         const std::shared_ptr<NSError>&) {}
