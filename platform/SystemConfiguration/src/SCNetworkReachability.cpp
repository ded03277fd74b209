/*
 * Answers whether an address or host name can be reached by reading the kernel's interface list
 * and routing tables, without sending anything or resolving names. Each target owns a State, which
 * the create functions fill and the scheduling functions change under its mutex. Flags are
 * computed afresh on each request by currentFlags. Callbacks go through deliver, which is called
 * when a name target is first scheduled and when the offline switch is set. The callback must be
 * set before scheduling, because deliver sends nothing without one. A registry of weak references
 * lets the switch find the scheduled targets.
 */
#include "SystemConfiguration/SCNetworkReachability.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <vector>

#include "Foundation/NSRunLoop.h"

// isName, name and address are written only while the target is being created, so currentFlags
// reads them without the mutex. The mutex guards the callback, context and scheduling fields.
struct SCNetworkReachability::State {
    bool isName = false;  // made for a host name that is not numeric
    std::string name;
    sockaddr_storage address{};

    std::mutex mutex;
    SCNetworkReachabilityCallBack callback;
    SCNetworkReachabilityContext context;
    // Tells a context that never had an owner from one whose owner has died; an expired weak
    // pointer alone looks the same in both cases.
    bool hasOwner = false;
    std::weak_ptr<NSRunLoop> runLoop;
    // Holds no duplicates and belongs to runLoop. The scheduling functions refuse to mix modes
    // with a queue, so at most one of the two is in use.
    std::vector<std::string> modes;
    dispatch_queue_t queue;
    unsigned long generation = 0;  // changes whenever the scheduling changes
    // Weak because the target holds this state; a strong pointer back would keep both alive for
    // ever.
    std::weak_ptr<SCNetworkReachability> target;

    // Call with the mutex held.
    bool scheduled() const { return !modes.empty() || queue; }
};

namespace {

constexpr SCNetworkReachabilityFlags kLocal = kSCNetworkReachabilityFlagsReachable |
                                              kSCNetworkReachabilityFlagsIsLocalAddress |
                                              kSCNetworkReachabilityFlagsIsDirect;

std::atomic<bool> offlineSwitch{false};

// Never held together with a state's mutex, so the two have no lock order to keep.
std::mutex registryMutex;
std::vector<std::weak_ptr<SCNetworkReachability::State>>& registry() {
    // Allocated once and never destroyed, so it stays usable while other static objects are torn
    // down at exit.
    static auto* list = new std::vector<std::weak_ptr<SCNetworkReachability::State>>();
    return *list;
}

void registerScheduled(const std::shared_ptr<SCNetworkReachability::State>& state) {
    std::lock_guard<std::mutex> lock(registryMutex);
    auto& list = registry();
    // Removing the state's earlier entry before adding it keeps one entry per target, so one flip
    // of the switch sends one call however often the target was scheduled. Dead entries go in the
    // same pass.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& entry) {
                                  auto held = entry.lock();
                                  return !held || held == state;
                              }),
               list.end());
    list.push_back(state);
}

struct Route {
    bool gateway;
    // Number of leading network bits; 0 is the default route, which matches every address.
    int prefix;
};

// The address must be IPv4 or IPv6, since anything but AF_INET is compared as IPv6. Only the
// address bytes count, not the port or scope. If the interface list cannot be read the answer is
// false, and the caller goes on to the routes.
bool isLocalInterfaceAddress(const sockaddr* address) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        // An interface can be listed without an address, so the pointer is tested before its
        // family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != address->sa_family) continue;
        if (address->sa_family == AF_INET)
            found = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr ==
                    reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
        else
            found = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr,
                                &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16) == 0;
    }
    freeifaddrs(list);
    return found;
}

// The most specific usable IPv4 route for a raw (network order) address.
std::optional<Route> routeIPv4(uint32_t address) {
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);  // column names
    std::optional<Route> best;
    // A table that cannot be opened yields no lines, so the result is empty and counts as no
    // route.
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string interface, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> interface >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
        unsigned long routeFlags = std::strtoul(flags.c_str(), nullptr, 16);
        if (!(routeFlags & 0x1) || (routeFlags & 0x200)) continue;  // not up, or a reject route
        auto net = static_cast<uint32_t>(std::strtoul(destination.c_str(), nullptr, 16));
        auto netmask = static_cast<uint32_t>(std::strtoul(mask.c_str(), nullptr, 16));
        if ((address & netmask) != net) continue;
        // Counting the set bits works in either byte order: 00FFFFFF gives 24.
        int prefix = __builtin_popcount(netmask);
        // The longest prefix wins; between equal prefixes the earlier line stays, as the metric is
        // not compared.
        if (!best || prefix > best->prefix) best = Route{(routeFlags & 0x2) != 0, prefix};
    }
    return best;
}

std::optional<Route> routeIPv6(const in6_addr& address) {
    std::ifstream table("/proc/net/ipv6_route");
    std::string line;
    std::optional<Route> best;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string destination, prefixText, source, sourcePrefix, nextHop, metric, refCount, use, flags, interface;
        if (!(fields >> destination >> prefixText >> source >> sourcePrefix >> nextHop >> metric >> refCount >> use >>
              flags >> interface))
            continue;
        unsigned long routeFlags = std::strtoul(flags.c_str(), nullptr, 16);
        // The destination must be exactly 32 hex digits, two for each of the 16 bytes cut out
        // below.
        if (!(routeFlags & 0x1) || (routeFlags & 0x200) || destination.size() != 32) continue;
        // The prefix length is hexadecimal too: "40" means 64.
        int prefix = static_cast<int>(std::strtoul(prefixText.c_str(), nullptr, 16));
        uint8_t net[16];
        for (int i = 0; i < 16; ++i)
            net[i] = static_cast<uint8_t>(std::strtoul(destination.substr(2 * i, 2).c_str(), nullptr, 16));
        bool matches = true;
        // Compares the leading prefix bits from the highest bit of each byte down; bit 10 is byte
        // 1, shift 5. With prefix 0 the loop does not run, so a default route matches everything.
        for (int bit = 0; bit < prefix && matches; ++bit) {
            int byte = bit / 8, shift = 7 - bit % 8;
            matches = ((address.s6_addr[byte] >> shift) & 1) == ((net[byte] >> shift) & 1);
        }
        if (!matches) continue;
        if (!best || prefix > best->prefix) best = Route{(routeFlags & 0x2) != 0, prefix};
    }
    return best;
}

SCNetworkReachabilityFlags flagsForRoute(const std::optional<Route>& route) {
    if (!route) return 0;
    if (route->gateway || route->prefix == 0) return kSCNetworkReachabilityFlagsReachable;
    return kSCNetworkReachabilityFlagsReachable | kSCNetworkReachabilityFlagsIsDirect;
}

bool hasDefaultRoute() {
    // Address 0 matches only lines whose destination is 0, and the prefix test then accepts only
    // the default route itself.
    auto v4 = routeIPv4(0);
    if (v4 && v4->prefix == 0) return true;
    in6_addr any{};
    inet_pton(AF_INET6, "2001:db8::1", &any);  // any global address: only a default route covers it
    auto v6 = routeIPv6(any);
    return v6 && v6->prefix == 0;
}

// The storage must hold an IPv4 or IPv6 address. Local addresses are tested before the routes
// because they need no route to be reachable.
SCNetworkReachabilityFlags flagsForAddress(const sockaddr_storage& storage) {
    const auto* address = reinterpret_cast<const sockaddr*>(&storage);
    if (storage.ss_family == AF_INET) {
        uint32_t raw = reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr;
        if ((ntohl(raw) >> 24) == 127) return kLocal;
        // The unspecified address names no host, so it asks whether there is a way out at all.
        if (raw == 0) return hasDefaultRoute() ? SCNetworkReachabilityFlags{kSCNetworkReachabilityFlagsReachable} : 0u;
        if (isLocalInterfaceAddress(address)) return kLocal;
        return flagsForRoute(routeIPv4(raw));
    }
    const in6_addr& raw = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&raw)) return kLocal;
    if (IN6_IS_ADDR_UNSPECIFIED(&raw))
        return hasDefaultRoute() ? SCNetworkReachabilityFlags{kSCNetworkReachabilityFlagsReachable} : 0u;
    if (isLocalInterfaceAddress(address)) return kLocal;
    return flagsForRoute(routeIPv6(raw));
}

// The offline switch comes first and overrides even loopback. A name is judged by the default
// route alone.
SCNetworkReachabilityFlags currentFlags(const SCNetworkReachability::State& state) {
    if (SCNetworkIsOfflineForTesting()) return 0;
    if (state.isName) return hasDefaultRoute() ? SCNetworkReachabilityFlags{kSCNetworkReachabilityFlagsReachable} : 0u;
    return flagsForAddress(state.address);
}

bool parseNumeric(const std::string& name, sockaddr_storage& out) {
    std::string text = name;
    // Strips the brackets of an address written as in a URL: "[::1]" becomes "::1". The length
    // test leaves "[]" as it is, which then fails to parse and counts as a name.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        return true;
    }
    return false;
}

// Sends the target's callback to where it is scheduled now; it runs only if
// the scheduling has not changed by then and the target and its info owner live.
void deliver(const std::shared_ptr<SCNetworkReachability::State>& state) {
    std::shared_ptr<NSRunLoop> runLoop;
    std::vector<std::string> modes;
    dispatch_queue_t queue;
    unsigned long generation;
    {
        // Copies what is needed and releases the mutex before handing the call over, so no outside
        // code runs under it.
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->scheduled() || !state->callback) return;
        runLoop = state->runLoop.lock();
        modes = state->modes;
        queue = state->queue;
        generation = state->generation;
    }
    std::weak_ptr<SCNetworkReachability::State> weakState = state;
    // Captures the state weakly, so a waiting call does not keep a released target's state alive.
    auto call = [weakState, generation] {
        auto held = weakState.lock();
        if (!held) return;
        SCNetworkReachabilityCallBack callback;
        void* info;
        std::shared_ptr<void> owner;
        SCNetworkReachabilityRef target;
        {
            std::lock_guard<std::mutex> lock(held->mutex);
            // Any change of callback or scheduling since the call was sent makes the numbers
            // differ, and the call is dropped.
            if (held->generation != generation || !held->scheduled()) return;
            target = held->target.lock();
            callback = held->callback;
            info = held->context.info;
            if (held->hasOwner) {
                // The strong reference lasts until the callback returns, so info cannot lose its
                // owner in the middle of the call.
                owner = held->context.infoOwner.lock();
                if (!owner) return;
            }
        }
        if (!target || !callback) return;
        // Runs without the mutex, so the callback may reschedule or unschedule its own target
        // without deadlock. The flags are those of this moment, not of when the call was sent.
        callback(target, currentFlags(*held), info);
    };
    if (queue)
        dispatch_async(queue, call);
    else if (runLoop)
        runLoop->performBlock(modes, call);
}

}  // namespace

SCNetworkReachability::SCNetworkReachability(std::shared_ptr<State> state) : state_(std::move(state)) {}
SCNetworkReachability::~SCNetworkReachability() = default;

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithName(const std::string& name) {
    if (name.empty()) return nullptr;
    auto state = std::make_shared<SCNetworkReachability::State>();
    state->name = name;
    if (name == "localhost") {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&state->address);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        state->isName = false;
    } else {
        state->isName = !parseNumeric(name, state->address);
    }
    auto target = std::make_shared<SCNetworkReachability>(state);
    state->target = target;
    return target;
}

SCNetworkReachabilityRef SCNetworkReachabilityCreateWithAddress(const struct sockaddr* address) {
    if (!address || (address->sa_family != AF_INET && address->sa_family != AF_INET6)) return nullptr;
    auto state = std::make_shared<SCNetworkReachability::State>();
    // Copies only the size of the address family, because the caller's structure may be much
    // smaller than sockaddr_storage.
    std::memcpy(&state->address, address, address->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
    char text[INET6_ADDRSTRLEN] = "";
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    else
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
    state->name = text;
    auto target = std::make_shared<SCNetworkReachability>(state);
    state->target = target;
    return target;
}

bool SCNetworkReachabilityGetFlags(const SCNetworkReachabilityRef& target, SCNetworkReachabilityFlags* flags) {
    // False means a missing argument only; an unreachable target answers true with flags 0.
    if (!target || !flags) return false;
    *flags = currentFlags(*target->state());
    return true;
}

bool SCNetworkReachabilitySetCallback(const SCNetworkReachabilityRef& target, SCNetworkReachabilityCallBack callback,
                                      const SCNetworkReachabilityContext* context) {
    if (!target) return false;
    auto& state = *target->state();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.callback = std::move(callback);
    state.context = context ? *context : SCNetworkReachabilityContext{};
    std::weak_ptr<void> empty;
    // An empty weak pointer is equivalent in owner order to another empty one, while one that was
    // ever given an owner differs, even after that owner has died.
    state.hasOwner = context && (context->infoOwner.owner_before(empty) || empty.owner_before(context->infoOwner));
    ++state.generation;
    return true;
}

bool SCNetworkReachabilityScheduleWithRunLoop(const SCNetworkReachabilityRef& target,
                                              const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    if (!target || !runLoop) return false;
    const auto& state = target->state();
    bool first;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (state->queue) return false;
        // Modes belong to one run loop, so scheduling on another one, or after the recorded one
        // has gone, starts a new list and counts as first again.
        if (state->runLoop.lock() != runLoop) state->modes.clear();
        first = state->modes.empty();
        state->runLoop = runLoop;
        if (std::find(state->modes.begin(), state->modes.end(), mode) == state->modes.end())
            state->modes.push_back(mode);
        ++state->generation;
    }
    registerScheduled(state);
    // Called after the lock above is released, because deliver takes the same mutex.
    if (first && state->isName) deliver(state);
    return true;
}

bool SCNetworkReachabilityUnscheduleFromRunLoop(const SCNetworkReachabilityRef& target,
                                                const std::shared_ptr<NSRunLoop>& runLoop, const std::string& mode) {
    if (!target || !runLoop) return false;
    auto& state = *target->state();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.runLoop.lock() != runLoop) return false;
    auto found = std::find(state.modes.begin(), state.modes.end(), mode);
    if (found == state.modes.end()) return false;
    state.modes.erase(found);
    // Drops calls already sent but not yet run. The registry entry may stay, since deliver ignores
    // a state that is no longer scheduled.
    ++state.generation;
    return true;
}

// A null queue ends the scheduling. Only going from no queue to a queue counts as first; replacing
// one queue with another sends no call by itself.
bool SCNetworkReachabilitySetDispatchQueue(const SCNetworkReachabilityRef& target, const dispatch_queue_t& queue) {
    if (!target) return false;
    const auto& state = target->state();
    bool first;
    {
        std::lock_guard<std::mutex> lock(state->mutex);
        if (!state->modes.empty()) return false;
        first = !state->queue && queue;
        state->queue = queue;
        ++state->generation;
    }
    if (queue) registerScheduled(state);
    if (first && state->isName) deliver(state);
    return true;
}

void SCNetworkSetOfflineForTesting(bool offline) {
    // Stored before any delivery, so the callbacks compute their flags with the new setting.
    offlineSwitch.store(offline);
    std::vector<std::shared_ptr<SCNetworkReachability::State>> scheduled;
    {
        std::lock_guard<std::mutex> lock(registryMutex);
        auto& list = registry();
        list.erase(std::remove_if(list.begin(), list.end(), [](const auto& entry) { return entry.expired(); }),
                   list.end());
        for (const auto& entry : list)
            if (auto state = entry.lock()) scheduled.push_back(state);
    }
    for (const auto& state : scheduled) deliver(state);
}

bool SCNetworkIsOfflineForTesting() {
    if (offlineSwitch.load()) return true;
    // Only the exact value "1" counts. While it is set, turning the switch off does not bring the
    // network back.
    const char* variable = std::getenv("WAYMINDER_NETWORK_OFFLINE");
    return variable && std::strcmp(variable, "1") == 0;
}
