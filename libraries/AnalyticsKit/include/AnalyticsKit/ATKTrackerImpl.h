// The tracker of one analytics property: its values, its throttling and the
// road of each hit to the dispatcher.
#pragma once

#include <memory>
#include <mutex>

#include "AnalyticsKit/ATKTracker.h"
#include "AnalyticsKit/ATKTrackerModel.h"
#include "AnalyticsKit/ATKUsageTracker.h"

class ATKTrackerImpl : public ATKTracker {
public:
    ATKTrackerImpl(std::shared_ptr<ATKDispatchSender> dispatcher, std::shared_ptr<NSString> name);

    // A tracker handing its hits to dispatcher; nil (with an error logged) without one.
    static std::shared_ptr<ATKTrackerImpl> trackerWithDispatcher(std::shared_ptr<ATKDispatchSender> dispatcher,
                                                                 std::shared_ptr<NSString> name);

    // The public operations record their usage code, then do the gai_ form.
    void set(const std::shared_ptr<NSString>& key, const std::shared_ptr<NSString>& value) override;
    std::shared_ptr<NSString> get(const std::shared_ptr<NSString>& key) override;
    void send(const std::shared_ptr<NSDictionary>& parameters) override;
    std::shared_ptr<NSString> name() const override { return name_; }

    void gai_set(const std::shared_ptr<NSString>& key, const std::shared_ptr<NSString>& value);
    void gai_set(const std::shared_ptr<NSDictionary>& parameters);
    std::shared_ptr<NSString> gai_get(const std::shared_ptr<NSString>& key);
    // Drops the hit when throttled ("transaction" and "item" hits never are),
    // stores the usage sequence under "&_u" and queues a copy of the model
    // overridden by the hit.
    void gai_send(const std::shared_ptr<NSDictionary>& parameters);

    std::shared_ptr<ATKDispatchSender> dispatcher() const { return dispatcher_; }
    std::shared_ptr<ATKTrackerModel> model() const { return model_; }

    std::string className() const override { return "ATKTrackerImpl"; }

private:
    // The token bucket: at most 60 credits, one more every two seconds of the
    // clock (NSDate, so the manual test clock drives it).
    bool shouldRateLimit();

    std::shared_ptr<ATKDispatchSender> dispatcher_;
    std::shared_ptr<NSString> name_;
    std::shared_ptr<ATKTrackerModel> model_;
    std::shared_ptr<ATKUsageTracker> usageTracker_;
    double trackingCredits_ = 60.0;
    double lastTrackTime_ = 0;
    std::recursive_mutex mutex_;
};
