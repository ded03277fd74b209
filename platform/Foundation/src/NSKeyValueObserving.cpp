/*
 * Implements key-value observing and associated objects, both stored in a side table that an
 * object gets on demand. addObserver works out which announced keys affect a path and records a
 * registration; willChangeValueForKey captures old values and queues the change, and
 * didChangeValueForKey takes it back and delivers it. Dotted paths are followed by hooks, whose
 * forwarders observe the rest of the path on the current first object and repeat its notices on
 * the owner. A will call and its did call must run on the same thread. The table's mutex is not
 * held while observers are called.
 */
#include "Foundation/NSKeyValueObserving.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNull.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

// One addObserver call.
struct Registration {
    std::weak_ptr<NSKeyValueObserver> observer;
    // Raw address used for matching. It still works once the weak pointer has expired, as when an
    // observer removes itself in its destructor.
    const NSKeyValueObserver* observerKey = nullptr;
    std::string keyPath;
    unsigned options = 0;
    void* context = nullptr;
    // Keys and key paths of the observed object whose notices announce keyPath.
    std::vector<std::string> triggers;
    // Dotted key paths this registration follows through other objects.
    std::vector<std::string> hookPaths;
    // Cleared on removal, so that deliveries already collected by a change in progress skip this
    // registration.
    std::atomic<bool> active{true};
};

// Passes the notices of the rest of a dotted key path, observed on the object
// at its first key, back to the owner as notices of the whole path.
class HookForwarder : public NSKeyValueObserver {
public:
    HookForwarder(std::weak_ptr<NSObject> owner, std::string path) : owner_(std::move(owner)), path_(std::move(path)) {}

    void observeValueForKeyPath(const std::string&, const id&, const std::shared_ptr<NSDictionary>& change,
                                void*) override {
        auto owner = owner_.lock();
        if (!owner) return;
        // attach registers the forwarder with the Prior option, so one change arrives as two
        // notices. The flagged one becomes the will call on the owner and the unflagged one the
        // did call, with the whole path as the key; addObserver lists that path among the
        // triggers.
        auto prior = as<NSNumber>(change->objectForKey(NSKeyValueChangeNotificationIsPriorKey));
        if (prior && prior->boolValue())
            owner->willChangeValueForKey(path_);
        else
            owner->didChangeValueForKey(path_);
    }

private:
    // Weak, because the owner's table holds the hook and the hook holds this forwarder; a strong
    // reference would be a cycle.
    std::weak_ptr<NSObject> owner_;
    std::string path_;
};

// A dotted key path "head.rest" of the owner, shared by every registration
// that needs it: a forwarder observing rest on the current value of head.
struct Hook {
    std::string head;
    std::string rest;
    std::shared_ptr<HookForwarder> forwarder;
    int users = 0;  // guarded by the owner's info mutex

    // Numbers the attach calls, so that one which read the first key earlier cannot undo the
    // result of a later one.
    std::atomic<unsigned long> tickets{0};
    std::mutex mutex;  // guards the fields below
    unsigned long applied = 0;
    std::weak_ptr<NSObject> target;
    // Tells a target that has died, where this is set but the weak pointer is expired, from having
    // no target at all.
    NSObject* targetKey = nullptr;
    bool detached = false;
};

// A change announced by willChangeValueForKey and not yet completed.
struct Delivery {
    std::shared_ptr<Registration> registration;
    id oldValue;
};
// Matched by object address, key and thread. The registrations to notify are fixed at the will
// call, so an observer added before the did call gets nothing for this change.
struct PendingChange {
    const NSObject* object;
    std::string key;
    std::vector<Delivery> deliveries;
};
// Used as a stack: nested changes append to it, and the did call searches from the back.
thread_local std::vector<PendingChange> pendingChanges;

std::pair<std::string, std::string> splitKeyPath(const std::string& keyPath) {
    // Splits at the first dot only: "a.b.c" gives "a" and "b.c", and "a" gives "a" and an empty
    // rest.
    auto dot = keyPath.find('.');
    if (dot == std::string::npos) return {keyPath, std::string()};
    return {keyPath.substr(0, dot), keyPath.substr(dot + 1)};
}

id valueOrNull(NSObject* object, const std::string& keyPath) {
    id value = object->valueForKeyPath(keyPath);
    // A nil value is reported as NSNull, so the change dictionary still has an entry for it.
    return value ? value : id(NSNull::null());
}

std::string objectLabel(const void* address, const std::string& className) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", address);
    return "<" + className + " " + buffer + ">";
}

}  // namespace

// An object's side table, made the first time the object is observed or gets
// an associated object, and released with the object.
class NSKeyValueObservationInfo {
public:
    std::mutex mutex;
    std::vector<std::shared_ptr<Registration>> registrations;
    std::map<std::string, std::shared_ptr<Hook>> hooks;
    std::map<const void*, id> associatedObjects;

    static NSKeyValueObservationInfo* of(NSObject* object) {
        // The acquire load pairs with the release in make, so a thread that sees the pointer also
        // sees the constructed table.
        return object->observationInfo_.load(std::memory_order_acquire);
    }

    static NSKeyValueObservationInfo* make(NSObject* object) {
        auto* info = of(object);
        if (info) return info;
        auto* fresh = new NSKeyValueObservationInfo;
        // Two threads may both get here. The losing exchange writes the winner's pointer into
        // info, so the loser deletes its own table and both use the same one.
        if (object->observationInfo_.compare_exchange_strong(info, fresh, std::memory_order_acq_rel)) return fresh;
        delete fresh;
        return info;
    }

    // Points the hook's forwarder at the current value of its first key.
    static void attach(NSObject* owner, const std::shared_ptr<Hook>& hook) {
        // The ticket is drawn before the value is read. If call 1 reads an old value and call 2
        // finishes first, applied is 2, and call 1 then leaves without putting the old value back.
        unsigned long ticket = ++hook->tickets;
        id value = owner->valueForKey(hook->head);
        std::lock_guard<std::mutex> lock(hook->mutex);
        if (hook->detached || ticket < hook->applied) return;
        hook->applied = ticket;
        auto current = hook->target.lock();
        // Nothing to do if the target is unchanged. A nil value with an expired target is not
        // treated as unchanged, so the stale targetKey gets cleared below.
        if (current.get() == value.get() && (current || !hook->targetKey)) return;
        if (current) removeQuietly(current.get(), hook->forwarder.get(), hook->rest);
        hook->target = value;
        hook->targetKey = value.get();
        // The nested addObserver splits the rest again. For "a.b.c" the object at a is observed
        // for "b.c" and makes its own hook for b, so the chain builds itself one object at a time.
        if (value) value->addObserver(hook->forwarder, hook->rest, NSKeyValueObservingOptionPrior, nullptr);
    }

    static void detach(const std::shared_ptr<Hook>& hook) {
        std::lock_guard<std::mutex> lock(hook->mutex);
        // Set under the mutex that attach also takes, so an attach still in progress cannot
        // register the forwarder again afterwards.
        hook->detached = true;
        if (auto current = hook->target.lock()) removeQuietly(current.get(), hook->forwarder.get(), hook->rest);
        hook->target.reset();
        hook->targetKey = nullptr;
    }

    // Drops one use of each hook; unused hooks stop following their path.
    void release(const std::vector<std::string>& hookPaths) {
        // Collected under the lock but detached after it. detach locks the target's table, which
        // is this same table when the path leads back to its owner, and std::mutex cannot be
        // locked twice by one thread.
        std::vector<std::shared_ptr<Hook>> unused;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& path : hookPaths) {
                auto it = hooks.find(path);
                if (it == hooks.end()) continue;
                if (--it->second->users == 0) {
                    unused.push_back(it->second);
                    hooks.erase(it);
                }
            }
        }
        for (const auto& hook : unused) detach(hook);
    }

    // Removes the most recent matching registration; nil when there is none.
    static std::shared_ptr<Registration> take(NSObject* object, const NSKeyValueObserver* observer,
                                              const std::string& keyPath, const void* const* context) {
        auto* info = of(object);
        if (!info) return nullptr;
        std::shared_ptr<Registration> found;
        {
            std::lock_guard<std::mutex> lock(info->mutex);
            auto& list = info->registrations;
            // Searches from the newest, so an observer registered twice for a path loses one
            // registration per call. A null context argument accepts any context; a pointer to a
            // null context matches only registrations made with null.
            for (auto it = list.rbegin(); it != list.rend(); ++it) {
                const auto& r = *it;
                if (r->observerKey == observer && r->keyPath == keyPath && (!context || r->context == *context)) {
                    found = r;
                    // A reverse iterator's base is one element further on, so next(it).base() is
                    // the forward iterator to the element found.
                    list.erase(std::next(it).base());
                    break;
                }
            }
        }
        if (found) {
            found->active = false;
            info->release(found->hookPaths);
        }
        return found;
    }

    static void removeQuietly(NSObject* object, const NSKeyValueObserver* observer, const std::string& keyPath) {
        take(object, observer, keyPath, nullptr);
    }
};

void NSObject::releaseObservationInfo(NSKeyValueObservationInfo* info) {
    // Copies keep the hooks alive after the table is deleted. The inner block must end before the
    // delete, because the mutex it holds is part of the table.
    std::vector<std::shared_ptr<Hook>> hooks;
    std::map<const void*, id> associated;
    {
        std::lock_guard<std::mutex> lock(info->mutex);
        for (auto& r : info->registrations) r->active = false;
        for (auto& entry : info->hooks) hooks.push_back(entry.second);
        associated.swap(info->associatedObjects);
    }
    for (const auto& hook : hooks) NSKeyValueObservationInfo::detach(hook);
    delete info;
    // The values go last, outside the lock: their destructors may run any code.
    associated.clear();
}

void NSObject::setAssociatedObject(const void* key, const id& value) {
    id previous;
    // Clearing a value needs no table, so nil does not create one.
    auto* info = value ? NSKeyValueObservationInfo::make(this) : NSKeyValueObservationInfo::of(this);
    if (!info) return;
    {
        std::lock_guard<std::mutex> lock(info->mutex);
        auto found = info->associatedObjects.find(key);
        if (found != info->associatedObjects.end()) {
            previous = std::move(found->second);
            if (value)
                found->second = value;
            else
                info->associatedObjects.erase(found);
        } else if (value) {
            info->associatedObjects.emplace(key, value);
        }
    }
    // The replaced value is released outside the lock, as in the destructor.
    previous.reset();
}

id NSObject::associatedObject(const void* key) const {
    auto* info = NSKeyValueObservationInfo::of(const_cast<NSObject*>(this));
    if (!info) return nullptr;
    // The result is copied as a shared pointer under the lock, so it stays valid if another thread
    // replaces the value afterwards.
    std::lock_guard<std::mutex> lock(info->mutex);
    const auto found = info->associatedObjects.find(key);
    return found == info->associatedObjects.end() ? nullptr : found->second;
}

bool NSObject::automaticallyNotifiesObserversForKey(const std::string&) const { return true; }

// With no dependencies, addObserver's search ends after the first key of the path.
std::vector<std::string> NSObject::keyPathsForValuesAffectingValueForKey(const std::string&) const { return {}; }

// The dependencies are worked out before the lock is taken, the registration and its hooks are
// stored under it, and the hooks are attached after it. A change of a first key in between also
// calls attach, and the tickets settle which value stands.
void NSObject::addObserver(const std::shared_ptr<NSKeyValueObserver>& observer, const std::string& keyPath,
                           unsigned options, void* context) {
    if (!observer)
        NSException::raise(NSInvalidArgumentException,
                           "-[" + className() + " addObserver:forKeyPath:options:context:]: observer is nil");
    // Rejects empty components, as in ".a", "a." and "a..b".
    if (keyPath.empty() || keyPath.front() == '.' || keyPath.back() == '.' || keyPath.find("..") != std::string::npos)
        NSException::raise(
            NSInvalidArgumentException,
            "-[" + className() + " addObserver:forKeyPath:options:context:]: invalid key path \"" + keyPath + "\"");

    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->observerKey = observer.get();
    registration->keyPath = keyPath;
    registration->options = options;
    registration->context = context;

    // Which announcements of this object concern the key path: its first key,
    // the keys it depends on (transitively) and, for dotted paths, the changes
    // forwarded from the objects along them.
    auto [head, rest] = splitKeyPath(keyPath);
    std::set<std::string> triggers{head};
    std::set<std::string> hookPaths;
    if (!rest.empty()) {
        // Forwarders announce a change further along the path under the whole path, so that path
        // must be a trigger as well as its first key.
        triggers.insert(keyPath);
        hookPaths.insert(keyPath);
    }
    // Each first key is searched once, so keys that depend on each other do not loop forever.
    std::set<std::string> seen{head};
    std::deque<std::string> queue{head};
    while (!queue.empty()) {
        std::string key = std::move(queue.front());
        queue.pop_front();
        // If "fullName" depends on "first" and "person.name", the triggers become fullName, first,
        // person and person.name, with one hook for person.name. The keys first and person are
        // then searched in turn.
        for (const auto& path : keyPathsForValuesAffectingValueForKey(key)) {
            if (path.empty()) continue;
            auto [first, remainder] = splitKeyPath(path);
            triggers.insert(path);
            if (!remainder.empty()) {
                hookPaths.insert(path);
                triggers.insert(first);
            }
            if (seen.insert(first).second) queue.push_back(first);
        }
    }
    // The set yields sorted, unique keys, and willChangeValueForKey needs that order for its
    // binary search.
    registration->triggers.assign(triggers.begin(), triggers.end());
    registration->hookPaths.assign(hookPaths.begin(), hookPaths.end());

    auto* info = NSKeyValueObservationInfo::make(this);
    std::vector<std::shared_ptr<Hook>> fresh;
    std::vector<std::shared_ptr<Registration>> dead;
    {
        std::lock_guard<std::mutex> lock(info->mutex);
        // Registrations left behind by a destroyed observer whose address is
        // now reused. (Other expired ones stay until their observer's destructor
        // removes them, or until this object goes away; they are never called.)
        auto& list = info->registrations;
        for (auto it = list.begin(); it != list.end();) {
            // The expiry test matters: a live observer may hold several registrations, and those
            // must stay.
            if ((*it)->observerKey == registration->observerKey && (*it)->observer.expired()) {
                dead.push_back(*it);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
        list.push_back(registration);
        for (const auto& path : registration->hookPaths) {
            // A hook is shared by path across registrations. hookPaths has no duplicates, so a
            // registration counts one use per path, which release later gives back.
            auto& hook = info->hooks[path];
            if (!hook) {
                auto [first, remainder] = splitKeyPath(path);
                hook = std::make_shared<Hook>();
                hook->head = first;
                hook->rest = remainder;
                hook->forwarder = std::make_shared<HookForwarder>(weak_from_this(), path);
                fresh.push_back(hook);
            }
            ++hook->users;
        }
    }
    // Released after the new registration has counted its uses. A hook needed by both goes from 1
    // to 2 and back to 1 instead of being torn down.
    for (const auto& r : dead) {
        r->active = false;
        info->release(r->hookPaths);
    }
    // Done outside the lock, since attach calls valueForKey and locks the tables of other objects.
    for (const auto& hook : fresh) NSKeyValueObservationInfo::attach(this, hook);

    // The initial notice is sent before addObserver returns and carries no old value, even if that
    // was asked for.
    if (options & NSKeyValueObservingOptionInitial) {
        auto change = NSMutableDictionary::dictionary();
        change->setObjectForKey(NSNumber::numberWithLong(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
        if (options & NSKeyValueObservingOptionNew)
            change->setObjectForKey(valueOrNull(this, keyPath), NSKeyValueChangeNewKey);
        observer->observeValueForKeyPath(keyPath, weak_from_this().lock(), change, context);
    }
}

void NSObject::removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath) {
    if (NSKeyValueObservationInfo::take(this, observer, keyPath, nullptr)) return;
    // An observer need not be an NSObject, so its class name is used in the message only when the
    // cast succeeds.
    const auto* object = dynamic_cast<const NSObject*>(observer);
    NSException::raise(NSRangeException,
                       "Cannot remove an observer " +
                           objectLabel(observer, object ? object->className() : std::string("NSKeyValueObserver")) +
                           " for the key path \"" + keyPath + "\" from " + objectLabel(this, className()) +
                           " because it is not registered as an observer.");
}

void NSObject::removeObserver(const NSKeyValueObserver* observer, const std::string& keyPath, void* context) {
    // Passing the address of this local makes take compare the context, including when it is null.
    const void* const ctx = context;
    if (NSKeyValueObservationInfo::take(this, observer, keyPath, &ctx)) return;
    const auto* object = dynamic_cast<const NSObject*>(observer);
    NSException::raise(NSRangeException,
                       "Cannot remove an observer " +
                           objectLabel(observer, object ? object->className() : std::string("NSKeyValueObserver")) +
                           " for the key path \"" + keyPath + "\" from " + objectLabel(this, className()) +
                           " because it is not registered as an observer.");
}

void NSObject::willChangeValueForKey(const std::string& key) {
    auto* info = NSKeyValueObservationInfo::of(this);
    if (!info) return;
    std::vector<std::shared_ptr<Registration>> concerned;
    {
        std::lock_guard<std::mutex> lock(info->mutex);
        for (const auto& r : info->registrations)
            if (std::binary_search(r->triggers.begin(), r->triggers.end(), key)) concerned.push_back(r);
    }
    PendingChange pending{this, key, {}};
    pending.deliveries.reserve(concerned.size());
    // Old values are read for all registrations before the first prior notice, so an observer that
    // changes the object cannot alter them.
    for (auto& r : concerned) {
        id old;
        if (r->options & NSKeyValueObservingOptionOld) old = valueOrNull(this, r->keyPath);
        pending.deliveries.push_back({std::move(r), std::move(old)});
    }
    id object;
    for (const auto& d : pending.deliveries) {
        const auto& r = *d.registration;
        // Checked per delivery, because an observer called earlier in this loop may have removed a
        // later one.
        if (!(r.options & NSKeyValueObservingOptionPrior) || !r.active) continue;
        // The strong reference keeps the observer alive for the length of the call.
        auto observer = r.observer.lock();
        if (!observer) continue;
        if (!object) object = weak_from_this().lock();
        auto change = NSMutableDictionary::dictionary();
        change->setObjectForKey(NSNumber::numberWithLong(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
        change->setObjectForKey(NSNumber::numberWithBool(true), NSKeyValueChangeNotificationIsPriorKey);
        if (r.options & NSKeyValueObservingOptionOld) change->setObjectForKey(d.oldValue, NSKeyValueChangeOldKey);
        observer->observeValueForKeyPath(r.keyPath, object, change, r.context);
    }
    // Queued even with no deliveries, so a nested did call consumes its own entry and not an outer
    // one for the same key.
    pendingChanges.push_back(std::move(pending));
}

void NSObject::didChangeValueForKey(const std::string& key) {
    auto* info = NSKeyValueObservationInfo::of(this);
    if (!info) return;

    // Objects along dotted key paths that start at this key may have been replaced.
    std::vector<std::shared_ptr<Hook>> moved;
    {
        std::lock_guard<std::mutex> lock(info->mutex);
        for (const auto& entry : info->hooks)
            if (entry.second->head == key) moved.push_back(entry.second);
    }
    // Hooks move to the new objects before delivery, so a change that an observer makes to a new
    // object is already followed.
    for (const auto& hook : moved) NSKeyValueObservationInfo::attach(this, hook);

    auto it = std::find_if(pendingChanges.rbegin(), pendingChanges.rend(),
                           [&](const PendingChange& p) { return p.object == this && p.key == key; });
    // Without a matching will call on this thread there is nothing to deliver, but the hooks have
    // been updated all the same.
    if (it == pendingChanges.rend()) return;
    // Taken off the stack before any observer runs: a callback may announce changes itself, which
    // modifies the vector and could otherwise match this entry again.
    PendingChange pending = std::move(*it);
    pendingChanges.erase(std::next(it).base());

    id object;
    for (const auto& d : pending.deliveries) {
        const auto& r = *d.registration;
        if (!r.active) continue;
        auto observer = r.observer.lock();
        if (!observer) continue;
        if (!object) object = weak_from_this().lock();
        auto change = NSMutableDictionary::dictionary();
        change->setObjectForKey(NSNumber::numberWithLong(NSKeyValueChangeSetting), NSKeyValueChangeKindKey);
        if (r.options & NSKeyValueObservingOptionOld) change->setObjectForKey(d.oldValue, NSKeyValueChangeOldKey);
        if (r.options & NSKeyValueObservingOptionNew)
            change->setObjectForKey(valueOrNull(this, r.keyPath), NSKeyValueChangeNewKey);
        observer->observeValueForKeyPath(r.keyPath, object, change, r.context);
    }
}

std::shared_ptr<NSKeyValueObservation> NSKeyValueObservation::observe(const id& object, const std::string& keyPath,
                                                                      NSKeyValueObservingOptions options,
                                                                      Handler handler) {
    if (!object) NSException::raise(NSInvalidArgumentException, "NSKeyValueObservation: object is nil");
    if (!handler) NSException::raise(NSInvalidArgumentException, "NSKeyValueObservation: handler is empty");
    auto observation = std::make_shared<NSKeyValueObservation>(object, keyPath, std::move(handler));
    // Set before registering, because an initial notice arrives during addObserver and is dropped
    // while the flag is false.
    observation->registered_ = true;
    try {
        object->addObserver(observation, keyPath, options, nullptr);
    } catch (...) {
        observation->registered_ = false;
        throw;
    }
    // The observed object refers to the observation only weakly, so notices last as long as
    // someone holds this pointer.
    return observation;
}

NSKeyValueObservation::NSKeyValueObservation(const id& object, std::string keyPath, Handler handler)
    : object_(object), keyPath_(std::move(keyPath)), handler_(std::move(handler)) {}

NSKeyValueObservation::~NSKeyValueObservation() { invalidate(); }

void NSKeyValueObservation::invalidate() {
    // The exchange lets one call do the removal, so repeated calls and the destructor after an
    // explicit invalidate do nothing.
    if (!registered_.exchange(false)) return;
    // Uses the quiet removal, which does not raise when no registration is found, since this also
    // runs in the destructor.
    if (auto object = object_.lock()) NSKeyValueObservationInfo::removeQuietly(object.get(), this, keyPath_);
}

void NSKeyValueObservation::observeValueForKeyPath(const std::string&, const id& object,
                                                   const std::shared_ptr<NSDictionary>& change, void*) {
    // Drops a notice that was already on its way when invalidate was called.
    if (registered_) handler_(object, change);
}
