/*
 * Sends an "appview" hit whenever the view appears, through the controller's own tracker or else
 * the shared default one. Without a screen name or a tracker, nothing is sent.
 */
#include "AnalyticsKit/ATKTrackedViewController.h"

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKTrackerImpl.h"
#include "Foundation/NSDictionary.h"

void ATKTrackedViewController::setScreenName(const std::shared_ptr<NSString>& screenName) {
    screenName_ = screenName ? screenName->copy() : nullptr;
}

void ATKTrackedViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    if (!screenName_) {
        ATK_LOG_INFO("Tracked view controller missing view name.");
        return;
    }
    auto target = tracker();
    if (!target) {
        target = ATK::sharedInstance()->defaultTracker();
    }
    if (!target) {
        return;
    }
    auto hit = NSDictionary::dictionaryWithPairs({{NSStr("&t"), NSStr("appview")}});
    // The tracker's own forms, without the usage codes of the public calls.
    if (auto impl = as<ATKTrackerImpl>(target)) {
        // The name is set on the tracker instead of travelling in the hit, so it also applies to
        // that tracker's later hits.
        impl->gai_set(NSStr("&cd"), screenName_);
        impl->gai_send(hit);
    } else {
        target->set(NSStr("&cd"), screenName_);
        target->send(hit);
    }
}
