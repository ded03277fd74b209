#include "Foundation/NSSynchronized.h"

#include <functional>
#include <mutex>
#include <unordered_map>

namespace {

struct Monitor {
    std::recursive_mutex mutex;
    const void* key = nullptr;
    long users = 0;  // threads holding or waiting; guarded by the stripe's mutex
};

// Monitors by key, spread over stripes so that unrelated objects rarely share
// the table's mutex. The table's mutex is held only to find a monitor, never
// while waiting for one.
struct Stripe {
    std::mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<Monitor>> monitors;
};

constexpr std::size_t kStripeCount = 64;

Stripe& stripeFor(const void* key) {
    static auto* stripes = new Stripe[kStripeCount];  // lives as long as the process
    return stripes[(std::hash<const void*>()(key) >> 4) % kStripeCount];
}

}  // namespace

NSSynchronizedScope::NSSynchronizedScope(const void* key, Key) : monitor_(nullptr) {
    if (!key) return;
    Stripe& stripe = stripeFor(key);
    Monitor* monitor;
    {
        std::lock_guard<std::mutex> guard(stripe.mutex);
        auto& slot = stripe.monitors[key];
        if (!slot) {
            slot = std::make_unique<Monitor>();
            slot->key = key;
        }
        monitor = slot.get();
        ++monitor->users;
    }
    monitor->mutex.lock();
    monitor_ = monitor;
}

NSSynchronizedScope::~NSSynchronizedScope() {
    if (!monitor_) return;
    auto* monitor = static_cast<Monitor*>(monitor_);
    monitor->mutex.unlock();
    Stripe& stripe = stripeFor(monitor->key);
    std::lock_guard<std::mutex> guard(stripe.mutex);
    if (--monitor->users == 0) stripe.monitors.erase(monitor->key);
}
