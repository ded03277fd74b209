#include "Foundation/NSCache.h"

#include "Foundation/NSException.h"

// Evicted and replaced objects are released only after the lock is given up,
// so their destructors may use the cache.

id NSCache::objectForKey(const id& key) {
    if (!key) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, it->second);
    return it->second->object;
}

void NSCache::setObjectForKey(const id& object, const id& key, std::size_t cost) {
    if (!key) NSException::raise(NSInvalidArgumentException, "-[NSCache setObject:forKey:cost:]: key is nil");
    if (!object)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSCache setObject:forKey:cost:]: attempt to insert nil value");
    List released;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(key);
    if (it != index_.end()) {
        totalCost_ -= it->second->cost;
        released.splice(released.end(), entries_, it->second);
        index_.erase(it);
    }
    // Too costly to keep at all: it would only push out everything else.
    if (totalCostLimit_ && cost > totalCostLimit_) return;
    entries_.push_front(Entry{key, object, cost});
    index_.emplace(key, entries_.begin());
    totalCost_ += cost;
    trim(released);
}

void NSCache::removeObjectForKey(const id& key) {
    if (!key) return;
    List released;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return;
    totalCost_ -= it->second->cost;
    released.splice(released.end(), entries_, it->second);
    index_.erase(it);
}

void NSCache::removeAllObjects() {
    List released;
    std::lock_guard<std::mutex> lock(mutex_);
    released.swap(entries_);
    index_.clear();
    totalCost_ = 0;
}

std::size_t NSCache::totalCostLimit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return totalCostLimit_;
}

void NSCache::setTotalCostLimit(std::size_t limit) {
    List released;
    std::lock_guard<std::mutex> lock(mutex_);
    totalCostLimit_ = limit;
    trim(released);
}

std::size_t NSCache::countLimit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return countLimit_;
}

void NSCache::setCountLimit(std::size_t limit) {
    List released;
    std::lock_guard<std::mutex> lock(mutex_);
    countLimit_ = limit;
    trim(released);
}

void NSCache::trim(List& evicted) {
    while (!entries_.empty() &&
           ((totalCostLimit_ && totalCost_ > totalCostLimit_) || (countLimit_ && entries_.size() > countLimit_))) {
        auto last = std::prev(entries_.end());
        totalCost_ -= last->cost;
        index_.erase(last->key);
        evicted.splice(evicted.end(), entries_, last);
    }
}
