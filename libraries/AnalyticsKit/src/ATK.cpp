/*
 * Gives an app its trackers and the settings that hold for the whole process. One shared instance
 * keeps trackers by name, a weakly held default tracker and a batching dispatcher that is made on
 * demand. Most calls take mutex_, record their selector and then work on these fields;
 * dispatcherLocked expects the lock to be held already. Work that waits for "ATKThread", as in
 * clientId and stopDispatcher, happens after the lock is released, because code on that thread can
 * come back here for the client id. Opt-out reaches the dispatcher through a key-value
 * observation, and reset stops sending before it deletes the store's files.
 */
#include "AnalyticsKit/ATK.h"

#include "AnalyticsKit/ATKDataStore.h"
#include "AnalyticsKit/ATKExceptionHandler.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKStringUtil.h"
#include "AnalyticsKit/ATKTesting.h"
#include "AnalyticsKit/ATKThread.h"
#include "AnalyticsKit/ATKTrackerImpl.h"
#include "AnalyticsKit/ATKURLConnection.h"
#include "AnalyticsKit/ATKUsageTracker.h"
#include "Foundation/NSNumber.h"

// Until setTrackerFactory replaces it, the factory makes ATKTrackerImpl objects and hands them out
// as plain ATKTracker pointers.
ATK::ATK()
    : trackerFactory_([](std::shared_ptr<ATKDispatchSender> dispatcher, std::shared_ptr<NSString> name) {
          return std::static_pointer_cast<ATKTracker>(
              ATKTrackerImpl::trackerWithDispatcher(std::move(dispatcher), std::move(name)));
      }) {}

namespace {

// The shared facade, made at the first use. Never destroyed: "ATKThread" may still log or look
// up the client id while the process runs its exit handlers.
struct SharedFacade {
    std::mutex mutex;
    std::shared_ptr<ATK> instance;
};

SharedFacade& sharedFacade() {
    static auto* slot = new SharedFacade;
    return *slot;
}

}  // namespace

std::shared_ptr<ATK> ATK::sharedInstance() {
    auto& slot = sharedFacade();
    std::lock_guard slotLock(slot.mutex);
    // The slot's lock is held through the whole set-up, so two threads asking at once get the same
    // object and neither sees it half made. The provider asks for the instance when it is called,
    // not here: calling it at this point would try to take the slot's lock a second time.
    if (!slot.instance) {
        auto made = std::make_shared<ATK>();
        ATKTrackerModel::setClientIdProvider([] { return ATK::sharedInstance()->clientId(); });
        std::lock_guard lock(made->mutex_);
        made->dispatcherLocked(true);
        slot.instance = std::move(made);
    }
    return slot.instance;
}

std::shared_ptr<ATKLogger> ATK::sharedLogger() { return ATKSharedLogger(); }

std::shared_ptr<NSThread> ATK::thread() { return ATKWorkerThread(); }

// The caller holds mutex_. A failed creation is not remembered, so each later call tries again;
// atCreation just selects the log text. Callers must cope with nullptr.
std::shared_ptr<ATKBatchingDispatcher> ATK::dispatcherLocked(bool atCreation) {
    if (dispatcher_) {
        return dispatcher_;
    }
    dispatcher_ = ATKBatchingDispatcher::dispatcher();
    if (!dispatcher_) {
        if (atCreation) {
            ATK_LOG_ERROR("Dispatcher initialization failed: %@", "no hit store");
        } else {
            ATK_LOG_ERROR("Cannot initiate dispatcher: %@", "no hit store");
        }
        return nullptr;
    }
    // A dispatcher made after reset takes the current opt-out: a reset must
    // not resume sending for a user who opted out.
    if (optOut_) {
        dispatcher_->setOptOut(true);
    }
    // The observation holds the dispatcher weakly, so a change of opt-out that arrives late cannot
    // prolong the life of a dispatcher that was already replaced. A missing or non-numeric new
    // value counts as false.
    std::weak_ptr<ATKBatchingDispatcher> weak = dispatcher_;
    optOutObservation_ = NSKeyValueObservation::observe(
        self(), "optOut", NSKeyValueObservingOptionNew, [weak](const id&, const std::shared_ptr<NSDictionary>& change) {
            auto value = as<NSNumber>(change->objectForKey(NSKeyValueChangeNewKey));
            if (auto dispatcher = weak.lock()) {
                dispatcher->setOptOut(value && value->boolValue());
            }
        });
    return dispatcher_;
}

std::shared_ptr<ATKBatchingDispatcher> ATK::dispatcher() {
    std::lock_guard lock(mutex_);
    return dispatcherLocked(false);
}

// Reads the field directly instead of calling optOut(), which would take mutex_ and record a usage
// code for a call the app did not make.
id ATK::valueForKey(const std::string& key) {
    if (key == "optOut") {
        return NSNumber::numberWithBool(optOut_);
    }
    return NSObject::valueForKey(key);
}

// The trimmed name is the key. For a name already known, the existing tracker comes back as it is
// and the given tracking id is ignored. The factory may get a null dispatcher when no store could
// be opened, and a null result from it is not stored.
std::shared_ptr<ATKTracker> ATK::trackerWithName(const std::shared_ptr<NSString>& name,
                                                 const std::shared_ptr<NSString>& trackingId) {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("trackerWithName:trackingId:");
    auto trimmed = ATKStringUtil::trim(name);
    if (!trimmed || trimmed->length() == 0) {
        ATK_LOG_ERROR("Nil or empty name supplied. Cannot create tracker.");
        return nullptr;
    }
    auto found = trackers_.find(trimmed->text());
    if (found != trackers_.end()) {
        return found->second;
    }
    auto tracker = trackerFactory_(dispatcherLocked(false), trimmed);
    if (!tracker) {
        return nullptr;
    }
    // A tracker from a custom factory need not be an ATKTrackerImpl; it gets its id through the
    // general set().
    if (auto impl = as<ATKTrackerImpl>(tracker)) {
        impl->gai_set(NSStr("&tid"), trackingId);
    } else {
        tracker->set(NSStr("&tid"), trackingId);
    }
    trackers_[trimmed->text()] = tracker;
    // The map owns the tracker, while the default is a weak reference. The first tracker made
    // while no default is alive takes that place, so after the default was removed the next new
    // one becomes the default.
    if (!defaultTracker_.lock()) {
        defaultTracker_ = tracker;
    }
    return tracker;
}

// The id serves as the name too, so asking twice with the same id yields one tracker. The call is
// recorded as trackerWithName:trackingId:.
std::shared_ptr<ATKTracker> ATK::trackerWithTrackingId(const std::shared_ptr<NSString>& trackingId) {
    return trackerWithName(trackingId, trackingId);
}

void ATK::removeTrackerByName(const std::shared_ptr<NSString>& name) {
    std::lock_guard lock(mutex_);
    // Recorded ahead of the checks, so a call with a null or unknown name still counts as usage.
    ATKUsageTracker::trackAction("removeTrackerByName:");
    if (!name) {
        return;
    }
    auto found = trackers_.find(name->text());
    if (found == trackers_.end()) {
        return;
    }
    // Erasing the map entry is not enough: the app may still hold the tracker, and the weak
    // default would then keep returning it.
    if (defaultTracker_.lock() == found->second) {
        defaultTracker_.reset();
    }
    trackers_.erase(found);
}

std::shared_ptr<ATKTracker> ATK::defaultTracker() {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("defaultTracker");
    return defaultTracker_.lock();
}

// Held weakly and not added to trackers_, so a tracker made elsewhere stays the default as long as
// someone else owns it.
void ATK::setDefaultTracker(const std::shared_ptr<ATKTracker>& tracker) {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("setDefaultTracker:");
    defaultTracker_ = tracker;
}

void ATK::dispatch() {
    std::shared_ptr<ATKBatchingDispatcher> dispatcher;
    {
        // The lock covers just the lookup; the local reference keeps the dispatcher alive if
        // stopDispatcher runs in between.
        std::lock_guard lock(mutex_);
        ATKUsageTracker::trackAction("dispatch");
        dispatcher = dispatcherLocked(false);
    }
    if (dispatcher) {
        dispatcher->dispatch();
    }
}

double ATK::dispatchInterval() {
    std::lock_guard lock(mutex_);
    auto dispatcher = dispatcherLocked(false);
    return dispatcher ? dispatcher->dispatchInterval() : 0;
}

void ATK::setDispatchInterval(double seconds) {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("setDispatchInterval:");
    if (auto dispatcher = dispatcherLocked(false)) {
        dispatcher->setDispatchInterval(seconds);
    }
}

bool ATK::optOut() {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("optOut");
    return optOut_;
}

void ATK::setOptOut(bool optOut) {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("setOptOut:");
    // Notifies the observation made in dispatcherLocked, which passes the value on; with true, the
    // dispatcher also deletes its stored hits.
    setAndNotify("optOut", optOut_, optOut);
}

bool ATK::dryRun() {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("dryRun");
    return dryRun_;
}

void ATK::setDryRun(bool dryRun) {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("setDryRun:");
    dryRun_ = dryRun;
    // The switch that acts is process-wide in ATKURLConnection; dryRun_ is what the getter answers
    // with.
    ATKURLConnection::setDryRun(dryRun);
}

bool ATK::trackUncaughtExceptions() {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("trackUncaughtExceptions");
    return trackUncaughtExceptions_;
}

void ATK::setTrackUncaughtExceptions(bool track) {
    std::lock_guard lock(mutex_);
    ATKUsageTracker::trackAction("setTrackUncaughtExceptions:");
    if (track) {
        ATKInstallUncaughtExceptionHandler();
    } else {
        ATKUninstallUncaughtExceptionHandler();
    }
    trackUncaughtExceptions_ = track;
}

std::shared_ptr<ATKLogger> ATK::logger() { return ATKSharedLogger(); }

void ATK::setLogger(const std::shared_ptr<ATKLogger>& logger) {
    std::lock_guard lock(mutex_);
    // Setting the current logger again changes nothing and records no usage.
    if (ATKSharedLogger() == logger) {
        return;
    }
    ATKUsageTracker::trackAction("setLogger:");
    ATKSetSharedLogger(logger);
}

std::shared_ptr<NSString> ATK::clientId() {
    std::shared_ptr<ATKBatchingDispatcher> dispatcher;
    {
        std::lock_guard lock(mutex_);
        dispatcher = dispatcherLocked(false);
    }
    // Waiting for the store's set-up on "ATKThread" happens without the lock:
    // code there takes it (the "&cid" of every hit).
    return dispatcher ? dispatcher->clientId() : nullptr;
}

void ATK::setTrackerFactory(TrackerFactory factory) {
    std::lock_guard lock(mutex_);
    trackerFactory_ = std::move(factory);
}

void ATK::reset() {
    // Must come first: it closes the store, whose files are deleted next.
    stopDispatcher();
    for (const char* name : {"analytics-v2.sql", "analytics-v3.sql"}) {
        ATKDataStore::deleteStoreFiles(ATKDataStore::databaseFullURL(name));
    }
}

// Takes the dispatcher out of the facade under the lock, then tears it down without it, since
// tearDown waits for "ATKThread" and a task there may need mutex_. A later call that needs a
// dispatcher makes a new one.
void ATK::stopDispatcher() {
    std::shared_ptr<ATKBatchingDispatcher> old;
    {
        std::lock_guard lock(mutex_);
        if (dispatcher_) {
            // An interval that is not positive means no repeating timer.
            dispatcher_->setDispatchInterval(-1);
        }
        trackers_.clear();
        defaultTracker_.reset();
        optOutObservation_ = nullptr;
        old = std::move(dispatcher_);
        dispatcher_ = nullptr;
    }
    if (old) {
        old->tearDown();
    }
    // Every task queued on "ATKThread" before now has run.
    ATKPerformOnWorkerThread([] {}, true);
    if (old) {
        // Closed last, because tasks that were still queued could use the store until the wait
        // above ended.
        old->dataStore()->close();
    }
}

void ATKResetForTesting() {
    // The hits' client-id source first (with the bundle's parameters): once the dispatcher has
    // stopped, nothing on "ATKThread" reaches for the facade any more.
    ATKTrackerModelResetForTesting();
    auto& slot = sharedFacade();
    std::shared_ptr<ATK> old;
    {
        std::lock_guard lock(slot.mutex);
        // Copied so that the slot's lock is free during stopDispatcher, which waits for tasks that
        // may call sharedInstance.
        old = slot.instance;
    }
    if (old) {
        // The store's files belong to the home of the test that made them: a fresh process has
        // deleted nothing.
        old->stopDispatcher();
    }
    {
        std::lock_guard lock(slot.mutex);
        // The next sharedInstance builds a new facade and registers the client-id provider again.
        slot.instance = nullptr;
    }
    old = nullptr;
    ATKExceptionHandlerResetForTesting();
    ATKUsageTrackerResetForTesting();
    ATKURLConnection::setDryRun(false);
    ATKSetSharedLogger(std::make_shared<ATKDefaultLogger>());
}
