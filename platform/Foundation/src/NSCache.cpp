/*
 * Keeps objects by key up to optional cost and count limits, dropping the least recently used
 * first. A list holds the entries in order of use and a hash index maps a key to its list node, so
 * lookup, replacement and removal need no scan. Lookups and inserts move entries to the front, and
 * trim takes them from the back. One mutex guards both containers, the running cost and the
 * limits, so they change together.
 */
#include "Foundation/NSCache.h"

#include <list>
#include <mutex>
#include <unordered_map>

#include "Foundation/NSException.h"

struct NSCache::Core {
    struct Entry {
        id key;
        id object;
        std::size_t cost;
    };
    using List = std::list<Entry>;

    // Moves the least recently used entries over the limits to evicted.
    void trim(List& evicted);

    mutable std::mutex mutex;
    List entries;  // most recently used first
    // List iterators stay valid when nodes are spliced, so reordering entries needs no change
    // here.
    std::unordered_map<id, List::iterator, NSObjectHash, NSObjectEqual> index;
    std::size_t totalCost = 0;
    // For both limits, 0 means no limit.
    std::size_t totalCostLimit = 0;
    std::size_t countLimit = 0;
};

NSCache::NSCache() : core_(std::make_unique<Core>()) {}

NSCache::~NSCache() = default;

// Evicted and replaced objects are released only after the lock is given up,
// so their destructors may use the cache.

id NSCache::objectForKey(const id& key) {
    if (!key) return nullptr;
    std::lock_guard<std::mutex> lock(core_->mutex);
    auto it = core_->index.find(key);
    if (it == core_->index.end()) return nullptr;
    // Splicing relinks the node at the front without copying it, and this is what makes a lookup
    // count as a use.
    core_->entries.splice(core_->entries.begin(), core_->entries, it->second);
    return it->second->object;
}

void NSCache::setObjectForKey(const id& object, const id& key, std::size_t cost) {
    if (!key) NSException::raise(NSInvalidArgumentException, "-[NSCache setObject:forKey:cost:]: key is nil");
    if (!object)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSCache setObject:forKey:cost:]: attempt to insert nil value");
    // Declared before the lock so that it is destroyed after it; swapping the two lines would run
    // destructors with the mutex held.
    Core::List released;
    std::lock_guard<std::mutex> lock(core_->mutex);
    auto it = core_->index.find(key);
    if (it != core_->index.end()) {
        // The old entry goes first, so replacing a key neither counts twice nor keeps the old
        // value when the new one is too costly.
        core_->totalCost -= it->second->cost;
        released.splice(released.end(), core_->entries, it->second);
        core_->index.erase(it);
    }
    // Too costly to keep at all: it would only push out everything else.
    if (core_->totalCostLimit && cost > core_->totalCostLimit) return;
    core_->entries.push_front(Core::Entry{key, object, cost});
    core_->index.emplace(key, core_->entries.begin());
    core_->totalCost += cost;
    core_->trim(released);
}

void NSCache::removeObjectForKey(const id& key) {
    if (!key) return;
    Core::List released;
    std::lock_guard<std::mutex> lock(core_->mutex);
    auto it = core_->index.find(key);
    if (it == core_->index.end()) return;
    core_->totalCost -= it->second->cost;
    released.splice(released.end(), core_->entries, it->second);
    core_->index.erase(it);
}

void NSCache::removeAllObjects() {
    Core::List released;
    std::lock_guard<std::mutex> lock(core_->mutex);
    released.swap(core_->entries);
    core_->index.clear();
    core_->totalCost = 0;
}

std::size_t NSCache::totalCostLimit() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->totalCostLimit;
}

void NSCache::setTotalCostLimit(std::size_t limit) {
    Core::List released;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->totalCostLimit = limit;
    core_->trim(released);
}

std::size_t NSCache::countLimit() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->countLimit;
}

void NSCache::setCountLimit(std::size_t limit) {
    Core::List released;
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->countLimit = limit;
    core_->trim(released);
}

void NSCache::Core::trim(List& evicted) {
    // With a cost limit of 10, adding cost 5 to entries of 4 and 4 gives 13; dropping the oldest
    // leaves 9 and the loop stops.
    while (!entries.empty() &&
           ((totalCostLimit && totalCost > totalCostLimit) || (countLimit && entries.size() > countLimit))) {
        auto last = std::prev(entries.end());
        totalCost -= last->cost;
        index.erase(last->key);
        evicted.splice(evicted.end(), entries, last);
    }
}
