// A thread-safe key-to-object cache that evicts on its own, least recently
// used first, whenever it holds more than countLimit objects or more than
// totalCostLimit in total cost (a limit of 0 means no limit).
//
// Keys are kept (not copied) and compared like dictionary keys, with isEqual
// and hash: objects without value equality of their own are therefore told
// apart by identity, strings and numbers by value. An object whose cost alone
// exceeds the total cost limit is not kept (and evicts nothing); it still
// replaces an earlier object under its key.
#pragma once

#include <cstddef>
#include <memory>

#include "Foundation/NSObject.h"

class NSCache : public NSObject {
public:
    NSCache();
    ~NSCache() override;

    // nil for a nil or unknown key. A hit counts as a use.
    id objectForKey(const id& key);
    // Raises NSInvalidArgumentException for a nil object or key.
    void setObjectForKey(const id& object, const id& key) { setObjectForKey(object, key, 0); }
    void setObjectForKey(const id& object, const id& key, std::size_t cost);
    void removeObjectForKey(const id& key);
    void removeAllObjects();

    std::size_t totalCostLimit() const;
    void setTotalCostLimit(std::size_t limit);
    std::size_t countLimit() const;
    void setCountLimit(std::size_t limit);

    std::string className() const override { return "NSCache"; }

private:
    // The entries, their index, the limits and the lock (NSCache.cpp).
    struct Core;
    const std::unique_ptr<Core> core_;
};
