/*
 * Hands posted notifications to registered handlers, either directly on the posting thread or
 * through an operation queue. A post collects the matching registrations under the mutex and calls
 * them after releasing it, so a handler may add, remove or post without deadlock. The active flag
 * stops a registration that was removed after being collected. Target observers are held weakly,
 * while block registrations hold their own token until they are removed.
 */
#include "Foundation/NSNotificationCenter.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSOperationQueue.h"

// Shared by the centre's list, posts under way and queued operations, so it can outlive its
// removal from the list.
struct NSNotificationCenter::Registration {
    // The observer (target style) or the token (block style).
    std::weak_ptr<NSObject> observer;
    // This and objectKey serve only for comparing identity and are not dereferenced, as the object
    // may be gone.
    const NSObject* observerKey = nullptr;
    // Block style only: the centre keeps the token until it is removed.
    id token;
    Handler handler;
    NSNotificationName name;
    std::weak_ptr<NSObject> object;
    const NSObject* objectKey = nullptr;
    std::shared_ptr<NSOperationQueue> queue;
    // Atomic because posts and queued operations read it without the centre's mutex.
    std::atomic<bool> active{true};

    bool matches(const NSNotificationName& postedName, const NSObject* sender) const {
        // An empty registered name matches each posted name, and a null objectKey below matches
        // each sender.
        if (!name.empty() && name != postedName) return false;
        if (!objectKey) return true;
        // A new object can be given the address of a destroyed one, so an equal pointer counts
        // only while the original sender is alive.
        return objectKey == sender && !object.expired();
    }
};

namespace {
// What addObserverForName hands out.
class NSNotificationObserverToken : public NSObject {
public:
    std::string className() const override { return "NSNotificationObserverToken"; }
};
}  // namespace

struct NSNotificationCenter::Core {
    std::mutex mutex;
    // Kept in the order of registration, which is also the order in which a post goes through
    // them.
    std::vector<std::shared_ptr<Registration>> registrations;
};

NSNotificationCenter::NSNotificationCenter() : core_(std::make_unique<Core>()) {}

NSNotificationCenter::~NSNotificationCenter() = default;

std::shared_ptr<NSNotificationCenter> NSNotificationCenter::defaultCenter() {
    // The pointer is allocated and not freed, so the centre stays usable while static objects are
    // destroyed at exit.
    static auto* center = new std::shared_ptr<NSNotificationCenter>(std::make_shared<NSNotificationCenter>());
    return *center;
}

void NSNotificationCenter::add(std::shared_ptr<Registration> registration) {
    // Declared before the lock so that it is destroyed after it. Releasing a handler can run
    // destructors that call back into the centre, which would deadlock with the mutex held.
    std::vector<std::shared_ptr<Registration>> dropped;  // released after unlocking
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Registrations of observers that went away without removing themselves.
    for (auto it = core_->registrations.begin(); it != core_->registrations.end();) {
        const auto& r = **it;
        // Such a registration cannot be delivered again: its observer is gone, or the one sender
        // it was limited to is.
        if (r.observer.expired() || (r.objectKey && r.object.expired())) {
            (*it)->active = false;
            dropped.push_back(std::move(*it));
            it = core_->registrations.erase(it);
        } else {
            ++it;
        }
    }
    core_->registrations.push_back(std::move(registration));
}

void NSNotificationCenter::addObserver(const id& observer, Handler handler, const NSNotificationName& name,
                                       const id& object) {
    if (!observer)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSNotificationCenter addObserver:selector:name:object:]: observer is nil");
    if (!handler)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSNotificationCenter addObserver:selector:name:object:]: selector is empty");
    auto r = std::make_shared<Registration>();
    // A weak reference, so registering does not in itself keep the observer alive.
    r->observer = observer;
    r->observerKey = observer.get();
    r->handler = std::move(handler);
    r->name = name;
    r->object = object;
    r->objectKey = object.get();
    add(std::move(r));
}

id NSNotificationCenter::addObserverForName(const NSNotificationName& name, const id& object,
                                            const std::shared_ptr<NSOperationQueue>& queue, Handler block) {
    if (!block)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSNotificationCenter addObserverForName:object:queue:usingBlock:]: block is empty");
    id token = std::make_shared<NSNotificationObserverToken>();
    auto r = std::make_shared<Registration>();
    r->observer = token;
    r->observerKey = token.get();
    // This strong reference keeps the weak observer above from expiring, so the block stays
    // registered even if the caller drops the token. Removing it takes the token's address,
    // though.
    r->token = token;
    r->handler = std::move(block);
    r->name = name;
    r->object = object;
    r->objectKey = object.get();
    r->queue = queue;
    add(std::move(r));
    return token;
}

void NSNotificationCenter::removeObserver(const NSObject* observer) {
    // An empty name and a null object act as wildcards, so this removes all of the observer's
    // registrations.
    removeObserver(observer, NSNotificationName(), nullptr);
}

void NSNotificationCenter::removeObserver(const NSObject* observer, const NSNotificationName& name,
                                          const NSObject* object) {
    if (!observer) return;
    std::vector<std::shared_ptr<Registration>> removed;  // tokens are released after unlocking
    std::lock_guard<std::mutex> lock(core_->mutex);
    for (auto it = core_->registrations.begin(); it != core_->registrations.end();) {
        const auto& r = **it;
        // The name is compared as registered: removing for "Saved" leaves a registration for any
        // name in place.
        if (r.observerKey == observer && (name.empty() || r.name == name) && (!object || r.objectKey == object)) {
            (*it)->active = false;
            removed.push_back(std::move(*it));
            it = core_->registrations.erase(it);
        } else {
            ++it;
        }
    }
}

void NSNotificationCenter::postNotification(const std::shared_ptr<NSNotification>& notification) {
    if (!notification)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSNotificationCenter postNotification:]: notification is nil");
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        for (const auto& r : core_->registrations)
            if (r->matches(notification->name(), notification->object().get())) matching.push_back(r);
    }
    for (const auto& r : matching) {
        // A handler called earlier in this loop, or another thread, may have removed this one
        // since it was collected.
        if (!r->active) continue;
        if (r->queue) {
            r->queue->addOperationWithBlock([r, notification] {
                // Tested again because the registration can be removed between queuing and
                // running.
                if (r->active) r->handler(notification);
            });
            continue;
        }
        auto observer = r->observer.lock();  // keeps a target observer alive while it is called
        if (!observer) continue;
        r->handler(notification);
    }
}

bool NSNotificationCenter::hasObserversForName(const NSNotificationName& name, const NSObject* object) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    // Registrations of vanished observers stay in the list until the next add sweeps them out, so
    // they are skipped here.
    for (const auto& r : core_->registrations)
        if (r->matches(name, object) && !r->observer.expired()) return true;
    return false;
}

void NSNotificationCenter::postNotificationName(const NSNotificationName& name, const id& object,
                                                std::shared_ptr<NSDictionary> userInfo) {
    postNotification(NSNotification::notificationWithName(name, object, std::move(userInfo)));
}
