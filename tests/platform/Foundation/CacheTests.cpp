/*
 * Exercises a cache bounded by total cost and by entry count, checking which entries survive each
 * store, lookup and change of limit. Lookups are steps of the scenarios as well as probes: a hit
 * makes its entry the most recently used, so the order of calls decides what is evicted next. The
 * final test has an evicted object call back into the cache from its destructor.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSCache.h"
#include "TestSupport/Raises.h"

namespace {
// A key without value equality of its own, like an expanded function call.
class CallKey : public NSObject {};

// Returns the labels whose keys hit, in the order given. Each hit refreshes its entry, so
// afterwards the last key found is the most recently used.
std::vector<std::string> contents(NSCache& cache, const std::vector<std::pair<std::string, id>>& keys) {
    std::vector<std::string> present;
    for (const auto& [label, key] : keys)
        if (cache.objectForKey(key)) present.push_back(label);
    return present;
}
}  // namespace

TEST(Cache, EvictsTheLeastRecentlyUsedWhenOverTheCostLimit) {
    auto cache = std::make_shared<NSCache>();
    cache->setTotalCostLimit(10);
    auto a = NSStr("a"), b = NSStr("b"), c = NSStr("c");
    cache->setObjectForKey(NSNum(1), a, 4);
    cache->setObjectForKey(NSNum(2), b, 4);
    EXPECT_TRUE(cache->objectForKey(a));  // a is now used more recently than b
    // The total would be 4 + 4 + 4 = 12, over the limit of 10; dropping b alone brings it to 8.
    cache->setObjectForKey(NSNum(3), c, 4);
    EXPECT_FALSE(cache->objectForKey(b));
    EXPECT_EQ(as<NSNumber>(cache->objectForKey(a))->intValue(), 1);
    EXPECT_EQ(as<NSNumber>(cache->objectForKey(c))->intValue(), 3);

    // Replacing an entry replaces its cost as well.
    cache->setObjectForKey(NSNum(4), a, 1);
    // With a now costing 1, the total is 1 + 4 + 5 = 10, exactly the limit, which is allowed. Had
    // the old cost of 4 still counted, the sum would be 13.
    cache->setObjectForKey(NSNum(5), b, 5);
    EXPECT_EQ(contents(*cache, {{"a", a}, {"b", b}, {"c", c}}), (std::vector<std::string>{"a", "b", "c"}));

    // Lowering the limit evicts at once, least recently used first.
    cache->objectForKey(c);
    cache->objectForKey(a);
    cache->objectForKey(b);
    // The costs are c 4, a 1 and b 5. Removing c leaves 6, which fits, so eviction stops there.
    cache->setTotalCostLimit(6);
    EXPECT_FALSE(cache->objectForKey(c));
    EXPECT_TRUE(cache->objectForKey(a));
    EXPECT_TRUE(cache->objectForKey(b));
}

TEST(Cache, AnObjectCostlierThanTheWholeLimitIsNotKept) {
    NSCache cache;
    cache.setTotalCostLimit(1048576);
    auto small = NSStr("small"), huge = NSStr("huge");
    cache.setObjectForKey(NSNum(1), small, 100);
    cache.setObjectForKey(NSNum(2), huge, 1048577);
    EXPECT_FALSE(cache.objectForKey(huge));
    EXPECT_TRUE(cache.objectForKey(small)) << "nothing is evicted for an object that is not kept";
    // 100 + 1048476 is exactly 1048576, so both fit.
    cache.setObjectForKey(NSNum(3), huge, 1048476);
    EXPECT_TRUE(cache.objectForKey(huge));
    EXPECT_TRUE(cache.objectForKey(small));
    cache.setObjectForKey(NSNum(4), huge, 2000000);
    EXPECT_FALSE(cache.objectForKey(huge)) << "the earlier object under the key is gone too";
}

TEST(Cache, CountLimitAndNoLimits) {
    NSCache cache;
    std::vector<id> keys;
    for (int i = 0; i < 100; ++i) {
        keys.push_back(std::make_shared<CallKey>());
        cache.setObjectForKey(NSNum(i), keys.back(), 1000000);
    }
    for (const auto& key : keys) EXPECT_TRUE(cache.objectForKey(key)) << "no limits set: nothing is evicted";
    // The loop above looked the keys up in ascending order, so the last three are the most
    // recently used and must be the ones left.
    cache.setCountLimit(3);
    int kept = 0;
    for (int i = 0; i < 100; ++i) kept += cache.objectForKey(keys[i]) != nullptr;
    EXPECT_EQ(kept, 3);
    EXPECT_TRUE(cache.objectForKey(keys[99]));
    EXPECT_TRUE(cache.objectForKey(keys[98]));
    EXPECT_TRUE(cache.objectForKey(keys[97]));
}

TEST(Cache, ObjectKeysCompareByIdentityAndStringKeysByValue) {
    NSCache cache;
    auto first = std::make_shared<CallKey>(), second = std::make_shared<CallKey>();
    cache.setObjectForKey(NSStr("one"), first);
    cache.setObjectForKey(NSStr("two"), second);
    EXPECT_EQ(cache.objectForKey(first)->descriptionText(), "one");
    EXPECT_EQ(cache.objectForKey(second)->descriptionText(), "two");
    EXPECT_FALSE(cache.objectForKey(std::make_shared<CallKey>()));

    // A macro name looked up with a string made afresh finds its entry.
    cache.setObjectForKey(NSNum(7), NSStr("macro"));
    EXPECT_EQ(as<NSNumber>(cache.objectForKey(NSStr("macro")))->intValue(), 7);
    cache.removeObjectForKey(NSStr("macro"));
    EXPECT_FALSE(cache.objectForKey(NSStr("macro")));

    cache.removeAllObjects();
    EXPECT_FALSE(cache.objectForKey(first));
}

TEST(Cache, NilIsRejectedOrIgnored) {
    NSCache cache;
    for (auto bad : {std::pair<id, id>{nullptr, NSStr("k")}, std::pair<id, id>{NSStr("v"), nullptr}})
        EXPECT_RAISES(NSInvalidArgumentException, cache.setObjectForKey(bad.first, bad.second, 1)) << "nil accepted";
    EXPECT_FALSE(cache.objectForKey(nullptr));
    cache.removeObjectForKey(nullptr);
}

TEST(Cache, EvictedObjectsMayUseTheCacheAsTheyGoAway) {
    struct Tenant : NSObject {
        NSCache* cache;
        id ownKey;
        // Runs in the middle of a store, so the cache must be consistent again before it lets go
        // of an evicted object.
        ~Tenant() override { cache->objectForKey(ownKey); }
    };
    NSCache cache;
    cache.setCountLimit(1);
    auto k1 = NSStr("1"), k2 = NSStr("2");
    {
        // The block ends the test's own reference, so that the eviction below destroys the tenant.
        auto tenant = std::make_shared<Tenant>();
        tenant->cache = &cache;
        tenant->ownKey = k1;
        cache.setObjectForKey(tenant, k1);
    }
    cache.setObjectForKey(NSNum(2), k2);  // evicts the tenant, whose destructor reads the cache
    EXPECT_FALSE(cache.objectForKey(k1));
    EXPECT_TRUE(cache.objectForKey(k2));
}
