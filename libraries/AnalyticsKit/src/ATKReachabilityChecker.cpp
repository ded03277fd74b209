/*
 * Watches whether a host can be reached and tells a weakly held delegate when the status changes.
 * start creates a reachability target and schedules it on the main run loop; its callback passes
 * raw flags to flagsChanged, which reduces them to a status and drops repeats. stop undoes this
 * and also runs from the destructor.
 */
#include "AnalyticsKit/ATKReachabilityChecker.h"

#include "AnalyticsKit/ATKLog.h"

ATKReachabilityChecker::ATKReachabilityChecker(std::weak_ptr<ATKReachabilityDelegate> delegate,
                                               std::shared_ptr<NSString> host)
    : delegate_(std::move(delegate)), host_(host ? host->copy() : nullptr) {}

ATKReachabilityChecker::~ATKReachabilityChecker() { stop(); }

std::shared_ptr<ATKReachabilityChecker> ATKReachabilityChecker::checkerWithDelegate(
    std::weak_ptr<ATKReachabilityDelegate> delegate, const std::shared_ptr<NSString>& host) {
    if (!host || host->length() == 0) {
        ATK_LOG_ERROR("Invalid host specified.");
        return nullptr;
    }
    return std::make_shared<ATKReachabilityChecker>(std::move(delegate), host);
}

// A connection that must first be set up counts as reachable only if that happens by itself.
// Reachable with ConnectionRequired gives NotReachable; adding ConnectionOnDemand makes it
// reachable; adding InterventionRequired too makes it NotReachable again.
ATKReachabilityStatus ATKReachabilityChecker::statusForFlags(SCNetworkReachabilityFlags flags) {
    if (!(flags & kSCNetworkReachabilityFlagsReachable)) {
        return kATKReachabilityNotReachable;
    }
    const bool connectionRequired = flags & kSCNetworkReachabilityFlagsConnectionRequired;
    const bool automatic =
        (flags & (kSCNetworkReachabilityFlagsConnectionOnTraffic | kSCNetworkReachabilityFlagsConnectionOnDemand)) &&
        !(flags & kSCNetworkReachabilityFlagsInterventionRequired);
    if (connectionRequired && !automatic) {
        return kATKReachabilityNotReachable;
    }
    return (flags & kSCNetworkReachabilityFlagsIsWWAN) ? kATKReachabilityReachableViaWWAN : kATKReachabilityReachable;
}

// Calling it again while running does nothing and returns true. target_ is set only after the
// whole setup succeeds, so a failed start can be tried again.
bool ATKReachabilityChecker::start() {
    if (target_) {
        return true;
    }
    auto target = api_.create(host_->text());
    if (!target) {
        return false;
    }
    auto self = std::static_pointer_cast<ATKReachabilityChecker>(NSObject::self());
    std::weak_ptr<ATKReachabilityChecker> weak = self;
    SCNetworkReachabilityContext context;
    context.infoOwner = self;
    const bool installed = api_.setCallback(
        target,
        [weak](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags flags, void*) {
            if (auto checker = weak.lock()) {
                checker->flagsChanged(flags);
            }
        },
        &context);
    if (!installed || !api_.schedule(target, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes)) {
        // Undoes only what was done: the callback is cleared if it was installed, and the target
        // is released either way.
        if (installed) {
            api_.setCallback(target, nullptr, nullptr);
        }
        api_.release(target);
        return false;
    }
    target_ = std::move(target);
    return true;
}

void ATKReachabilityChecker::stop() {
    // statusForFlags never yields Unknown, so after a restart the first flags count as a change
    // and reach the delegate.
    status_ = kATKReachabilityUnknown;
    if (!target_) {
        return;
    }
    api_.unschedule(target_, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes);
    api_.setCallback(target_, nullptr, nullptr);
    api_.release(target_);
    target_ = nullptr;
}

void ATKReachabilityChecker::flagsChanged(SCNetworkReachabilityFlags flags) {
    ATK_LOG_INFO("Reachability flags update: %#08X", static_cast<unsigned>(flags));
    const ATKReachabilityStatus status = statusForFlags(flags);
    if (status == status_) {
        return;
    }
    // Stored before the delegate is told, so a delegate that calls stop leaves the status at
    // Unknown.
    status_ = status;
    if (auto delegate = delegate_.lock()) {
        delegate->reachabilityStatusChanged(std::static_pointer_cast<ATKReachabilityChecker>(NSObject::self()), status);
    }
}
