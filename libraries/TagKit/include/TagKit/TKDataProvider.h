// The queue of tag hits in "TK.sql": hits survive network loss and restarts
// until the tag hit dispatcher has delivered them. All work on the store runs
// on "TKThread"; callers post it and return at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CoreData/NSManagedObjectContext.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSString.h"
#include "TagKit/TKHit.h"

class TKDataProvider : public NSObject {
public:
    TKDataProvider();
    ~TKDataProvider() override;

    // A provider subscribed to the application's will-resign-active and
    // will-terminate notifications, whose store opens on "TKThread".
    static std::shared_ptr<TKDataProvider> dataProvider();

    // Queues one hit (timestamp now) and saves.
    void addHitWithURLString(const std::shared_ptr<NSString>& url);
    // Hands the oldest hits (limit 0: all) to completion on "TKThread"; nil
    // when the fetch fails. hasHits follows whether any came.
    void fetchHitsWithLimit(std::size_t limit, std::function<void(const std::shared_ptr<NSArray>& hits)> completion);
    // Deletes the hits (TKHit objects of this provider) and saves.
    void deleteHits(const std::shared_ptr<NSArray>& hits);
    // Stamps the hits that have no failure time yet with now, and saves.
    void updateFailedHits(const std::shared_ptr<NSArray>& hits);
    // Saves, and waits until the save is done.
    void onExit();

    // Whether the queue is believed to hold hits; starts true once the store is
    // open. Observable ("hasHits"); changes are announced on "TKThread".
    bool hasHits() const { return hasHits_.load(); }
    uint64_t maxHitCount() const { return maxHitCount_.load(); }
    void setMaxHitCount(uint64_t count) { maxHitCount_.store(count); }
    double maxHitAge() const { return maxHitAge_.load(); }
    void setMaxHitAge(double seconds) { maxHitAge_.store(seconds); }

    // Closes the store (its file may be deleted afterwards).
    void close();

    id valueForKey(const std::string& key) override;
    std::string className() const override { return "TKDataProvider"; }

private:
    // Runs work on "TKThread", inside the guard that drops the object store's
    // exceptions (a hit deleted by the limits while its request was under way).
    void post(std::function<void()> work, bool wait);
    void save();
    bool deleteExcessHits(std::shared_ptr<NSError>* error);
    bool deleteRequest(const std::shared_ptr<NSFetchRequest>& request, std::shared_ptr<NSError>* error);
    std::size_t hitCount(std::shared_ptr<NSError>* error);
    void setHasHits(bool value);

    std::shared_ptr<NSManagedObjectContext> context_;  // on "TKThread" only
    std::atomic<bool> hasHits_{false};
    std::atomic<uint64_t> maxHitCount_{2000};
    std::atomic<double> maxHitAge_{2592000};
    std::vector<id> observers_;
};
