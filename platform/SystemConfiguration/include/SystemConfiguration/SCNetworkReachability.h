// Network reachability: whether packets for a host name or an address could
// leave the machine now, and how, as flags. The flags are computed at each
// query from the interfaces (getifaddrs) and the routing table
// (/proc/net/route, /proc/net/ipv6_route); no packet is sent and no name is
// resolved:
// - an address on this machine or in 127.0.0.0/8 or ::1: Reachable, IsLocalAddress, IsDirect;
// - an address on a network an interface is on (a route without gateway): Reachable, IsDirect;
// - any other address, 0.0.0.0 and host names other than "localhost": Reachable when
//   a default route exists;
// - no route at all: no flags (not reachable).
//
// Callbacks run on the run loop (in the modes) or the dispatch queue the target
// is scheduled on. As on the platform, scheduling a host-name target delivers a
// first callback with its current flags; a target for a numeric address (made
// with an address, or a name such as "127.0.0.1" or "::1") gives no first
// callback, so callers read its flags at once. Afterwards a callback follows
// each switch of the test override below. Changes of the machine's own network
// are not watched.
//
// The test override takes the network away: while it is on, every target reads
// no flags (not reachable) and every URL load fails with
// NSURLErrorNotConnectedToInternet. It is on while the environment variable
// WAYMINDER_NETWORK_OFFLINE is "1" (read at each query) or after
// SCNetworkSetOfflineForTesting(true); switching it with that function delivers a
// callback to every scheduled target.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Foundation/Dispatch.h"
#include "Foundation/NSObject.h"

class NSRunLoop;

using SCNetworkReachabilityFlags = uint32_t;
enum : SCNetworkReachabilityFlags {
    kSCNetworkReachabilityFlagsTransientConnection = 1u << 0,
    kSCNetworkReachabilityFlagsReachable = 1u << 1,
    kSCNetworkReachabilityFlagsConnectionRequired = 1u << 2,
    kSCNetworkReachabilityFlagsConnectionOnTraffic = 1u << 3,
    kSCNetworkReachabilityFlagsInterventionRequired = 1u << 4,
    kSCNetworkReachabilityFlagsConnectionOnDemand = 1u << 5,
    kSCNetworkReachabilityFlagsIsLocalAddress = 1u << 16,
    kSCNetworkReachabilityFlagsIsDirect = 1u << 17,
    kSCNetworkReachabilityFlagsIsWWAN = 1u << 18,
};

class SCNetworkReachability;
using SCNetworkReachabilityRef = std::shared_ptr<SCNetworkReachability>;

using SCNetworkReachabilityCallBack =
    std::function<void(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags flags, void* info)>;

// The callback's context. info is passed to the callback as it is; when
// infoOwner is given, the target holds it weakly and calls the callback only
// while it lives (holding it for the call).
struct SCNetworkReachabilityContext {
    long version = 0;
    void* info = nullptr;
    std::weak_ptr<void> infoOwner;
};

class SCNetworkReachability : public NSObject {
public:
    struct State;
    explicit SCNetworkReachability(std::shared_ptr<State> state);
    ~SCNetworkReachability() override;
    std::string className() const override { return "SCNetworkReachability"; }
    const std::shared_ptr<State>& state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

// A target for a host name (a numeric name counts as an address); nil for an empty name.
[[nodiscard]] SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const std::string& name);
// A target for an IPv4 or IPv6 socket address; nil for another family.
[[nodiscard]] SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(const struct sockaddr* address);
// The current flags; false when the target is nil.
[[nodiscard]] bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target,
                                                 SCNetworkReachabilityFlags* flags);
// Sets (or with an empty callback, removes) the callback.
bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target, SCNetworkReachabilityCallBack callback,
                                      const SCNetworkReachabilityContext* context);
// Callbacks on this run loop in this mode (modes add up). False without a run
// loop, or when the target is on a dispatch queue.
bool SCNetworkReachabilityScheduleWithRunLoop(const SCNetworkReachabilityRef& target,
                                              const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
bool SCNetworkReachabilityUnscheduleFromRunLoop(const SCNetworkReachabilityRef& target,
                                                const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode);
// Callbacks on this queue; nil stops them. False when the target is on a run loop.
bool SCNetworkReachabilitySetDispatchQueue(const SCNetworkReachabilityRef& target, const dispatch_queue_t& queue);

// The test override (see above).
void SCNetworkSetOfflineForTesting(bool offline);
// Whether the override is on now (the switch or the environment variable).
bool SCNetworkIsOfflineForTesting();
