// Watches whether the collection host is reachable and tells its delegate
// when the derived status changes. Callbacks arrive on the main run loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "AnalyticsKit/ATKReachabilityDelegate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "SystemConfiguration/SCNetworkReachability.h"

// 0 unknown, 1 not reachable, 2 reachable, 3 reachable over the mobile network.
enum ATKReachabilityStatus : int32_t {
    kATKReachabilityUnknown = 0,
    kATKReachabilityNotReachable = 1,
    kATKReachabilityReachable = 2,
    kATKReachabilityReachableViaWWAN = 3,
};

class ATKReachabilityChecker;

// The platform operations the checker uses; tests replace them while it is stopped.
struct ATKReachabilityApi {
    std::function<SCNetworkReachabilityRef(const std::string& host)> create = SCNetworkReachabilityCreateWithName;
    std::function<bool(const SCNetworkReachabilityRef&, SCNetworkReachabilityCallBack,
                       const SCNetworkReachabilityContext*)>
        setCallback = SCNetworkReachabilitySetCallback;
    std::function<bool(const SCNetworkReachabilityRef&, const std::shared_ptr<NSRunLoop>&, const std::string&)>
        schedule = SCNetworkReachabilityScheduleWithRunLoop;
    std::function<bool(const SCNetworkReachabilityRef&, const std::shared_ptr<NSRunLoop>&, const std::string&)>
        unschedule = SCNetworkReachabilityUnscheduleFromRunLoop;
    std::function<void(SCNetworkReachabilityRef&)> release = [](SCNetworkReachabilityRef& target) { target.reset(); };
};

class ATKReachabilityChecker : public NSObject {
public:
    ATKReachabilityChecker(std::weak_ptr<ATKReachabilityDelegate> delegate, std::shared_ptr<NSString> host);
    ~ATKReachabilityChecker() override;

    // nil, with the error "Invalid host specified." logged, for a missing or empty host.
    static std::shared_ptr<ATKReachabilityChecker> checkerWithDelegate(std::weak_ptr<ATKReachabilityDelegate> delegate,
                                                                       const std::shared_ptr<NSString>& host);

    // Creates the target for the host, installs the callback and schedules it
    // on the main run loop in the common modes; false (and nothing kept) when a
    // step fails. True when already running.
    bool start();
    // Status 0; unschedules and releases.
    void stop();
    bool isActive() const { return target_ != nullptr; }

    // 1 unless reachable and either no connection is required or it is made on
    // traffic or on demand without user intervention; then 3 over the mobile
    // network, else 2.
    static ATKReachabilityStatus statusForFlags(SCNetworkReachabilityFlags flags);

    ATKReachabilityStatus reachabilityStatus() const { return status_; }
    std::shared_ptr<NSString> host() const { return host_; }
    ATKReachabilityApi& reachabilityApi() { return api_; }

    std::string className() const override { return "ATKReachabilityChecker"; }

private:
    void flagsChanged(SCNetworkReachabilityFlags flags);

    std::weak_ptr<ATKReachabilityDelegate> delegate_;
    std::shared_ptr<NSString> host_;
    ATKReachabilityApi api_;
    SCNetworkReachabilityRef target_;
    ATKReachabilityStatus status_ = kATKReachabilityUnknown;
};
