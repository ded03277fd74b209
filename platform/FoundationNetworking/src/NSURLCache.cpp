/*
 * Keeps URL responses in a list ordered by last use and drops entries from the back while their
 * summed cost exceeds the memory capacity. Lookup, store and removal build the same key from a
 * request's method and URL, so header fields play no part in a match. A mutex in each cache guards
 * its entries, usage and capacities; a separate one guards the pointer to the shared cache.
 */
#include "FoundationNetworking/NSURLCache.h"

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"

NSCachedURLResponse::NSCachedURLResponse(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> data,
                                         std::shared_ptr<NSDictionary> userInfo, NSURLCacheStoragePolicy storagePolicy)
    : response_(std::move(response)),
      data_(std::move(data)),
      userInfo_(std::move(userInfo)),
      storagePolicy_(storagePolicy) {}

namespace {
std::mutex sharedMutex;
std::shared_ptr<NSURLCache>& sharedSlot() {
    // The pointer is never deleted, so the shared cache outlasts other static objects at exit.
    static auto* cache =
        new std::shared_ptr<NSURLCache>(std::make_shared<NSURLCache>(512 * 1024, 10 * 1024 * 1024, ""));
    return *cache;
}

std::string keyFor(const std::shared_ptr<NSURLRequest>& request) {
    if (!request || !request->URL()) return {};
    return request->HTTPMethod()->text() + " " + request->URL()->absoluteString()->text();
}
}  // namespace

std::shared_ptr<NSURLCache> NSURLCache::sharedURLCache() {
    std::lock_guard<std::mutex> lock(sharedMutex);
    return sharedSlot();
}

void NSURLCache::setSharedURLCache(const std::shared_ptr<NSURLCache>& cache) {
    if (!cache) return;
    std::lock_guard<std::mutex> lock(sharedMutex);
    sharedSlot() = cache;
}

NSURLCache::NSURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath)
    : memoryCapacity_(memoryCapacity), diskCapacity_(diskCapacity), diskPath_(std::move(diskPath)) {}

std::shared_ptr<NSCachedURLResponse> NSURLCache::cachedResponseForRequest(
    const std::shared_ptr<NSURLRequest>& request) {
    std::string key = keyFor(request);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key == key) {
            // splice() relinks the node at the front without copying it, which marks the entry as
            // the most recently used.
            entries_.splice(entries_.begin(), entries_, it);
            return entries_.front().cached;
        }
    return nullptr;
}

void NSURLCache::storeCachedResponse(const std::shared_ptr<NSCachedURLResponse>& cached,
                                     const std::shared_ptr<NSURLRequest>& request) {
    std::string key = keyFor(request);
    if (!cached || key.empty() || cached->storagePolicy() == NSURLCacheStoragePolicy::NotAllowed) return;
    // A body of 1000 bytes under a 20-character key costs 1000 + 20 + 256 = 1276.
    std::size_t cost = (cached->data() ? cached->data()->length() : 0) + key.size() + 256;
    std::lock_guard<std::mutex> lock(mutex_);
    // The old entry goes before the size check, so a new answer too large to keep still replaces
    // the outdated one.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key == key) {
            usage_ -= it->cost;
            entries_.erase(it);
            break;
        }
    // Pushing such an entry would make trim() evict everything, the new entry included.
    if (cost > memoryCapacity_) return;
    entries_.push_front(Entry{key, cached, cost});
    usage_ += cost;
    trim();
}

// The caller must hold mutex_. It is not recursive, so locking it again here would deadlock.
void NSURLCache::trim() {
    while (usage_ > memoryCapacity_ && !entries_.empty()) {
        usage_ -= entries_.back().cost;
        entries_.pop_back();
    }
}

void NSURLCache::removeCachedResponseForRequest(const std::shared_ptr<NSURLRequest>& request) {
    std::string key = keyFor(request);
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->key == key) {
            usage_ -= it->cost;
            entries_.erase(it);
            return;
        }
}

void NSURLCache::removeAllCachedResponses() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    usage_ = 0;
}

std::size_t NSURLCache::memoryCapacity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return memoryCapacity_;
}

void NSURLCache::setMemoryCapacity(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    memoryCapacity_ = bytes;
    // A lowered capacity takes effect at once, not at the next store.
    trim();
}

std::size_t NSURLCache::diskCapacity() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return diskCapacity_;
}

void NSURLCache::setDiskCapacity(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    diskCapacity_ = bytes;
}

std::size_t NSURLCache::currentMemoryUsage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return usage_;
}
