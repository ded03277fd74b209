// The hit store: hits waiting to be sent and the installation's client id, in
// two SQLite stores of the object store in the Library folder: the current
// "analytics-v3.sql" and the legacy "analytics-v2.sql", whose hits are sent
// (converted) before the current store's and which holds the client id.
//
// Every operation runs on "ATKThread" and may be called from any thread:
// callers elsewhere wait for their work to be done there.
//
// A store file that SQLite finds corrupt or not a database, or that holds no
// store of its model, is deleted and made anew (its hits are lost, with the
// client id for the legacy store). A store that cannot be opened for another
// reason (out of reach rather than damaged) is left as it is, with one
// warning, and the session keeps that store's rows in memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "CoreData/NSManagedObjectContext.h"
#include "CoreData/NSManagedObjectModel.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"

class ATKDataStore : public NSObject {
public:
    ATKDataStore();
    ~ATKDataStore() override;

    // A new store; its set-up is posted to "ATKThread" at once.
    static std::shared_ptr<ATKDataStore> dataStore();

    // Inserts a hit {"timestamp", "parameters"} into the current store
    // ("timestamp" = now when missing) with a permanent identifier; no save.
    void addHit(const std::shared_ptr<NSDictionary>& hit);
    // Up to limit (0: all) oldest hits of the store being read, pending changes
    // included, as {"timestamp", "parameters", "objectID"}; legacy hits converted.
    std::shared_ptr<NSArray> fetchHitsWithLimit(std::size_t limit, std::shared_ptr<NSError>* error);
    // Deletes the rows with these identifiers; rows already gone are skipped. No save.
    bool deleteHitsWithIds(const std::shared_ptr<NSArray>& objectIDs, std::shared_ptr<NSError>* error);
    // Every hit of the legacy store, then of the current store. No save.
    bool deleteAllHits(std::shared_ptr<NSError>* error);
    // Hits of the current store plus those of the legacy store while it is
    // read; -1 on error.
    long hitCount(std::shared_ptr<NSError>* error);
    // Deletes hits beyond maxHitCount (oldest first), saves both stores, and
    // moves reading to the current store once the legacy one is empty.
    bool save(std::shared_ptr<NSError>* error);

    // The cached client id; the first call waits for the set-up.
    std::shared_ptr<NSString> clientId();
    // Caches the id and writes it to the legacy store.
    void setClientId(const std::shared_ptr<NSString>& clientId);

    std::size_t maxHitCount() const { return maxHitCount_.load(); }
    void setMaxHitCount(std::size_t count) { maxHitCount_.store(count); }

    // Closes both stores (for deleting their files afterwards); later
    // operations find no store.
    void close();

    // The path or file URL of a file in the Library folder; nil when there is none.
    static std::shared_ptr<NSString> databaseFullPath(const std::string& name);
    static std::shared_ptr<NSURL> databaseFullURL(const std::string& name);
    // Removes a store file with its "-wal", "-shm" and "-journal" siblings.
    static void deleteStoreFiles(const std::shared_ptr<NSURL>& url);
    static std::shared_ptr<NSThread> thread();

    std::string className() const override { return "ATKDataStore"; }

private:
    using Block = std::function<id(std::shared_ptr<NSError>* error)>;
    // The one road into the store: runs block on "ATKThread" (waiting for it
    // from other threads). Before the set-up has made the contexts it does
    // nothing; an exception raised by the block becomes an error in
    // NSSQLiteErrorDomain with code -1.
    id performBlockAndWait(const Block& block, std::shared_ptr<NSError>* error, bool needsContexts = true);
    // Logs failures as "Datastore error: %@" when the caller passed no error.
    static void report(const std::shared_ptr<NSError>& failure, std::shared_ptr<NSError>* error);

    void setUp();
    void onExit();
    std::shared_ptr<NSManagedObjectContext> contextWithModel(const std::shared_ptr<NSManagedObjectModel>& model,
                                                             const std::shared_ptr<NSURL>& url);
    std::shared_ptr<NSArray> fetchFrom(const std::shared_ptr<NSManagedObjectContext>& context, std::size_t limit,
                                       std::shared_ptr<NSError>* error);
    long countIn(const std::shared_ptr<NSManagedObjectContext>& context, std::shared_ptr<NSError>* error);
    bool deleteExcessHits(std::shared_ptr<NSError>* error);
    bool deleteIds(const std::shared_ptr<NSArray>& objectIDs, std::shared_ptr<NSError>* error);
    bool writeClientId(const std::shared_ptr<NSString>& clientId, std::shared_ptr<NSError>* error);

    // Touched on "ATKThread" only.
    std::shared_ptr<NSManagedObjectContext> oldContext_;
    std::shared_ptr<NSManagedObjectContext> context_;
    std::shared_ptr<NSManagedObjectContext> currentContext_;
    bool setUpDone_ = false;

    std::atomic<std::size_t> maxHitCount_{2000};
    std::mutex clientIdMutex_;
    std::shared_ptr<NSString> clientId_;
    std::vector<id> observers_;
};
