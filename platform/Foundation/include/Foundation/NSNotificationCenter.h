// Synchronous broadcast of notifications to the observers registered for
// their name and sender.
//
// - Filters: an empty name matches every name, a nil object every sender
//   (senders compare by identity).
// - Target observers are held weakly: one that has gone away is never called.
//   A block observer stays registered until removeObserver with its token.
// - postNotification calls each matching observer in registration order on
//   the posting thread before it returns; a block observer with a queue gets
//   an operation on that queue instead (the main queue runs it on the main
//   thread when the main run loop runs).
// - An observer removed while a notification is being posted is not called
//   any more, also not from a queue where its delivery was already waiting.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSNotification.h"

class NSOperationQueue;

class NSNotificationCenter : public NSObject {
public:
    using Handler = std::function<void(const std::shared_ptr<NSNotification>& notification)>;

    NSNotificationCenter();
    ~NSNotificationCenter() override;

    // The process-wide centre, made on first use and kept for the life of the process.
    static std::shared_ptr<NSNotificationCenter> defaultCenter();

    // Target style: handler stands for the observer's selector and is called
    // only while observer exists. Raises NSInvalidArgumentException for a nil
    // observer or an empty handler.
    void addObserver(const id& observer, Handler handler, const NSNotificationName& name, const id& object);
    // Block style: returns the token that identifies the registration for
    // removeObserver. queue nil runs the block on the posting thread.
    id addObserverForName(const NSNotificationName& name, const id& object,
                          const std::shared_ptr<NSOperationQueue>& queue, Handler block);

    // Every registration of the observer (or token).
    void removeObserver(const NSObject* observer);
    void removeObserver(const id& observer) { removeObserver(observer.get()); }
    // Only the registrations of the observer whose name and object match;
    // an empty name or a nil object matches any.
    void removeObserver(const NSObject* observer, const NSNotificationName& name, const NSObject* object);
    void removeObserver(const id& observer, const NSNotificationName& name, const id& object) {
        removeObserver(observer.get(), name, object.get());
    }

    void postNotification(const std::shared_ptr<NSNotification>& notification);
    // Whether a notification of that name from that sender would reach an
    // observer now: a poster that would spend much on the notification's
    // user info can leave out one that nobody would receive.
    bool hasObserversForName(const NSNotificationName& name, const NSObject* object);
    // Raises NSInvalidArgumentException for an empty name.
    void postNotificationName(const NSNotificationName& name, const id& object,
                              std::shared_ptr<NSDictionary> userInfo = nullptr);

    std::string className() const override { return "NSNotificationCenter"; }

    struct Registration;

private:
    // The registrations and their lock (NSNotificationCenter.cpp).
    struct Core;
    void add(std::shared_ptr<Registration> registration);

    const std::unique_ptr<Core> core_;
};
