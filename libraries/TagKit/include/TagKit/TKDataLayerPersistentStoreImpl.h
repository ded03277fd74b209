// The data layer's persistent store: the flattened records of every push that
// carried a lifetime, each with its expiry, in one SQLite table of
// "tagmanager.db" in the Library folder. All database work runs on one serial
// operation queue; the database is opened for each operation and closed after it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSOperationQueue.h"
#include "TagKit/TKDataLayer.h"

struct sqlite3;
struct sqlite3_stmt;

class TKKeyAndSerialized : public NSObject {
public:
    TKKeyAndSerialized(std::shared_ptr<NSString> key, std::shared_ptr<NSData> serialized)
        : key_(std::move(key)), serialized_(std::move(serialized)) {}
    const std::shared_ptr<NSString>& key() const { return key_; }
    const std::shared_ptr<NSData>& serialized() const { return serialized_; }
    std::shared_ptr<NSString> description() const override;

private:
    std::shared_ptr<NSString> key_;
    std::shared_ptr<NSData> serialized_;
};

class TKDataLayerPersistentStoreImpl : public TKDataLayerPersistentStore {
public:
    TKDataLayerPersistentStoreImpl();
    TKDataLayerPersistentStoreImpl(std::string databaseName, uint32_t maxNumStoredItems,
                                   std::shared_ptr<NSOperationQueue> operationQueue);
    ~TKDataLayerPersistentStoreImpl() override;

    // Archives the values on the calling thread (a value that cannot be
    // archived raises NSInvalidArgumentException here), then queues the save.
    void saveKeyValues(const TKKeyValues& keyValues, uint64_t lifetimeInMillis) override;
    void loadSaved(std::shared_ptr<TKDataLayerPersistentStoreCallback> callback) override;
    void clearKeysWithPrefix(const std::shared_ptr<NSString>& prefix) override;

    const std::string& databaseName() const { return databaseName_; }
    uint64_t maxNumStoredItems() const { return maxNumStoredItems_.load(); }
    void setMaxNumStoredItems(uint64_t count) { maxNumStoredItems_.store(count); }
    const std::shared_ptr<NSOperationQueue>& operationQueue() const { return operationQueue_; }

private:
    struct State;
    std::string databaseName_;
    std::atomic<uint64_t> maxNumStoredItems_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
    // The connection and statements, used on the queue only.
    std::shared_ptr<State> state_;
};
