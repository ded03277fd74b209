// What callers see of a tracker, and what trackers hand their hits to.
#pragma once

#include <memory>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

class ATKTrackerModel;

// One analytics property's tracker.
class ATKTracker : public NSObject {
public:
    // Stores a value (nil becomes NSNull) under a parameter key for every later hit.
    virtual void set(const std::shared_ptr<NSString>& key, const std::shared_ptr<NSString>& value) = 0;
    // The stored value when it is a string.
    virtual std::shared_ptr<NSString> get(const std::shared_ptr<NSString>& key) = 0;
    // Sends one hit: the tracker's values overridden by the hit map's.
    virtual void send(const std::shared_ptr<NSDictionary>& parameters) = 0;
    virtual std::shared_ptr<NSString> name() const = 0;
};

// Takes hits from the trackers (the batching dispatcher).
class ATKDispatchSender : public NSObject {
public:
    // A finished parameter map.
    virtual void queueDispatch(const std::shared_ptr<NSDictionary>& parameters) = 0;
    // A tracker's model with the hit's values; the sender builds its map.
    virtual void queueModel(const std::shared_ptr<ATKTrackerModel>& model) = 0;
};
