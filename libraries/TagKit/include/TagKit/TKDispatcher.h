// The process-wide sender of tag hits: throttles the URLs the tags fire,
// queues them in the tag hit store and delivers them one GET at a time, on a
// timer and only while the network is reachable. A hit that fails is retried
// until four hours after its first failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "TagKit/TKDataProvider.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKNetworking.h"

// Whoever takes the hit URLs the tags fire.
class TKHitSender {
public:
    virtual ~TKHitSender() = default;
    virtual void sendHitToUrl(const std::shared_ptr<NSString>& url) = 0;
    virtual std::shared_ptr<TKLogger> logger() const = 0;
    // Held weakly.
    virtual void setLogger(const std::shared_ptr<TKLogger>& logger) = 0;
};

// A token bucket: up to maxTokens at once, refilled by one every
// secondsPerToken. It starts empty with its last refill at the reference
// date, so the first call finds it full.
class TKRateLimiter : public NSObject {
public:
    TKRateLimiter(double maxTokens, double secondsPerToken);
    static std::shared_ptr<TKRateLimiter> rateLimiterWithMaxTokens(double maxTokens, double secondsPerToken);

    // Takes a token. Without one (and always with secondsPerToken 0 or less)
    // warns "Excessive tracking detected and throttled." to the dispatcher's
    // logger and answers false.
    bool tokenAvailable();

    std::string className() const override { return "TKRateLimiter"; }

private:
    std::mutex mutex_;
    const double secondsPerToken_;
    const double maxTokens_;
    double tokens_ = 0;
    double lastTrackTime_ = 0;
};

class TKDispatcher : public NSObject, public TKHitSender {
public:
    TKDispatcher();
    ~TKDispatcher() override;

    // The one dispatcher, made (with its store, queue and watcher) at the first call.
    static std::shared_ptr<TKDispatcher> instance();

    // Throttles, wraps (when both wrapper fields are set), logs and queues the
    // hit. Any thread.
    void sendHitToUrl(const std::shared_ptr<NSString>& url) override;
    std::shared_ptr<TKLogger> logger() const override;
    void setLogger(const std::shared_ptr<TKLogger>& logger) override;

    // One dispatch, posted to "TKThread": the oldest maxRequestsPerDispatch
    // hits, unless a dispatch is under way or nothing can be sent.
    void dispatch();
    // Posted to "TKThread": drops the pending first attempt and the timer, and
    // starts a timer of dispatchInterval when canScheduleDispatch holds.
    void rescheduleDispatch();

    // Seconds between timed dispatches (120); 0 or less stops them. Any thread;
    // observable ("dispatchInterval"), announced on every assignment.
    double dispatchInterval() const { return dispatchInterval_.load(); }
    void setDispatchInterval(double seconds);
    uint64_t maxRequestsPerDispatch() const { return maxRequestsPerDispatch_.load(); }
    void setMaxRequestsPerDispatch(uint64_t count) { maxRequestsPerDispatch_.store(count); }
    std::shared_ptr<NSString> wrapperUrl() const;
    void setWrapperUrl(const std::shared_ptr<NSString>& url);
    std::shared_ptr<NSString> wrapperQueryParameter() const;
    void setWrapperQueryParameter(const std::shared_ptr<NSString>& name);

    // network.isReachable and store.hasHits.
    bool canDispatch() const;
    // canDispatch with a positive interval.
    bool canScheduleDispatch() const;

    // On "TKThread": the running timer's period, 0 without one.
    double timerInterval() const;
    // On "TKThread": requests of the current dispatch still under way.
    std::size_t operationCount() const { return operations_.size(); }

    std::shared_ptr<TKDataProvider> store() const { return store_; }
    std::shared_ptr<TKNetworking> network() const { return network_; }
    std::shared_ptr<TKRateLimiter> rateLimiter() const { return rateLimiter_; }

    id valueForKey(const std::string& key) override;
    std::vector<std::string> keyPathsForValuesAffectingValueForKey(const std::string& key) const override;
    std::string className() const override { return "TKDispatcher"; }

private:
    friend void TKDispatcherResetForTesting();

    // The work of the timer and of the posted calls, on "TKThread".
    void timerFired();
    void startTimer();
    void cancelTimer();
    void initialDispatch();
    void dispatchNow();
    void reschedule();
    void sendHits(const std::shared_ptr<NSArray>& hits);
    void delivered(const std::shared_ptr<TKNetOperation>& operation, const std::shared_ptr<TKHit>& hit);
    void canScheduleDispatchChanged(bool old);
    // Runs a member on "TKThread" later, while the dispatcher lives.
    void postToThread(void (TKDispatcher::*work)());
    std::shared_ptr<TKDispatcher> strongSelf() { return std::static_pointer_cast<TKDispatcher>(NSObject::self()); }

    std::shared_ptr<TKDataProvider> store_;
    std::shared_ptr<TKNetworking> network_;
    std::shared_ptr<TKRateLimiter> rateLimiter_;
    mutable std::mutex mutex_;  // the wrapper fields and the logger
    std::shared_ptr<NSString> wrapperUrl_;
    std::shared_ptr<NSString> wrapperQueryParameter_;
    std::weak_ptr<TKLogger> logger_;
    std::atomic<double> dispatchInterval_{120};
    std::atomic<uint64_t> maxRequestsPerDispatch_{40};
    std::shared_ptr<NSKeyValueObservation> observation_;
    // On "TKThread" only.
    std::set<std::shared_ptr<TKNetOperation>> operations_;
    std::shared_ptr<NSTimer> timer_;
    std::shared_ptr<NSTimer> pendingFire_;
};
