// The demo profile's bookings in the app's store, for the benchmarks that
// refresh or walk them: the demo apps API in process, the profile logged in
// through the user manager, and a given number of generated bookings stored by
// one refresh through the travel manager. Everything runs on the main run
// loop of the calling thread, waiting as long as the answers take.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"

namespace bench {

inline constexpr const char* kDemoPassword = "Fjord-Demo-42";

// Runs the current run loop until `done` holds.
inline void runUntil(const bool& done) {
    auto loop = NSRunLoop::currentRunLoop();
    while (!done) loop->runMode(NSDefaultRunLoopMode, NSDate::distantFuture());
}

inline std::size_t storedBookings() { return BookingMO::countOfEntitiesWithContext(CDK_defaultContext()); }

// One refresh of all bookings through the travel manager; true when its one
// callback said YES.
inline bool refreshThroughApp() {
    bool done = false, success = false;
    ORBTravelManager::fetchAllBookingsWithCallBack([&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
        success = ok;
        done = true;
    });
    runUntil(done);
    return success;
}

// The demo profile logged in through the user manager; aborts when it was
// refused, since no figure would mean anything then.
inline void logInDemoProfile() {
    bool done = false, loggedIn = false;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(DemoBackend::kDemoProfile), NSStr(kDemoPassword), nullptr,
                                                      [&](bool ok, const std::shared_ptr<ORBBaseObject>&) {
                                                          loggedIn = ok;
                                                          done = true;
                                                      });
    runUntil(done);
    if (!loggedIn) std::abort();
}

// The backend reset to `count` generated bookings for the profile and those
// stored by one refresh, unless they are stored already (the backend's reset
// also logs the device in again through that refresh). Aborts when the
// refresh failed or stored another number.
inline void storeGeneratedBookings(DemoBackend& backend, std::size_t count) {
    static std::size_t generated = 0;
    if (generated == count && storedBookings() == count) return;
    backend.reset(count);
    generated = count;
    if (!refreshThroughApp() || storedBookings() != count) std::abort();
}

}  // namespace bench
