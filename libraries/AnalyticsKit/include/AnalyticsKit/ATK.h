// The one process-wide entry point of the analytics tracker: the registry of
// trackers, the global options, the single hit dispatcher and "ATKThread".
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "AnalyticsKit/ATKBatchingDispatcher.h"
#include "AnalyticsKit/ATKLogger.h"
#include "AnalyticsKit/ATKTracker.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSThread.h"

class ATK : public NSObject {
public:
    // Makes the trackers (ATKTrackerImpl by default).
    using TrackerFactory = std::function<std::shared_ptr<ATKTracker>(std::shared_ptr<ATKDispatchSender> dispatcher,
                                                                     std::shared_ptr<NSString> name)>;

    // The single instance, created at the first call with its dispatcher.
    static std::shared_ptr<ATK> sharedInstance();
    // The logger every line of the subsystem goes to; read without any lock.
    static std::shared_ptr<ATKLogger> sharedLogger();
    // "ATKThread", created and started once.
    static std::shared_ptr<NSThread> thread();

    // The tracker registered under the trimmed name, or a new one with the
    // tracking id under "&tid" (the first becomes the default); nil, with an
    // error logged, for a missing or blank name.
    std::shared_ptr<ATKTracker> trackerWithName(const std::shared_ptr<NSString>& name,
                                                const std::shared_ptr<NSString>& trackingId);
    std::shared_ptr<ATKTracker> trackerWithTrackingId(const std::shared_ptr<NSString>& trackingId);
    void removeTrackerByName(const std::shared_ptr<NSString>& name);
    std::shared_ptr<ATKTracker> defaultTracker();
    void setDefaultTracker(const std::shared_ptr<ATKTracker>& tracker);

    void dispatch();
    double dispatchInterval();
    // Zero or less turns periodic sending off.
    void setDispatchInterval(double seconds);
    bool optOut();
    // The dispatcher follows the flag; opting out deletes every stored hit.
    void setOptOut(bool optOut);
    bool dryRun();
    void setDryRun(bool dryRun);
    bool trackUncaughtExceptions();
    void setTrackUncaughtExceptions(bool track);
    std::shared_ptr<ATKLogger> logger();
    void setLogger(const std::shared_ptr<ATKLogger>& logger);
    // The dispatcher's client id; the facade's lock is let go before the wait
    // for the store's set-up.
    std::shared_ptr<NSString> clientId();

    // Periodic sending off, registry emptied, dispatcher torn down and
    // dropped; after every queued task on "ATKThread" has run, the store files
    // are deleted. The next use creates a new dispatcher, which takes the
    // current opt-out.
    void reset();

    void setTrackerFactory(TrackerFactory factory);
    // The dispatcher, created again when none exists (nil when that fails).
    std::shared_ptr<ATKBatchingDispatcher> dispatcher();

    id valueForKey(const std::string& key) override;
    std::string className() const override { return "ATK"; }

    ATK();

private:
    friend void ATKResetForTesting();

    std::shared_ptr<ATKBatchingDispatcher> dispatcherLocked(bool atCreation);
    // What reset does before it deletes the store's files.
    void stopDispatcher();

    std::recursive_mutex mutex_;
    std::shared_ptr<ATKBatchingDispatcher> dispatcher_;
    std::shared_ptr<NSKeyValueObservation> optOutObservation_;
    std::map<std::string, std::shared_ptr<ATKTracker>> trackers_;
    std::weak_ptr<ATKTracker> defaultTracker_;
    TrackerFactory trackerFactory_;
    bool optOut_ = false;
    bool dryRun_ = false;
    bool trackUncaughtExceptions_ = false;
};
