// The process-wide keeper of the app's background rhythm and of facts about
// the device: whether and how the network can be reached (broadcast as
// "networkConnection" at each change), the app's version texts, and the app's
// unique user identifier, which the services send to the apps API as
// "deviceid".
//
// The rhythm: 5 s after the manager is made it looks for the flight to count
// down to. When a configuration refresh has been announced
// ("ORBConfigurationUpdated") it starts two repeating timers on the main run
// loop, unless both already run: the upcoming-flight check every 60 s and the
// bookings refresh every interval of the stored configuration. Entering the
// background stops and releases them; the next configuration refresh (asked
// for on each return to the foreground) starts them again, with the interval
// read anew.
//
// Main thread only, apart from the reachability answers (networkConnection is
// atomic): the observers, timers and callbacks all run there.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "Foundation/NSDate.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSNotification;
class NSTimer;
class Reachability;

// Posted on the main thread, without object, after networkConnection changed.
inline constexpr NSStringConstant ORBNetworkConnectionNotification{"networkConnection"};
// Posted on the main thread after each configuration refresh, successful or
// not; its object is the refresh's result object (ORBJsonObject), whose
// result is the stored configuration when it has one.
inline constexpr NSStringConstant ORBConfigurationUpdatedNotification{"ORBConfigurationUpdated"};
// Posted on the main thread, with the message fetch's result object, when the
// message fetch of a bookings refresh succeeded.
inline constexpr NSStringConstant ORBNotificationBookingsUpdated{"NotificationBookingsUpdated"};

class ORBSettingsManager : public NSObject {
    struct Private {};

public:
    // The shared instance, made once per process on first use (on the main
    // thread in the app).
    static std::shared_ptr<ORBSettingsManager> sharedORBSettingsManager();
    // A manager of its own: observes kReachabilityChangedNotification,
    // ORBConfigurationUpdatedNotification (startTimers) and the application's
    // did-enter-background broadcast (invalidateTimer), watches the apps
    // API's host and reads its status at once, and schedules
    // checkForUpcomingFlight 5 s later on the main run loop. The timers and
    // the first check hold the manager weakly; it stops them when it goes.
    static std::shared_ptr<ORBSettingsManager> make();
    explicit ORBSettingsManager(Private);
    ~ORBSettingsManager() override;

    // The last status: 0 not reachable, 1 over the mobile network, 2 over WiFi.
    int32_t networkConnection() const { return networkConnection_.load(); }
    // The instance form of hasInternetConnection(): status 1 or 2.
    bool isConnected() const;
    // Status 2.
    bool hasWiFiConnection() const;
    std::shared_ptr<Reachability> reachability() const { return reachability_; }

    // The shared instance's answers, as the app asks them.
    static bool hasInternetConnection() { return sharedORBSettingsManager()->isConnected(); }
    static int32_t networkStatus() { return sharedORBSettingsManager()->networkConnection(); }
    // Whether the shared instance's monitor reports the host reachable at this moment.
    static bool isReachable();

    // The observer of kReachabilityChangedNotification: the status of the
    // notice's Reachability, then the "networkConnection" broadcast.
    void reachabilityChanged(const std::shared_ptr<NSNotification>& notification);

    // Unless both timers run: the upcoming-flight timer (60 s) and the
    // bookings timer (calculateRefreshBookingsInterval()), both repeating, on
    // the main run loop.
    void startTimers();
    // Stops both timers and lets them go, so that startTimers makes new ones.
    void invalidateTimer();
    // The bookings refresh interval in seconds: the stored configuration's
    // updateinterval when it is 1 or more, otherwise (none stored, 0, no
    // number) 300.
    NSTimeInterval calculateRefreshBookingsInterval() const;
    // Refreshes all bookings; after every callback of the refresh, whatever
    // its outcome: checkForUpcomingFlight, the message fetch (whose callback
    // posts "ORBNotificationUpdated", and ORBNotificationBookingsUpdated on
    // success, both with its result object), then the clean-up of the local
    // notifications.
    void fetchBookings();
    // Gives the flight to count down to (nil when none departs within a day)
    // to the title (ORBTitleViewHooks, which posts ORBUpdateTitleView with it).
    void checkForUpcomingFlight();
    // Refetches the remote configuration; its callback posts
    // ORBConfigurationUpdatedNotification with the result object, whatever
    // the outcome.
    static void getConfiguration();

    // The running timers, nil when stopped.
    std::shared_ptr<NSTimer> checkForUpcomingFlightTimer() const { return checkForUpcomingFlightTimer_; }
    std::shared_ptr<NSTimer> fetchBookingsTimer() const { return fetchBookingsTimer_; }

    // The main bundle's "CFBundleShortVersionString" and "CFBundleVersion".
    std::shared_ptr<NSString> appVersion() const;
    std::shared_ptr<NSString> bundleVersion() const;
    // "<appVersion> (<bundleVersion>)".
    std::shared_ptr<NSString> appVersionText() const;
    // The main bundle's "GCGitCommitHash": the commit the app was built from
    // (written into Info.plist by the build; "unknown" outside a checkout).
    std::shared_ptr<NSString> commitHash() const;

    // The app's unique user identifier (ORBUniqueUserIdentifier).
    static std::shared_ptr<NSString> getUniqueUserIdentifier();

    std::string className() const override { return "ORBSettingsManager"; }

private:
    std::atomic<int32_t> networkConnection_{0};
    std::shared_ptr<Reachability> reachability_;
    std::shared_ptr<NSTimer> firstUpcomingFlightCheck_;
    std::shared_ptr<NSTimer> checkForUpcomingFlightTimer_;
    std::shared_ptr<NSTimer> fetchBookingsTimer_;
};
