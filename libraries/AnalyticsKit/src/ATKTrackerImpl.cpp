/*
 * Holds the parameters of one tracker and queues a merged copy of them with the dispatcher for
 * each hit. The public set, get and send first record a usage code and then call the gai_ forms,
 * which do the work under mutex_. Internal callers use the gai_ forms directly and so leave no
 * usage code.
 */
#include "AnalyticsKit/ATKTrackerImpl.h"

#include <algorithm>

#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKLog.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNull.h"

ATKTrackerImpl::ATKTrackerImpl(std::shared_ptr<ATKDispatchSender> dispatcher, std::shared_ptr<NSString> name)
    : dispatcher_(std::move(dispatcher)),
      name_(name ? name->copy() : nullptr),
      model_(std::make_shared<ATKTrackerModel>()),
      usageTracker_(std::make_shared<ATKUsageTracker>()) {}

std::shared_ptr<ATKTrackerImpl> ATKTrackerImpl::trackerWithDispatcher(std::shared_ptr<ATKDispatchSender> dispatcher,
                                                                      std::shared_ptr<NSString> name) {
    if (!dispatcher) {
        ATK_LOG_ERROR("initialization failed: dispatcher is required.");
        return nullptr;
    }
    return std::make_shared<ATKTrackerImpl>(std::move(dispatcher), std::move(name));
}

void ATKTrackerImpl::set(const std::shared_ptr<NSString>& key, const std::shared_ptr<NSString>& value) {
    usageTracker_->trackInstanceAction("set:value:");
    gai_set(key, value);
}

std::shared_ptr<NSString> ATKTrackerImpl::get(const std::shared_ptr<NSString>& key) {
    usageTracker_->trackInstanceAction("get:");
    return gai_get(key);
}

void ATKTrackerImpl::send(const std::shared_ptr<NSDictionary>& parameters) {
    usageTracker_->trackInstanceAction("send:");
    gai_send(parameters);
}

void ATKTrackerImpl::gai_set(const std::shared_ptr<NSString>& key, const std::shared_ptr<NSString>& value) {
    std::lock_guard lock(mutex_);
    model_->setObjectForKeyedSubscript(value, key);
}

void ATKTrackerImpl::gai_set(const std::shared_ptr<NSDictionary>& parameters) {
    if (!parameters) {
        return;
    }
    // One lock covers the whole dictionary, so a hit sent from another thread carries all of these
    // entries or none.
    std::lock_guard lock(mutex_);
    parameters->enumerateKeysAndObjects(
        [&](const id& key, const id& value, bool&) { model_->setObjectForKeyedSubscript(value, as<NSString>(key)); });
}

std::shared_ptr<NSString> ATKTrackerImpl::gai_get(const std::shared_ptr<NSString>& key) {
    std::lock_guard lock(mutex_);
    return as<NSString>(model_->objectForKeyedSubscript(key));
}

// A credit scheme, to be called with mutex_ held: half a credit comes back per second, up to 60,
// and each hit let through costs one. With 0.4 credits left, a hit 2 s later finds 1.4, passes and
// leaves 0.4. True means the hit must be dropped.
bool ATKTrackerImpl::shouldRateLimit() {
    const double now = NSDate::timeIntervalSinceReferenceDateNow();
    // A last time of 0 means no hit has been timed yet. A clock that was set back adds nothing.
    if (lastTrackTime_ != 0 && trackingCredits_ < 60.0 && now - lastTrackTime_ > 0) {
        trackingCredits_ = std::min(60.0, trackingCredits_ + (now - lastTrackTime_) * 0.5);
    }
    // Moved on for refused hits too, since the time up to now has already been credited and must
    // not count twice.
    lastTrackTime_ = now;
    if (trackingCredits_ < 1.0) {
        return true;
    }
    trackingCredits_ -= 1.0;
    return false;
}

void ATKTrackerImpl::gai_send(const std::shared_ptr<NSDictionary>& parameters) {
    auto hitType = parameters ? as<NSString>(parameters->objectForKey(kATKHitType)) : nullptr;
    if (!hitType || hitType->length() == 0) {
        ATK_LOG_WARNING("Bad or missing hit type.");
    }
    std::lock_guard lock(mutex_);
    // Transactions and items never reach the limiter, so they neither get refused nor use up
    // credits.
    const bool exempt = hitType && (hitType->text() == kATKTransaction || hitType->text() == kATKItem);
    if (!exempt && shouldRateLimit()) {
        ATK_LOG_INFO("Excessive tracking detected and throttled.");
        return;
    }
    // Reading the usage sequence empties it, so this must come after the throttle check; a dropped
    // hit leaves its codes for the next one. The dispatcher gets a copy, which later calls to set
    // do not alter.
    model_->setObjectForKeyedSubscript(ATKUsageTracker::getUsageSequence(), NSStr(kATKUsageTracking));
    dispatcher_->queueModel(model_->copyWithOverride(parameters));
}
