/*
 * Brings positions and failures from one process-wide source to the delegates of the managers that
 * are updating. Starting a manager registers it with the source, then takes queued items first,
 * the environment's fixed position next, and an unknown-location failure last. Whatever the
 * origin, the item travels as a block on the manager's own run loop, which checks again that the
 * manager lives and is updating before it calls the delegate. The source's mutex guards the list
 * of managers, the queue and the authorisation status; a manager's own state is not under it.
 */
#include "CoreLocation/CLLocationManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <variant>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"

bool CLLocationManagerDelegate::locationManagerDidUpdateLocations(const std::shared_ptr<CLLocationManager>&,
                                                                  const std::shared_ptr<NSArray>&) {
    return false;
}

void CLLocationManagerDelegate::locationManagerDidUpdateToLocation(const std::shared_ptr<CLLocationManager>&,
                                                                   const std::shared_ptr<CLLocation>&,
                                                                   const std::shared_ptr<CLLocation>&) {}

void CLLocationManagerDelegate::locationManagerDidFailWithError(const std::shared_ptr<CLLocationManager>&,
                                                                const std::shared_ptr<NSError>&) {}

// Splits at the first comma and writes the result just when both halves pass, so a failed call
// leaves the caller's coordinate as it was. A null coordinate makes this a mere check.
bool CLLocationCoordinateFromText(const std::string& text, CLLocationCoordinate2D* coordinate) {
    auto comma = text.find(',');
    if (comma == std::string::npos) return false;
    auto number = [](const std::string& part, double* value) {
        const char* start = part.c_str();
        while (*start == ' ') ++start;
        // Without this, strtod would read an empty half as 0 and "59.9," would pass as longitude
        // 0.
        if (*start == '\0') return false;
        char* end = nullptr;
        *value = std::strtod(start, &end);
        while (*end == ' ') ++end;
        // The whole half must be used up, so "59.9N" fails; "nan" and "1e999" are numbers to
        // strtod but not finite.
        return *end == '\0' && std::isfinite(*value);
    };
    CLLocationCoordinate2D read;
    if (!number(text.substr(0, comma), &read.latitude) || !number(text.substr(comma + 1), &read.longitude))
        return false;
    if (!CLLocationCoordinate2DIsValid(read)) return false;
    if (coordinate) *coordinate = read;
    return true;
}

struct CLLocationManager::Core {
    std::shared_ptr<NSRunLoop> runLoop;
    // Read and written on the manager's own thread.
    std::weak_ptr<CLLocationManagerDelegate> delegate;
    CLLocationAccuracy desiredAccuracy = kCLLocationAccuracyBest;
    std::shared_ptr<NSString> purpose;
    std::shared_ptr<CLLocation> location;
    // Read again by each posted block, so clearing it also silences deliveries that are already on
    // their way.
    bool updating = false;
};

// The process-wide position source: the updating managers and what tests queued.
struct CLLocationSource {
    using Item = std::variant<std::shared_ptr<CLLocation>, std::shared_ptr<NSError>>;

    std::mutex mutex;
    // Weak, so that being registered does not keep a manager alive; entries of managers that are
    // gone are skipped by flush and swept out by stopUpdatingLocation.
    std::vector<std::weak_ptr<CLLocationManager>> updating;
    std::deque<Item> queued;
    CLAuthorizationStatus status = CLAuthorizationStatus::NotDetermined;

    static CLLocationSource& shared() {
        static CLLocationSource source;
        return source;
    }

    // Hands every queued item to every updating manager, through its run loop.
    // Called with the mutex held.
    void flush() {
        std::vector<std::shared_ptr<CLLocationManager>> managers;
        for (auto& weak : updating)
            if (auto manager = weak.lock()) managers.push_back(std::move(manager));
        // With nobody updating, the items stay queued for the next manager that starts.
        if (managers.empty()) return;
        while (!queued.empty()) {
            Item item = std::move(queued.front());
            queued.pop_front();
            // Posting in queue order keeps fixes and failures in the order they were queued for
            // each manager.
            for (const auto& manager : managers) schedule(manager, item);
        }
    }

    // Posts the item instead of calling the delegate here: callers hold the source's mutex, which
    // is not recursive, and a delegate may well call stopUpdatingLocation, which locks it.
    static void schedule(const std::shared_ptr<CLLocationManager>& manager, Item item) {
        std::weak_ptr<CLLocationManager> weak = manager;
        manager->core_->runLoop->performBlock([weak, item = std::move(item)] {
            auto target = weak.lock();
            // The manager may have been destroyed or stopped between the posting and this run.
            if (!target || !target->core_->updating) return;
            if (auto location = std::get_if<std::shared_ptr<CLLocation>>(&item))
                target->deliverLocation(*location);
            else
                target->deliverFailure(std::get<std::shared_ptr<NSError>>(item));
        });
    }
};

// Managers must be owned by a shared_ptr, because starting and delivering call shared_from_this.
std::shared_ptr<CLLocationManager> CLLocationManager::make() { return std::make_shared<CLLocationManager>(Private{}); }

CLLocationManager::CLLocationManager(Private) : core_(std::make_unique<Core>()) {
    // Fixed for the manager's life, so make() has to be called on the thread that should receive
    // the updates.
    core_->runLoop = NSRunLoop::currentRunLoop();
}

// Defined here, where Core is complete, as the unique_ptr needs that to delete it.
CLLocationManager::~CLLocationManager() = default;

std::shared_ptr<CLLocationManagerDelegate> CLLocationManager::delegate() const { return core_->delegate.lock(); }

void CLLocationManager::setDelegate(const std::shared_ptr<CLLocationManagerDelegate>& delegate) {
    core_->delegate = delegate;
}

CLLocationAccuracy CLLocationManager::desiredAccuracy() const { return core_->desiredAccuracy; }

void CLLocationManager::setDesiredAccuracy(CLLocationAccuracy accuracy) { core_->desiredAccuracy = accuracy; }

std::shared_ptr<NSString> CLLocationManager::purpose() const { return core_->purpose; }

void CLLocationManager::setPurpose(const std::shared_ptr<NSString>& purpose) { core_->purpose = purpose; }

void CLLocationManager::requestWhenInUseAuthorization() {
    auto& source = CLLocationSource::shared();
    std::lock_guard<std::mutex> lock(source.mutex);
    source.status = CLAuthorizationStatus::AuthorizedWhenInUse;
}

CLAuthorizationStatus CLLocationManager::authorizationStatus() {
    auto& source = CLLocationSource::shared();
    std::lock_guard<std::mutex> lock(source.mutex);
    return source.status;
}

void CLLocationManager::startUpdatingLocation() {
    // A second start would otherwise list the manager twice and bring it every queued item twice.
    if (core_->updating) return;
    core_->updating = true;
    auto self = std::static_pointer_cast<CLLocationManager>(shared_from_this());
    auto& source = CLLocationSource::shared();
    std::lock_guard<std::mutex> lock(source.mutex);
    // Registered before the flush, which hands items to listed managers and so must find this one.
    source.updating.push_back(self);
    if (!source.queued.empty()) {
        source.flush();
        return;
    }
    const char* fixed = std::getenv("WAYMINDER_LOCATION");
    CLLocationCoordinate2D coordinate;
    if (fixed && CLLocationCoordinateFromText(fixed, &coordinate)) {
        std::weak_ptr<CLLocationManager> weak = self;
        // The position is captured now, but its time stamp is made when the block runs.
        core_->runLoop->performBlock([weak, coordinate] {
            auto target = weak.lock();
            if (target && target->core_->updating)
                target->deliverLocation(std::make_shared<CLLocation>(coordinate, NSDate::date()));
        });
        return;
    }
    if (fixed)
        std::fprintf(stderr, "CoreLocation: WAYMINDER_LOCATION=\"%s\" is not \"latitude,longitude\" in range\n", fixed);
    // Reached when the variable is unset or unreadable; the failure is posted like any other item,
    // and the manager stays registered for locations queued later.
    CLLocationSource::schedule(self, NSError::errorWithDomain(kCLErrorDomain, kCLErrorLocationUnknown, nullptr));
}

void CLLocationManager::stopUpdatingLocation() {
    if (!core_->updating) return;
    core_->updating = false;
    auto& source = CLLocationSource::shared();
    std::lock_guard<std::mutex> lock(source.mutex);
    // Removes this manager and, in the same sweep, entries whose manager no longer exists.
    std::erase_if(source.updating, [this](const std::weak_ptr<CLLocationManager>& weak) {
        auto manager = weak.lock();
        return !manager || manager.get() == this;
    });
}

bool CLLocationManager::isUpdatingLocation() const { return core_->updating; }

std::shared_ptr<CLLocation> CLLocationManager::location() const { return core_->location; }

void CLLocationManager::deliverLocation(const std::shared_ptr<CLLocation>& location) {
    auto previous = core_->location;
    // Stored before the delegate is called, so location() already answers the new fix inside the
    // callback, and stored even when there is no delegate. The previous one is held for the older
    // callback.
    core_->location = location;
    auto delegate = core_->delegate.lock();
    if (!delegate) return;
    auto self = std::static_pointer_cast<CLLocationManager>(shared_from_this());
    // The array holds this one fix; a false answer means the delegate does not implement the newer
    // callback, so the older one is called.
    if (!delegate->locationManagerDidUpdateLocations(self, NSArray::arrayWithObjects({location})))
        delegate->locationManagerDidUpdateToLocation(self, location, previous);
}

void CLLocationManager::deliverFailure(const std::shared_ptr<NSError>& error) {
    if (auto delegate = core_->delegate.lock())
        delegate->locationManagerDidFailWithError(std::static_pointer_cast<CLLocationManager>(shared_from_this()),
                                                  error);
}

bool CLLocationSourceQueueLocation(const std::shared_ptr<CLLocation>& location) {
    if (!location) return false;
    auto coordinate = location->coordinate();
    if (!std::isfinite(coordinate.latitude) || !std::isfinite(coordinate.longitude) ||
        !CLLocationCoordinate2DIsValid(coordinate))
        return false;
    auto& source = CLLocationSource::shared();
    std::lock_guard<std::mutex> lock(source.mutex);
    source.queued.emplace_back(location);
    // True means accepted: the location is now posted to the updating managers or waiting in the
    // queue, not yet delivered.
    source.flush();
    return true;
}

void CLLocationSourceQueueFailure(const std::shared_ptr<NSError>& error) {
    auto& source = CLLocationSource::shared();
    std::lock_guard<std::mutex> lock(source.mutex);
    // Shares the queue with locations, so a failure queued between two fixes arrives between them.
    source.queued.emplace_back(error);
    source.flush();
}

void CLLocationSourceResetForTesting() {
    auto& source = CLLocationSource::shared();
    std::lock_guard<std::mutex> lock(source.mutex);
    // Managers that are updating stay registered, and blocks already posted to a run loop still
    // run.
    source.queued.clear();
    source.status = CLAuthorizationStatus::NotDetermined;
}
