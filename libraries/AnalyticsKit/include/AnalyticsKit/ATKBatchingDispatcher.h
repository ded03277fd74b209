// The single sender of the analytics tracker: builds each hit's map, samples,
// stores it, and on a repeating timer on "ATKThread" (or on demand) sends the
// oldest stored hits as one request, deleting them once any HTTP answer came.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "AnalyticsKit/ATKDataStore.h"
#include "AnalyticsKit/ATKReachabilityChecker.h"
#include "AnalyticsKit/ATKRequestBuilder.h"
#include "AnalyticsKit/ATKTracker.h"
#include "AnalyticsKit/ATKURLConnection.h"
#include "Foundation/NSTimer.h"

// Posted on "ATKThread" before each request, with the dispatcher as object.
inline constexpr char kATKWillDispatchNotification[] = "ATKWillDispatchNotification";

enum ATKBatchingStrategy : unsigned {
    kATKBatchingNone = 0,
    kATKBatchingBySize = 1,
    kATKBatchingByTimeGap = 2,
    kATKBatchingHalves = 3,
    kATKBatchingHalveCount = 4,
    kATKBatchingSessionSplit = 5,
};

class ATKBatchingDispatcher : public ATKDispatchSender, public ATKReachabilityDelegate {
public:
    // Makes the connections (ATKURLConnection by default).
    using ConnectionFactory = std::function<std::shared_ptr<ATKURLConnection>(
        const std::shared_ptr<NSURLRequest>&, std::shared_ptr<NSOperationQueue>, ATKURLConnection::CompletionHandler)>;

    explicit ATKBatchingDispatcher(std::shared_ptr<ATKDataStore> dataStore);
    ~ATKBatchingDispatcher() override;

    // A dispatcher over a new store, or nil when no store can be made.
    static std::shared_ptr<ATKBatchingDispatcher> dispatcher();
    // Starts the reachability checker on the secure endpoint's host and
    // schedules the first dispatch one second after creation.
    static std::shared_ptr<ATKBatchingDispatcher> dispatcherWithDataStore(std::shared_ptr<ATKDataStore> dataStore);

    // Stops everything for good, waiting on "ATKThread": timers, the request in
    // flight, the reachability checker. The dispatcher never sends again.
    void tearDown();

    // ATKDispatchSender. Both are ignored while opted out.
    void queueModel(const std::shared_ptr<ATKTrackerModel>& model) override;
    void queueDispatch(const std::shared_ptr<NSDictionary>& parameters) override;

    // Stores {"timestamp", "parameters"} and saves, on "ATKThread".
    void persist(const std::shared_ptr<NSDictionary>& hit);
    // One dispatch pass on "ATKThread" when the host is reachable and hits may be stored.
    void dispatch();
    // Deletes every stored hit of both stores, on "ATKThread".
    void deleteAllHits();

    // From any thread; a change restarts the timer on "ATKThread".
    void setDispatchInterval(double seconds);
    double dispatchInterval() const { return dispatchInterval_.load(); }
    void setHostReachable(bool reachable);
    bool hostReachable() const { return hostReachable_.load(); }
    void setHasHits(bool hasHits);
    bool hasHits() const { return hasHits_.load(); }
    // The facade's opt-out: true deletes all stored hits.
    void setOptOut(bool optOut);
    bool optOut() const { return optOut_.load(); }

    std::shared_ptr<NSString> clientId() const { return dataStore_->clientId(); }
    std::shared_ptr<ATKDataStore> dataStore() const { return dataStore_; }
    std::shared_ptr<ATKRequestBuilder> requestBuilder() const { return requestBuilder_; }
    std::shared_ptr<ATKReachabilityChecker> reachability() const { return reachability_; }
    // True while the timer runs (read on "ATKThread").
    bool isTimerScheduled() const { return timer_ && timer_->isValid(); }

    // Settings; set them before hits flow.
    std::atomic<unsigned> maxHitsPerDispatch{20};
    std::atomic<double> maxHitAge{2592000};
    std::atomic<unsigned> maxBodySize{8192};
    std::atomic<unsigned> maxHitSize{8192};
    std::atomic<unsigned> batchingStrategy{kATKBatchingNone};
    std::atomic<unsigned> compressionStrategy{kATKCompressionNone};
    void setConnectionFactory(ConnectionFactory factory);
    void setHttpsURL(std::shared_ptr<NSString> url);
    void setHttpURL(std::shared_ptr<NSString> url);

    // The batch of the next pass (on "ATKThread"); nullopt when the pass waits
    // for the timer (stale hits could not be deleted).
    std::optional<std::shared_ptr<NSArray>> hitsForDispatch();

    // ATKReachabilityDelegate (main thread).
    void reachabilityStatusChanged(const std::shared_ptr<ATKReachabilityChecker>& checker,
                                   ATKReachabilityStatus status) override;

    std::string className() const override { return "ATKBatchingDispatcher"; }

private:
    std::shared_ptr<ATKBatchingDispatcher> strongSelf();
    std::weak_ptr<ATKBatchingDispatcher> weakSelf();
    // Runs block on "ATKThread" with this dispatcher, unless it is gone or torn down.
    void onWorker(std::function<void(ATKBatchingDispatcher&)> block, bool wait = false);
    void rescheduleDispatch();
    void timerFired();
    void dispatchPass();
    std::optional<std::shared_ptr<NSArray>> nextPendingHits();
    bool deleteHits(const std::shared_ptr<NSArray>& hits);
    std::shared_ptr<NSURLRequest> requestForHits(const std::shared_ptr<NSArray>& hits);
    void didSendHits(const std::shared_ptr<NSArray>& hits, const std::shared_ptr<NSURLResponse>& response,
                     const std::shared_ptr<NSError>& error);

    std::shared_ptr<ATKDataStore> dataStore_;
    std::shared_ptr<ATKRequestBuilder> requestBuilder_;
    std::shared_ptr<ATKReachabilityChecker> reachability_;
    std::atomic<double> dispatchInterval_{120.0};
    std::atomic<bool> hostReachable_{true};
    std::atomic<bool> hasHits_{true};
    std::atomic<bool> optOut_{false};
    std::atomic<bool> tornDown_{false};
    std::mutex settingsMutex_;
    ConnectionFactory connectionFactory_;
    std::shared_ptr<NSString> httpsURL_;
    std::shared_ptr<NSString> httpURL_;
    // On "ATKThread" only.
    std::shared_ptr<NSTimer> initialTimer_;
    std::shared_ptr<NSTimer> timer_;
    std::shared_ptr<ATKURLConnection> connection_;
};
