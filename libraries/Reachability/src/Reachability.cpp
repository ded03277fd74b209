/*
 * Reads a platform reachability target's flags and turns them into answers, either on request or
 * when the platform reports a change. Queries fetch the flags afresh through readFlags and pass
 * them to pure tests, so no result is cached between calls. For changes, startNotifier attaches a
 * callback and a queue to the target, the callback enters reachabilityChanged, and stopNotifier
 * undoes both. An object must be owned by a shared_ptr before its notifier starts, because change
 * handling takes a shared reference to itself.
 */
#include "Reachability/Reachability.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Foundation/NSNotificationCenter.h"

namespace {

bool has(SCNetworkReachabilityFlags flags, SCNetworkReachabilityFlags flag) { return (flags & flag) != 0; }

// The address must already be in network byte order, as sin_addr expects; both callers apply
// htonl.
std::shared_ptr<Reachability> reachabilityForIPv4(in_addr_t address) {
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_addr.s_addr = address;
    return Reachability::reachabilityWithAddress(reinterpret_cast<const sockaddr*>(&socketAddress));
}

}  // namespace

// A connection that must first be made still counts unless it is also transient. Reachable with
// ConnectionRequired gives true; adding TransientConnection gives false. Reachable with IsWWAN
// gives whatever reachableOnWWAN says.
bool ReachabilityFlagsAreReachable(SCNetworkReachabilityFlags flags, bool reachableOnWWAN) {
    bool reachable = has(flags, kSCNetworkReachabilityFlagsReachable) &&
                     !(has(flags, kSCNetworkReachabilityFlagsTransientConnection) &&
                       has(flags, kSCNetworkReachabilityFlagsConnectionRequired));
    if (has(flags, kSCNetworkReachabilityFlagsIsWWAN)) reachable = reachable && reachableOnWWAN;
    return reachable;
}

NetworkStatus ReachabilityStatusForFlags(SCNetworkReachabilityFlags flags, bool reachableOnWWAN) {
    // This test comes first so that a WWAN connection that does not count ends as NotReachable and
    // never as WiFi.
    if (!ReachabilityFlagsAreReachable(flags, reachableOnWWAN)) return NotReachable;
    return has(flags, kSCNetworkReachabilityFlagsIsWWAN) ? ReachableViaWWAN : ReachableViaWiFi;
}

// The text is always ten characters with the space third, so a flag keeps its position. Reachable,
// IsWWAN and TransientConnection together give "WR -t-----".
std::string ReachabilityFlagsText(SCNetworkReachabilityFlags flags) {
    auto letter = [flags](SCNetworkReachabilityFlags flag, char shown) { return has(flags, flag) ? shown : '-'; };
    std::string text;
    text += letter(kSCNetworkReachabilityFlagsIsWWAN, 'W');
    text += letter(kSCNetworkReachabilityFlagsReachable, 'R');
    text += ' ';
    text += letter(kSCNetworkReachabilityFlagsConnectionRequired, 'c');
    text += letter(kSCNetworkReachabilityFlagsTransientConnection, 't');
    text += letter(kSCNetworkReachabilityFlagsInterventionRequired, 'i');
    text += letter(kSCNetworkReachabilityFlagsConnectionOnTraffic, 'C');
    text += letter(kSCNetworkReachabilityFlagsConnectionOnDemand, 'D');
    text += letter(kSCNetworkReachabilityFlagsIsLocalAddress, 'l');
    text += letter(kSCNetworkReachabilityFlagsIsDirect, 'd');
    return text;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithHostname(const std::string& hostname) {
    auto target = SCNetworkReachabilityCreateWithName(hostname);
    return target ? std::make_shared<Reachability>(target) : nullptr;
}

std::shared_ptr<Reachability> Reachability::reachabilityWithAddress(const struct sockaddr* address) {
    auto target = SCNetworkReachabilityCreateWithAddress(address);
    return target ? std::make_shared<Reachability>(target) : nullptr;
}

std::shared_ptr<Reachability> Reachability::reachabilityForInternetConnection() {
    return reachabilityForIPv4(htonl(INADDR_ANY));
}

std::shared_ptr<Reachability> Reachability::reachabilityForLocalWiFi() {
    return reachabilityForIPv4(htonl(0xA9FE0000));  // 169.254.0.0
}

Reachability::Reachability(SCNetworkReachabilityRef target) : target_(std::move(target)) {}

// Detaches the callback before the members go, since the context holds a raw pointer to this
// object.
Reachability::~Reachability() { stopNotifier(); }

bool Reachability::startNotifier() {
    // The target holds this object weakly: once it is gone no callback runs.
    SCNetworkReachabilityContext context;
    // The callback is a captureless lambda, as a plain function pointer needs, so the object
    // travels through info and is cast back there.
    context.info = this;
    context.infoOwner = weak_from_this();
    auto callback = [](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags flags, void* info) {
        static_cast<Reachability*>(info)->reachabilityChanged(flags);
    };
    if (!SCNetworkReachabilitySetCallback(target_, callback, &context)) {
        std::printf("SCNetworkReachabilitySetCallback() failed: %s\n", std::strerror(errno));
        return false;
    }
    queue_ = dispatch_queue_create("com.harrowgate.reachability", DISPATCH_QUEUE_SERIAL);
    if (!SCNetworkReachabilitySetDispatchQueue(target_, queue_)) {
        // A null queue_ marks that no queue is attached, which stopNotifier relies on.
        queue_ = nullptr;
        return false;
    }
    return true;
}

// Can be called repeatedly or without a start: clearing the callback is repeated, while the queue
// is detached only if one is held.
void Reachability::stopNotifier() {
    SCNetworkReachabilitySetCallback(target_, nullptr, nullptr);
    if (queue_) {
        SCNetworkReachabilitySetDispatchQueue(target_, nullptr);
        queue_ = nullptr;
    }
}

bool Reachability::readFlags(SCNetworkReachabilityFlags* flags) const {
    *flags = 0;
    return SCNetworkReachabilityGetFlags(target_, flags);
}

// A failed read makes the result false whatever the test, so false from any query built on this
// can also mean that the flags were unavailable. The test is a plain function pointer, so lambdas
// passed here cannot capture.
bool Reachability::flagsSatisfy(bool (*test)(SCNetworkReachabilityFlags flags, bool reachableOnWWAN)) const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) && test(flags, reachableOnWWAN_);
}

bool Reachability::isReachable() const { return flagsSatisfy(ReachabilityFlagsAreReachable); }

// Ignores the reachableOnWWAN setting. With the setting false and the flags Reachable and IsWWAN,
// this returns true while isReachable() returns false.
bool Reachability::isReachableViaWWAN() const {
    return flagsSatisfy([](SCNetworkReachabilityFlags flags, bool) {
        return has(flags, kSCNetworkReachabilityFlagsReachable) && has(flags, kSCNetworkReachabilityFlagsIsWWAN);
    });
}

bool Reachability::isReachableViaWiFi() const {
    return flagsSatisfy([](SCNetworkReachabilityFlags flags, bool) {
        return has(flags, kSCNetworkReachabilityFlagsReachable) && !has(flags, kSCNetworkReachabilityFlagsIsWWAN);
    });
}

bool Reachability::isConnectionRequired() const {
    return flagsSatisfy([](SCNetworkReachabilityFlags flags, bool) {
        return has(flags, kSCNetworkReachabilityFlagsConnectionRequired);
    });
}

// Needs a connection still to be made as well as one of the two automatic triggers:
// ConnectionOnDemand alone gives false, and with ConnectionRequired it gives true.
bool Reachability::isConnectionOnDemand() const {
    return flagsSatisfy([](SCNetworkReachabilityFlags flags, bool) {
        return has(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
               (has(flags, kSCNetworkReachabilityFlagsConnectionOnTraffic) ||
                has(flags, kSCNetworkReachabilityFlagsConnectionOnDemand));
    });
}

bool Reachability::isInterventionRequired() const {
    return flagsSatisfy([](SCNetworkReachabilityFlags flags, bool) {
        return has(flags, kSCNetworkReachabilityFlagsConnectionRequired) &&
               has(flags, kSCNetworkReachabilityFlagsInterventionRequired);
    });
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    SCNetworkReachabilityFlags flags;
    if (!readFlags(&flags)) return NotReachable;
    return ReachabilityStatusForFlags(flags, reachableOnWWAN_);
}

// A result of 0 does not tell a failed read from a target with no flags set.
SCNetworkReachabilityFlags Reachability::reachabilityFlags() const {
    SCNetworkReachabilityFlags flags;
    return readFlags(&flags) ? flags : 0;
}

// Follows the status, so a WWAN connection reads "No Connection" when reachableOnWWAN is false.
std::string Reachability::currentReachabilityString() const {
    switch (currentReachabilityStatus()) {
        case ReachableViaWWAN:
            return "Cellular";
        case ReachableViaWiFi:
            return "WiFi";
        case NotReachable:
            break;
    }
    return "No Connection";
}

// A failed read shows as "-- -------", the same as no flags.
std::string Reachability::currentReachabilityFlags() const { return ReachabilityFlagsText(reachabilityFlags()); }

void Reachability::reachabilityChanged(SCNetworkReachabilityFlags) {
    // The shared reference keeps this object alive through the blocks and, captured below, until
    // the notification has been posted.
    auto self = std::static_pointer_cast<Reachability>(shared_from_this());
    if (isReachable()) {
        // With no reachable block set, a reachable state runs neither block; the unreachable one
        // is tried only when isReachable() is false.
        if (reachableBlock_) reachableBlock_(self);
    } else if (unreachableBlock_) {
        unreachableBlock_(self);
    }
    // Queued without waiting, so the blocks have returned before the post is queued. Observers
    // that query the object get the flags of that later moment, which may differ from those the
    // blocks saw.
    dispatch_async(dispatch_get_main_queue(), [self] {
        NSNotificationCenter::defaultCenter()->postNotificationName(kReachabilityChangedNotification, self);
    });
}
