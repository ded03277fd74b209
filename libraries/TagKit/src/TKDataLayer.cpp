/*
 * Holds a nested key-value model that is changed by pushing updates. A push is queued, merged into
 * the model and announced to the listeners by the outermost push on the lock-holding thread, then
 * saved if it names a lifetime. Pushes from other threads wait until the store has delivered its
 * saved values, so a layer has to come from the factory methods, which start that load. pushLock_
 * orders the pushes, modelLock_ guards the model and listenersLock_ the listener list; neither of
 * the last two is held while listeners run.
 */
#include "TagKit/TKDataLayer.h"

#include <algorithm>
#include <limits>

#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSTextCheckingResult.h"
#include "TKScopeExit.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKTypes.h"

namespace {

constexpr int kMaximumMergesPerPush = 500;

void mergeMap(const NSDictionary& source, NSMutableDictionary& target);

// Merges by position: [x, marker, z] into [a, b] gives [x, b, z], where the marker is
// objectNotPresent(). The target is first padded with NSNull so that each source index exists, and
// elements beyond the source's end stay.
void mergeList(const NSArray& source, NSMutableArray& target) {
    while (target.count() < source.count()) target.addObject(NSNull::null());
    for (std::size_t i = 0; i < source.count(); ++i) {
        const id value = source.objectAtIndex(i);
        if (const auto list = as<NSArray>(value)) {
            auto element = as<NSMutableArray>(target.objectAtIndex(i));
            // An element that is no mutable list gives way to a new one. The source's own list is
            // never stored, so the model shares no container with the caller.
            if (!element) {
                element = NSMutableArray::array();
                target.replaceObjectAtIndex(i, element);
            }
            mergeList(*list, *element);
        } else if (const auto map = as<NSDictionary>(value)) {
            auto element = as<NSMutableDictionary>(target.objectAtIndex(i));
            if (!element) {
                element = NSMutableDictionary::dictionary();
                target.replaceObjectAtIndex(i, element);
            }
            mergeMap(*map, *element);
        } else if (value != TKDataLayer::objectNotPresent()) {
            target.replaceObjectAtIndex(i, value);
        }
    }
}

// Keys missing from the source keep their values: {a: {b: 1}} merged with {a: {c: 2}} gives {a:
// {b: 1, c: 2}}, and {a: 3} after that replaces the whole inner map. An empty list or map in the
// source removes nothing.
void mergeMap(const NSDictionary& source, NSMutableDictionary& target) {
    source.enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        if (const auto list = as<NSArray>(value)) {
            auto entry = as<NSMutableArray>(target.objectForKey(key));
            if (!entry) {
                entry = NSMutableArray::array();
                target.setObjectForKey(entry, key);
            }
            mergeList(*list, *entry);
        } else if (const auto map = as<NSDictionary>(value)) {
            auto entry = as<NSMutableDictionary>(target.objectForKey(key));
            if (!entry) {
                entry = NSMutableDictionary::dictionary();
                target.setObjectForKey(entry, key);
            }
            mergeMap(*map, *entry);
        } else {
            target.setObjectForKey(value, key);
        }
    });
}

// A copy of the containers the model made, down to the scalars (which are
// never changed in place and are shared).
id deepCopy(const id& object) {
    if (const auto list = as<NSArray>(object)) {
        std::vector<id> elements;
        elements.reserve(list->count());
        for (const auto& element : *list) elements.push_back(deepCopy(element));
        return NSArray::arrayWithObjects(std::move(elements));
    }
    if (const auto map = as<NSDictionary>(object)) {
        auto copy = NSMutableDictionary::dictionary();
        map->enumerateKeysAndObjects(
            [&](const id& key, const id& value, bool&) { copy->setObjectForKey(deepCopy(value), key); });
        return copy->copy();
    }
    return object;
}

// Turns nested maps into dotted keys: {a: {b: 1, c: [2]}} gives a.b = 1 and a.c = [2]. Lists are
// kept whole, and an empty map leaves no record.
void flatten(const NSDictionary& map, const std::string& prefix, TKKeyValues& into) {
    map.enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        const std::string name = key ? key->description()->text() : std::string();
        const std::string fullKey = prefix.empty() ? name : prefix + "." + name;
        if (const auto nested = as<NSDictionary>(value)) {
            flatten(*nested, fullKey, into);
        } else if (fullKey != "tk.lifetime") {
            into.push_back(std::make_shared<TKKeyValue>(NSString::stringWithText(fullKey), value));
        }
    });
}

// Owns the data layer, which therefore stays alive until the store has let go of the callback.
class TKDataLayerCallback : public TKDataLayerPersistentStoreCallback {
public:
    explicit TKDataLayerCallback(std::shared_ptr<TKDataLayer> dataLayer) : dataLayer_(std::move(dataLayer)) {}
    void onKeyValuesLoaded(const TKKeyValues& keyValues) override { dataLayer_->onKeyValuesLoaded(keyValues); }

private:
    std::shared_ptr<TKDataLayer> dataLayer_;
};

}  // namespace

// Built from the same two fields as equals, so equal records have equal hashes.
std::size_t TKKeyValue::hash() const { return (key_ ? key_->hash() : 0) * 31 + (value_ ? value_->hash() : 0) * 7; }

std::shared_ptr<NSString> TKKeyValue::description() const {
    return NSString::stringWithFormat("TKKeyValue(%@, %@)", key_, value_);
}

bool TKKeyValue::equals(const NSObject& other) const {
    const auto* record = dynamic_cast<const TKKeyValue*>(&other);
    return record && isEqualObjects(key_, record->key_) && isEqualObjects(value_, record->value_);
}

void TKNoopDataLayerPersistentStore::loadSaved(std::shared_ptr<TKDataLayerPersistentStoreCallback> callback) {
    // Reports an empty result at once on the calling thread, so a layer without storage is ready
    // when its factory method returns.
    callback->onKeyValuesLoaded({});
}

TKDataLayer::TKDataLayer(std::shared_ptr<TKDataLayerPersistentStore> store)
    : persistentStore_(std::move(store)), model_(NSMutableDictionary::dictionary()) {}

std::shared_ptr<TKDataLayer> TKDataLayer::dataLayer() {
    return dataLayerWithPersistentStore(std::make_shared<TKNoopDataLayerPersistentStore>());
}

std::shared_ptr<TKDataLayer> TKDataLayer::dataLayerWithPersistentStore(
    std::shared_ptr<TKDataLayerPersistentStore> store) {
    auto dataLayer = std::make_shared<TKDataLayer>(std::move(store));
    // The load hands out a shared pointer to the layer, so it can start only after make_shared has
    // finished.
    dataLayer->loadSavedMaps();
    return dataLayer;
}

// One object for the whole process, recognised by its address.
const id& TKDataLayer::objectNotPresent() {
    static const id marker = std::make_shared<NSObject>();
    return marker;
}

void TKDataLayer::loadSavedMaps() {
    persistentStore_->loadSaved(std::make_shared<TKDataLayerCallback>(std::static_pointer_cast<TKDataLayer>(self())));
}

void TKDataLayer::onKeyValuesLoaded(const TKKeyValues& keyValues) {
    // Lets this thread through the wait in push: a listener may push while a value is being
    // restored, and would otherwise wait for the restore it is part of.
    restoringThread_.store(std::this_thread::get_id());
    // The data layer is ready however the restore ends; otherwise every later
    // push would wait for ever.
    ScopeExit ready([this] {
        restoringThread_.store(std::thread::id());
        {
            // Setting the flag under the lock keeps a waiter from testing it, missing the
            // notification and then going to sleep.
            std::lock_guard<std::mutex> lock(loadingLock_);
            loaded_.store(true);
        }
        loadingCondition_.notify_all();
    });
    // Values are merged in the order given, so of two records with the same key the later one
    // wins.
    for (const auto& keyValue : keyValues) {
        // A value that did not come back is skipped: nil would raise inside the merge.
        if (!keyValue || !keyValue->value()) continue;
        try {
            pushWithoutWaitingForSaved(expandKey(keyValue->key(), keyValue->value()));
        } catch (const NSExceptionError& error) {
            // A listener that fails on one restored value does not stop the others.
            TKLog::warning(NSString::stringWithFormat("Failed to restore %@: %@", keyValue->key(),
                                                      error.exception()->description()));
        }
    }
}

void TKDataLayer::push(const std::shared_ptr<NSDictionary>& update) {
    // Waiting for the restore keeps old saved values from overwriting newer pushed ones.
    if (!loaded_.load() && restoringThread_.load() != std::this_thread::get_id()) {
        std::unique_lock<std::mutex> lock(loadingLock_);
        loadingCondition_.wait(lock, [this] { return loaded_.load(); });
    }
    pushWithoutWaitingForSaved(update);
}

// Returns with the push lock held, which keeps other threads from pushing until the caller lets
// go. The lock is recursive, so the holder can still push. The wait comes before locking, since
// the restore needs the push lock to finish.
std::unique_lock<std::recursive_mutex> TKDataLayer::lendPushLock() {
    if (!loaded_.load() && restoringThread_.load() != std::this_thread::get_id()) {
        std::unique_lock<std::mutex> lock(loadingLock_);
        loadingCondition_.wait(lock, [this] { return loaded_.load(); });
    }
    return std::unique_lock<std::recursive_mutex>(pushLock_);
}

void TKDataLayer::pushValue(const id& value, const std::shared_ptr<NSString>& key) { push(expandKey(key, value)); }

void TKDataLayer::pushWithoutWaitingForSaved(const std::shared_ptr<NSDictionary>& update) {
    if (!update) NSException::raise(NSInvalidArgumentException, "push: of nil");
    pushLock_.lock();
    // The lock is recursive, so a listener that pushes gets here again with a depth above zero.
    // Its update is only queued, and the outermost push merges it after the current one, which
    // keeps listeners seeing updates in order.
    const int64_t depth = pushDepth_.fetch_add(1);
    // Runs on exceptions too; a depth left above zero would stop later pushes from draining the
    // queue.
    ScopeExit restore([this] {
        pushDepth_.fetch_sub(1);
        pushLock_.unlock();
    });
    // Added at the front and taken from the back, so the oldest update goes first.
    updateQueue_.push_front(update);
    if (depth == 0) processQueuedUpdates();
    // A nested push saves here before its update is merged. The outermost one saves after the
    // queue has drained, and not at all if that raised.
    savePersistentlyIfNeeded(update);
}

void TKDataLayer::processQueuedUpdates() {
    int counter = 0;
    while (!updateQueue_.empty()) {
        const auto update = updateQueue_.back();
        updateQueue_.pop_back();
        processUpdate(update);
        // Counts updates queued by listeners as well: 500 pass, and the 501st is still merged and
        // announced before the rest is dropped and the exception raised.
        if (++counter > kMaximumMergesPerPush) {
            updateQueue_.clear();
            NSException::raise("TKListenerPushLoop", "Seems like an infinite loop of pushing to the data layer?");
        }
    }
}

void TKDataLayer::processUpdate(const std::shared_ptr<NSDictionary>& update) {
    {
        std::lock_guard<std::mutex> lock(modelLock_);
        // Dotted keys are split at the top level only: {"a.b": 1} merges as {a: {b: 1}}, while
        // keys inside nested maps are taken literally.
        update->enumerateKeysAndObjects(
            [&](const id& key, const id& value, bool&) { mergeMap(*expandKey(key, value), *model_); });
    }
    // Outside the model lock, because a listener may call get(), which takes it. Listeners receive
    // the update as it was pushed, with dotted keys unsplit.
    notifyListeners(update);
}

void TKDataLayer::notifyListeners(const std::shared_ptr<NSDictionary>& update) {
    std::vector<std::shared_ptr<TKDataLayerListener>> listeners;
    {
        std::lock_guard<std::mutex> lock(listenersLock_);
        // Iterating a copy lets a listener register or unregister during the call; one removed
        // meanwhile still gets this update.
        listeners = listeners_;
    }
    for (const auto& listener : listeners) listener->changed(update);
}

void TKDataLayer::registerListener(const std::shared_ptr<TKDataLayerListener>& listener) {
    if (!listener) return;
    std::lock_guard<std::mutex> lock(listenersLock_);
    // Registering the same listener twice has no effect, so it is called once per update.
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
}

void TKDataLayer::unregisterListener(const std::shared_ptr<TKDataLayerListener>& listener) {
    std::lock_guard<std::mutex> lock(listenersLock_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// Follows a dotted key down the maps. A missing step, or a value other than a map before the last
// step, gives null.
id TKDataLayer::get(const std::shared_ptr<NSString>& key) const {
    if (!key) return nullptr;
    std::lock_guard<std::mutex> lock(modelLock_);
    id current = model_;
    const auto components = key->componentsSeparatedByString(".");
    for (const auto& component : *components) {
        const auto map = as<NSDictionary>(current);
        if (!map) return nullptr;
        current = map->objectForKey(component);
        if (!current) return nullptr;
        // An NSNull on the way ends the walk: after a has been set to null, a.b gives NSNull as
        // well.
        if (isKind<NSNull>(current)) return current;
    }
    // Copied while the lock is held, since later merges change the model's containers in place.
    return deepCopy(current);
}

void TKDataLayer::clearPersistentKeysWithPrefix(const std::shared_ptr<NSString>& prefix) {
    auto update = NSMutableDictionary::dictionary();
    update->setObjectForKey(NSNull::null(), prefix);
    // Puts null over the whole branch in the model. Outside the restoring thread this waits for
    // the restore, so saved values cannot reappear there afterwards.
    push(update);
    persistentStore_->clearKeysWithPrefix(prefix);
}

// Builds one map per component: a.b.c with 1 gives {a: {b: {c: 1}}}, and a key without dots gives
// a single entry. A null key counts as an empty one.
std::shared_ptr<NSMutableDictionary> TKDataLayer::expandKey(const id& key, const id& value) {
    const auto text = key ? key->description() : NSString::string();
    const auto components = text->componentsSeparatedByString(".");
    auto root = NSMutableDictionary::dictionary();
    auto current = root;
    for (std::size_t i = 0; i + 1 < components->count(); ++i) {
        auto next = NSMutableDictionary::dictionary();
        current->setObjectForKey(next, components->objectAtIndex(i));
        current = next;
    }
    current->setObjectForKey(value, components->objectAtIndex(components->count() - 1));
    return root;
}

// Returns milliseconds: "2h" gives 7,200,000, "30 m" gives 1,800,000, and "45" without a unit is
// 45. Text in another form, a count of zero or an unreadable number gives nullopt.
std::optional<uint64_t> TKDataLayer::parseLifetime(const std::shared_ptr<NSString>& text) {
    static const auto pattern = NSRegularExpression::regularExpressionWithPattern("^(\\d+)\\s*([smhd]?)$", 0, nullptr);
    const auto match = pattern->firstMatchInString(*text);
    if (!match) {
        TKLog::info(NSString::stringWithText("unknown lifetime: " + text->text()));
        return std::nullopt;
    }
    const auto number = TKTypes::numberWithString(text->substringWithRange(match->rangeAtIndex(1)));
    if (!number) {
        TKLog::warning(NSString::stringWithText("illegal number in lifetime value: " + text->text()));
        return std::nullopt;
    }
    const int64_t count = number->longLongValue();
    if (count <= 0) {
        TKLog::warning(NSString::stringWithText("non-positive lifetime: " + text->text()));
        return std::nullopt;
    }
    const std::string unit = text->substringWithRange(match->rangeAtIndex(2))->text();
    const uint64_t multiplier = unit == "s"   ? 1000
                                : unit == "m" ? 60000
                                : unit == "h" ? 3600000
                                : unit == "d" ? 86400000
                                              : 1;
    // A huge count saturates instead of overflowing.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    // Dividing the limit avoids the overflow that multiplying first could cause. For days the
    // largest count that passes is 106,751,991,167.
    if (static_cast<uint64_t>(count) > limit / multiplier) return limit;
    return static_cast<uint64_t>(count) * multiplier;
}

// An update is stored only if it holds a readable lifetime under tk, in nested form. That lifetime
// then applies to all the values of the update.
void TKDataLayer::savePersistentlyIfNeeded(const std::shared_ptr<NSDictionary>& update) {
    const auto tk = as<NSDictionary>(update->objectForKey("tk"));
    const id lifetimeObject = tk ? tk->objectForKey("lifetime") : nullptr;
    if (!lifetimeObject) return;
    const auto lifetime = parseLifetime(lifetimeObject->description());
    if (!lifetime) return;
    TKKeyValues keyValues;
    flatten(*update, "", keyValues);
    persistentStore_->saveKeyValues(keyValues, *lifetime);
}
