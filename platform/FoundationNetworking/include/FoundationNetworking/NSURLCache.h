// The URL cache: answers kept by request, limited by memory capacity.
//
// Entries are kept in memory, least recently used first out. The disk capacity
// is kept and reported, but nothing is written to disk: the cache lives as long
// as the process. Connections store GET answers with status 200 that do not say
// "no-store" (after asking the delegate), when an answer's bytes fit in a twentieth
// of the memory capacity; they read the cache only under the cache policies
// NSURLRequestReturnCacheDataElseLoad and NSURLRequestReturnCacheDataDontLoad.
#pragma once

#include <list>
#include <mutex>
#include <string>

#include "Foundation/NSObject.h"

class NSData;
class NSDictionary;
class NSURLRequest;
class NSURLResponse;

enum class NSURLCacheStoragePolicy { Allowed = 0, AllowedInMemoryOnly = 1, NotAllowed = 2 };

class NSCachedURLResponse : public NSObject {
public:
    NSCachedURLResponse(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> data,
                        std::shared_ptr<NSDictionary> userInfo = nullptr,
                        NSURLCacheStoragePolicy storagePolicy = NSURLCacheStoragePolicy::Allowed);
    std::shared_ptr<NSURLResponse> response() const { return response_; }
    std::shared_ptr<NSData> data() const { return data_; }
    std::shared_ptr<NSDictionary> userInfo() const { return userInfo_; }
    NSURLCacheStoragePolicy storagePolicy() const { return storagePolicy_; }
    std::string className() const override { return "NSCachedURLResponse"; }

private:
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSData> data_;
    std::shared_ptr<NSDictionary> userInfo_;
    NSURLCacheStoragePolicy storagePolicy_;
};

class NSURLCache : public NSObject {
public:
    // The process's cache; at first 512 KiB in memory and 10 MiB on disk.
    static std::shared_ptr<NSURLCache> sharedURLCache();
    static void setSharedURLCache(const std::shared_ptr<NSURLCache>& cache);

    NSURLCache(std::size_t memoryCapacity, std::size_t diskCapacity, std::string diskPath);

    // The answer kept for a request with the same URL and method; nil when none.
    std::shared_ptr<NSCachedURLResponse> cachedResponseForRequest(const std::shared_ptr<NSURLRequest>& request);
    // Keeps an answer (replacing one for the same request) unless its policy is
    // NotAllowed or it exceeds the memory capacity; evicts the least recently used.
    void storeCachedResponse(const std::shared_ptr<NSCachedURLResponse>& cached,
                             const std::shared_ptr<NSURLRequest>& request);
    void removeCachedResponseForRequest(const std::shared_ptr<NSURLRequest>& request);
    void removeAllCachedResponses();

    std::size_t memoryCapacity() const;
    void setMemoryCapacity(std::size_t bytes);
    std::size_t diskCapacity() const;
    void setDiskCapacity(std::size_t bytes);
    std::size_t currentMemoryUsage() const;
    std::size_t currentDiskUsage() const { return 0; }

    std::string className() const override { return "NSURLCache"; }

private:
    struct Entry {
        std::string key;
        std::shared_ptr<NSCachedURLResponse> cached;
        std::size_t cost;
    };
    void trim();
    mutable std::mutex mutex_;
    std::size_t memoryCapacity_;
    std::size_t diskCapacity_;
    std::string diskPath_;
    std::size_t usage_ = 0;
    std::list<Entry> entries_;  // most recently used first
};
