/*
 * Turns broadcasts into the work that keeps bookings, messages and network status current. make()
 * registers the observers, and from then on events drive the object: a configuration refresh leads
 * to startTimers, entering the background to invalidateTimer, and a reachability change to a new
 * networkConnection_ followed by a broadcast. The bookings timer runs fetchBookings, whose
 * callback goes on to the flight check, the message fetch and the local notifications. Timers and
 * observers reach the manager through weak pointers, so they do not keep it alive.
 */
#include "Managers/ORBSettingsManager.h"

#include <mutex>

#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ManagedObjects/FlightMO.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURL.h"
#include "Keychain/ORBUniqueUserIdentifier.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBTravelManager.h"
#include "Reachability/Reachability.h"
#include "ServiceAddress/ServiceAddress.h"
#include "Services/ORBTitleViewHooks.h"
#include "UIKit/UIApplication.h"

namespace {

// All three are in seconds. The 300 applies when there is no store or no stored configuration.
constexpr NSTimeInterval kUpcomingFlightCheckInterval = 60.0;
constexpr NSTimeInterval kFirstUpcomingFlightCheckDelay = 5.0;
constexpr NSTimeInterval kDefaultRefreshBookingsInterval = 300.0;

// A timer on the main run loop's default mode that calls `action` on the
// manager while it lives.
std::shared_ptr<NSTimer> scheduleOnMainRunLoop(const std::weak_ptr<ORBSettingsManager>& manager,
                                               NSTimeInterval interval, bool repeats,
                                               void (ORBSettingsManager::*action)()) {
    // The manager owns its timers, so a strong pointer in the block would form a cycle and the
    // destructor would never run. Locking keeps the manager alive until the action returns.
    auto timer = NSTimer::timerWithTimeInterval(interval, repeats, [manager, action](const std::shared_ptr<NSTimer>&) {
        if (auto self = manager.lock()) ((*self).*action)();
    });
    // The timer fires on the main thread whichever thread schedules it. In the default mode it
    // waits while the main run loop runs in another mode, as it does during scrolling.
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    return timer;
}

}  // namespace

std::shared_ptr<ORBSettingsManager> ORBSettingsManager::sharedORBSettingsManager() {
    static std::once_flag once;
    static std::shared_ptr<ORBSettingsManager> shared;
    // Nothing that make() runs may ask for the shared instance: entering call_once again on the
    // same flag from inside it would not return.
    std::call_once(once, [] { shared = make(); });
    return shared;
}

// A factory does the set-up because the observers and timers need a weak pointer, and no
// shared_ptr owns the object yet while its constructor runs.
std::shared_ptr<ORBSettingsManager> ORBSettingsManager::make() {
    auto manager = std::make_shared<ORBSettingsManager>(Private{});
    std::weak_ptr<ORBSettingsManager> weak = manager;
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(
        manager,
        [weak](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weak.lock()) self->reachabilityChanged(notification);
        },
        kReachabilityChangedNotification, nullptr);
    center->addObserver(
        manager,
        [weak](const std::shared_ptr<NSNotification>&) {
            if (auto self = weak.lock()) self->startTimers();
        },
        ORBConfigurationUpdatedNotification, nullptr);
    center->addObserver(
        manager,
        [weak](const std::shared_ptr<NSNotification>&) {
            if (auto self = weak.lock()) self->invalidateTimer();
        },
        UIApplicationDidEnterBackgroundNotification, nullptr);
    // The host the app talks to: the apps API's.
    auto host = serviceBaseURL(WayminderService::API)->host();
    manager->reachability_ = Reachability::reachabilityWithHostname(host ? host->text() : std::string());
    if (manager->reachability_) {
        (void)manager->reachability_->startNotifier();  // without callbacks the status read below still holds
        // Observers are in place before the notifier starts, so an early change is not missed.
        // This read sets the first status without a broadcast; until then networkConnection_ is 0,
        // which counts as not reachable.
        manager->networkConnection_ = manager->reachability_->currentReachabilityStatus();
    }
    // Kept in a member of its own so that the destructor can stop it. invalidateTimer leaves it
    // alone, so entering the background within the first 5 s does not cancel it.
    manager->firstUpcomingFlightCheck_ =
        scheduleOnMainRunLoop(weak, kFirstUpcomingFlightCheckDelay, false, &ORBSettingsManager::checkForUpcomingFlight);
    return manager;
}

ORBSettingsManager::ORBSettingsManager(Private) {}

ORBSettingsManager::~ORBSettingsManager() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (firstUpcomingFlightCheck_) firstUpcomingFlightCheck_->invalidate();
    invalidateTimer();
}

// While both timers are valid, another configuration refresh changes nothing here. If the stored
// interval goes from 300 to 600, the running timer stays at 300 until invalidateTimer has run and
// startTimers is called again.
void ORBSettingsManager::startTimers() {
    if (checkForUpcomingFlightTimer_ && checkForUpcomingFlightTimer_->isValid() && fetchBookingsTimer_ &&
        fetchBookingsTimer_->isValid())
        return;
    // A timer still running beside one that stopped is stopped first: the new
    // pair replaces both, and no timer is left running unreferenced.
    invalidateTimer();
    auto weak = std::weak_ptr<ORBSettingsManager>(std::static_pointer_cast<ORBSettingsManager>(self()));
    checkForUpcomingFlightTimer_ =
        scheduleOnMainRunLoop(weak, kUpcomingFlightCheckInterval, true, &ORBSettingsManager::checkForUpcomingFlight);
    // A repeating timer first fires after one full interval, so starting it does not fetch
    // bookings at once.
    fetchBookingsTimer_ =
        scheduleOnMainRunLoop(weak, calculateRefreshBookingsInterval(), true, &ORBSettingsManager::fetchBookings);
}

// The run loop holds a scheduled timer too, so dropping the pointer alone would leave it firing. A
// second call finds null pointers and does nothing.
void ORBSettingsManager::invalidateTimer() {
    if (checkForUpcomingFlightTimer_) checkForUpcomingFlightTimer_->invalidate();
    checkForUpcomingFlightTimer_ = nullptr;
    if (fetchBookingsTimer_) fetchBookingsTimer_->invalidate();
    fetchBookingsTimer_ = nullptr;
}

NSTimeInterval ORBSettingsManager::calculateRefreshBookingsInterval() const {
    auto context = CDK_defaultContext();
    auto configuration = context ? ConfigurationMO::findFirstInContext(context) : nullptr;
    return configuration ? configuration->updateIntervalInt() : kDefaultRefreshBookingsInterval;
}

// The callback holds the manager strongly, so it stays alive until the refresh has answered. The
// refresh's own success flag is ignored.
void ORBSettingsManager::fetchBookings() {
    ORBTravelManager::fetchAllBookingsWithCallBack(
        [self = std::static_pointer_cast<ORBSettingsManager>(self())](bool, const std::shared_ptr<ORBBaseObject>&) {
            self->checkForUpcomingFlight();
            ORBNotificationManager::fetchMessagesWithCallBack(
                [](bool success, const std::shared_ptr<ORBBaseObject>& result) {
                    auto center = NSNotificationCenter::defaultCenter();
                    center->postNotificationName(ORBNotificationUpdatedNotification, result);
                    // Here success is that of the message fetch, not of the bookings refresh:
                    // failed bookings followed by fetched messages still post this.
                    if (success) center->postNotificationName(ORBNotificationBookingsUpdated, result);
                });
            // Runs once the message fetch has been called, whatever that fetch's result.
            ORBLocalNotificationManager::scheduleLocalNotifications();
        });
}

void ORBSettingsManager::checkForUpcomingFlight() {
    // Without a store (before the app has set it up) there is no flight to find.
    auto flight = CDK_defaultContext() ? FlightMO::findClosestCountdownFlight() : nullptr;
    // A null flight is announced as well, not skipped. The first check, the 60 s timer and each
    // bookings callback all come through here.
    ORBTitleViewHooks::announceFlightWithCountDown(flight);
}

void ORBSettingsManager::getConfiguration() {
    (void)ORBConfigManager::getConfigurationWithCallBack([](bool, const std::shared_ptr<ORBBaseObject>& result) {
        // Managers set up by make() observe this name and run startTimers, so a failed refresh
        // starts the timers too.
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBConfigurationUpdatedNotification, result);
    });
}

bool ORBSettingsManager::isConnected() const {
    // Loaded once so that both comparisons see the same value. With two loads, a switch from 2 to
    // 1 between them could fail both tests and report offline although the network was there
    // throughout.
    int32_t status = networkConnection_.load();
    return status == ReachableViaWWAN || status == ReachableViaWiFi;
}

bool ORBSettingsManager::hasWiFiConnection() const { return networkConnection_.load() == ReachableViaWiFi; }

// Asks the monitor directly instead of reading the stored networkConnection_, so it can differ
// from isConnected() until the change notice is handled. Without a monitor the answer is false.
bool ORBSettingsManager::isReachable() {
    auto reachability = sharedORBSettingsManager()->reachability_;
    return reachability && reachability->currentReachabilityStatus() != NotReachable;
}

void ORBSettingsManager::reachabilityChanged(const std::shared_ptr<NSNotification>& notification) {
    auto reachability = as<Reachability>(notification ? notification->object() : nullptr);
    if (!reachability) return;
    // The status must be stored before the broadcast: ORBLogManager answers it by reading
    // networkStatus(), and with the old 0 still there it would not send its queue. A notice
    // without a Reachability object changes and posts nothing.
    networkConnection_ = reachability->currentReachabilityStatus();
    NSNotificationCenter::defaultCenter()->postNotificationName(ORBNetworkConnectionNotification, nullptr);
}

std::shared_ptr<NSString> ORBSettingsManager::appVersion() const {
    return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleShortVersionString"));
}

std::shared_ptr<NSString> ORBSettingsManager::bundleVersion() const {
    return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("CFBundleVersion"));
}

std::shared_ptr<NSString> ORBSettingsManager::appVersionText() const {
    // Version 2.3 with bundle version 45 gives "2.3 (45)".
    return NSString::stringWithFormat("%@ (%@)", appVersion(), bundleVersion());
}

std::shared_ptr<NSString> ORBSettingsManager::commitHash() const {
    auto hash = as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey("GCGitCommitHash"));
    // Each call also writes the hash to the log, with this function's name and source line.
    NSLogFormat("hash: %@ %s[#%d] ", hash, __func__, __LINE__);
    return hash;
}

std::shared_ptr<NSString> ORBSettingsManager::getUniqueUserIdentifier() {
    return ORBUniqueUserIdentifier::identifier();
}
