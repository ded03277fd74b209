// Whether a host or an address can be reached, and over which kind of network.
// startNotifier delivers every change to the blocks, on the private serial
// queue "com.harrowgate.reachability", and posts
// kReachabilityChangedNotification (object: the Reachability) on the main queue.
// The decisions are pure functions of the platform's flags, declared below.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/Dispatch.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"
#include "SystemConfiguration/SCNetworkReachability.h"

inline constexpr NSStringConstant kReachabilityChangedNotification{"kReachabilityChangedNotification"};

enum NetworkStatus : int {
    NotReachable = 0,
    ReachableViaWWAN = 1,
    ReachableViaWiFi = 2,
};

// Reachable, and not both a transient connection and one that must first be
// made; with the WWAN flag also only when WWAN counts.
bool ReachabilityFlagsAreReachable(SCNetworkReachabilityFlags flags, bool reachableOnWWAN);
// NotReachable unless reachable; then WiFi without the WWAN flag, WWAN with it.
NetworkStatus ReachabilityStatusForFlags(SCNetworkReachabilityFlags flags, bool reachableOnWWAN);
// "WR ctiCDld": each letter when its flag is set, '-' otherwise (WWAN, reachable,
// then connection required, transient, intervention required, on traffic, on
// demand, local address, direct).
std::string ReachabilityFlagsText(SCNetworkReachabilityFlags flags);

class Reachability : public NSObject {
public:
    using Block = std::function<void(const std::shared_ptr<Reachability>&)>;

    // nil when the platform cannot make the target.
    static std::shared_ptr<Reachability> reachabilityWithHostname(const std::string& hostname);
    static std::shared_ptr<Reachability> reachabilityWithAddress(const struct sockaddr* address);
    // Any route to the internet (the IPv4 zero address).
    static std::shared_ptr<Reachability> reachabilityForInternetConnection();
    // The IPv4 link-local network 169.254.0.0.
    static std::shared_ptr<Reachability> reachabilityForLocalWiFi();

    explicit Reachability(SCNetworkReachabilityRef target);
    ~Reachability() override;

    // Starts change callbacks; false when the platform refuses them.
    bool startNotifier();
    void stopNotifier();

    bool reachableOnWWAN() const { return reachableOnWWAN_; }
    void setReachableOnWWAN(bool value) { reachableOnWWAN_ = value; }
    // Called on the private queue at each change, after the state is read anew.
    void setReachableBlock(Block block) { reachableBlock_ = std::move(block); }
    void setUnreachableBlock(Block block) { unreachableBlock_ = std::move(block); }

    bool isReachable() const;
    bool isReachableViaWWAN() const;
    bool isReachableViaWiFi() const;
    bool connectionRequired() const { return isConnectionRequired(); }
    bool isConnectionRequired() const;
    bool isConnectionOnDemand() const;
    bool isInterventionRequired() const;
    NetworkStatus currentReachabilityStatus() const;
    // The current flags; 0 when they cannot be read.
    SCNetworkReachabilityFlags reachabilityFlags() const;
    // "Cellular", "WiFi" or "No Connection".
    std::string currentReachabilityString() const;
    std::string currentReachabilityFlags() const;

    // Change handling: the blocks, then the broadcast on the main queue. The
    // flags argument is not used; the state is read anew.
    void reachabilityChanged(SCNetworkReachabilityFlags flags);

    std::string className() const override { return "Reachability"; }

private:
    // The current flags; false (and 0) when they cannot be read.
    bool readFlags(SCNetworkReachabilityFlags* flags) const;
    // Whether the flags can be read and pass the test.
    bool flagsSatisfy(bool (*test)(SCNetworkReachabilityFlags flags, bool reachableOnWWAN)) const;

    SCNetworkReachabilityRef target_;
    dispatch_queue_t queue_;
    bool reachableOnWWAN_ = true;
    Block reachableBlock_;
    Block unreachableBlock_;
};
