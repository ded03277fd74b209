// The tag manager's data layer: one shared, nested key-value model. Pushed
// maps are merged deeply into it and announced to the listeners; a push that
// carries a lifetime ("tk" -> "lifetime") is also saved through a persistent
// store and pushed again, from the store, when the next data layer starts.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"

// A flattened key (dotted) with its value.
class TKKeyValue : public NSObject {
public:
    TKKeyValue(std::shared_ptr<NSString> key, id value) : key_(std::move(key)), value_(std::move(value)) {}
    const std::shared_ptr<NSString>& key() const { return key_; }
    const id& value() const { return value_; }
    std::size_t hash() const override;
    std::shared_ptr<NSString> description() const override;
    std::string className() const override { return "TKKeyValue"; }

protected:
    bool equals(const NSObject& other) const override;

private:
    std::shared_ptr<NSString> key_;
    id value_;
};

using TKKeyValues = std::vector<std::shared_ptr<TKKeyValue>>;

class TKDataLayerListener {
public:
    virtual ~TKDataLayerListener() = default;
    // The map exactly as it was pushed, on the pushing thread.
    virtual void changed(const std::shared_ptr<NSDictionary>& update) = 0;
};

class TKDataLayerPersistentStoreCallback {
public:
    virtual ~TKDataLayerPersistentStoreCallback() = default;
    virtual void onKeyValuesLoaded(const TKKeyValues& keyValues) = 0;
};

class TKDataLayerPersistentStore {
public:
    virtual ~TKDataLayerPersistentStore() = default;
    virtual void saveKeyValues(const TKKeyValues& keyValues, uint64_t lifetimeInMillis) = 0;
    virtual void loadSaved(std::shared_ptr<TKDataLayerPersistentStoreCallback> callback) = 0;
    virtual void clearKeysWithPrefix(const std::shared_ptr<NSString>& prefix) = 0;
};

// Keeps nothing; answers a load at once, on the calling thread, with nothing.
class TKNoopDataLayerPersistentStore : public TKDataLayerPersistentStore {
public:
    void saveKeyValues(const TKKeyValues&, uint64_t) override {}
    void loadSaved(std::shared_ptr<TKDataLayerPersistentStoreCallback> callback) override;
    void clearKeysWithPrefix(const std::shared_ptr<NSString>&) override {}
};

class TKDataLayer : public NSObject {
public:
    // A data layer with the no-op store, and one with the given store; both
    // start restoring the saved values at once.
    static std::shared_ptr<TKDataLayer> dataLayer();
    static std::shared_ptr<TKDataLayer> dataLayerWithPersistentStore(std::shared_ptr<TKDataLayerPersistentStore> store);

    // Placed in a pushed list: leave the stored element unchanged.
    static const id& objectNotPresent();

    // Waits until the saved values are restored (except on the thread that
    // restores them), then merges the map and notifies the listeners. A
    // listener that keeps pushing raises "TKListenerPushLoop" after the 501st
    // merge of one outermost push.
    void push(const std::shared_ptr<NSDictionary>& update);
    void pushValue(const id& value, const std::shared_ptr<NSString>& key);
    // The value at a dotted key, or nil. A container comes back as a copy made
    // under the model's lock (merges change stored containers in place, on
    // other threads); scalars and the null object are the stored objects.
    id get(const std::shared_ptr<NSString>& key) const;
    void registerListener(const std::shared_ptr<TKDataLayerListener>& listener);
    void unregisterListener(const std::shared_ptr<TKDataLayerListener>& listener);
    // Pushes the prefix as null, then clears the store's keys under it.
    void clearPersistentKeysWithPrefix(const std::shared_ptr<NSString>& prefix);
    // The store's answer to the restore.
    void onKeyValuesLoaded(const TKKeyValues& keyValues);
    bool isPersistentStoreLoaded() const { return loaded_.load(); }
    const std::shared_ptr<TKDataLayerPersistentStore>& persistentStore() const { return persistentStore_; }
    // The push lock, held by the caller until the lock is dropped, once the
    // saved values are restored (as a push waits for them). The rule runtime
    // takes it before its own lock, so that every thread takes the two in
    // the same order (docs/ARCHITECTURE.md).
    std::unique_lock<std::recursive_mutex> lendPushLock();

    // The map of a dotted key: "a.b.c", v -> {a: {b: {c: v}}}.
    static std::shared_ptr<NSMutableDictionary> expandKey(const id& key, const id& value);
    // The lifetime text in milliseconds, or nothing (logged). Saturates.
    static std::optional<uint64_t> parseLifetime(const std::shared_ptr<NSString>& text);

    std::string className() const override { return "TKDataLayer"; }

    explicit TKDataLayer(std::shared_ptr<TKDataLayerPersistentStore> store);

private:
    void loadSavedMaps();
    void pushWithoutWaitingForSaved(const std::shared_ptr<NSDictionary>& update);
    void processQueuedUpdates();
    void processUpdate(const std::shared_ptr<NSDictionary>& update);
    void notifyListeners(const std::shared_ptr<NSDictionary>& update);
    void savePersistentlyIfNeeded(const std::shared_ptr<NSDictionary>& update);

    std::shared_ptr<TKDataLayerPersistentStore> persistentStore_;
    mutable std::mutex modelLock_;
    std::shared_ptr<NSMutableDictionary> model_;
    std::mutex listenersLock_;
    std::vector<std::shared_ptr<TKDataLayerListener>> listeners_;
    // Guarded by the push lock; the oldest map at the back.
    std::deque<std::shared_ptr<NSDictionary>> updateQueue_;
    std::recursive_mutex pushLock_;
    std::atomic<int64_t> pushDepth_{0};
    std::mutex loadingLock_;
    std::condition_variable loadingCondition_;
    std::atomic<bool> loaded_{false};
    // The thread restoring the saved values: its pushes do not wait.
    std::atomic<std::thread::id> restoringThread_{};
};
