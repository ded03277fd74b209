// The two load callbacks that apply a container's loaded resource to it: one
// for the disk cache, one for the container server. They keep the refresh
// cycle going (the next network load 12 hours after the saved time or after a
// success, 1 hour after a failure) and tell the container's callback how each
// refresh went.
//
// Each result is applied holding the container's lock; the container callback
// is called after leaving it, so that a callback may take other locks (the
// opener's list) without nesting them inside the container's.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "TagKit/TKLoadCallback.h"
#include "TagKit/TKPFormat.h"

// What the load callbacks need of the container they fill (TKContainer).
// The lock is the container's own, re-entrant lock: the operations below take
// it again while a callback holds it.
class TKContainerLoadTarget {
public:
    virtual ~TKContainerLoadTarget() = default;

    // The container as its callback receives it.
    virtual std::shared_ptr<TKContainer> loadTargetContainer() = 0;
    virtual std::shared_ptr<NSString> containerId() const = 0;
    virtual void lockContainer() = 0;
    virtual void unlockContainer() = 0;

    // YES while no load from disk or network has set lastRefreshTime.
    virtual bool isDefault() const = 0;
    // The last loaded state (resource, supplementals, fingerprint); never nil.
    virtual std::shared_ptr<tkp::TKPSupplementedResource> lastLoadedSupplementedResource() const = 0;
    virtual void setLastLoadedSupplementedResource(std::shared_ptr<tkp::TKPSupplementedResource> resource) = 0;
    // Expands the resource and runs it from now on. false, with the current
    // runtime kept, when expansion rejects it ("InvalidResourceException");
    // any other exception propagates.
    virtual bool setupEvaluatorsWithResource(const tkp::TKPResource& resource) = 0;
    virtual void setSupplementals(const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>& supplementals) = 0;
    // Milliseconds since 1970; 0 while default.
    virtual double lastRefreshTime() const = 0;
    virtual void setLastRefreshTime(double milliseconds) = 0;
    // Asks the network scheduler for a load after `milliseconds`, with the
    // fingerprint of the last loaded state (nothing in default-container mode).
    virtual void loadAfterDelay(double milliseconds) = 0;
    // Writes the state to the disk cache, stamped with lastRefreshTime.
    virtual void saveResourceToDisk(const std::shared_ptr<tkp::TKPSupplementedResource>& resource) = 0;
    // Whether the preview manager previews this container (its network
    // results are then not saved).
    virtual bool isBeingPreviewed() const = 0;
    // NSDate's now, in milliseconds since 1970.
    virtual double currentTimeInMilliseconds() const = 0;
};

// What both callbacks share: the caller's callback and the container.
class TKContainerLoadCallbackBase : public NSObject, public TKLoadCallback {
public:
    TKContainerLoadCallbackBase(std::shared_ptr<TKContainerCallback> callback,
                                const std::shared_ptr<TKContainerLoadTarget>& container);

    std::shared_ptr<TKContainerCallback> callback() const;
    // nil once the container is gone.
    std::shared_ptr<TKContainerLoadTarget> container() const;
    // Drops the callback under the container's lock: later results reach nobody.
    void close();

    // What the container callback hears of one result.
    struct Outcome {
        enum Kind { None, Begin, Success, Failure } kind = None;
        int failure = 0;  // a refresh failure code
    };

protected:
    // Calls `apply` under the container's lock, then tells the callback read
    // under that lock the outcome `apply` returned. Nothing without a container.
    template <class Apply>
    void handle(int refreshType, Apply&& apply);

private:
    void tell(const std::shared_ptr<TKContainerCallback>& callback,
              const std::shared_ptr<TKContainerLoadTarget>& container, const Outcome& outcome, int refreshType);

    mutable std::mutex mutex_;  // guards callback_ (a leaf lock)
    std::shared_ptr<TKContainerCallback> callback_;
    // Weak: the container owns its callbacks, and its owner (the manager's
    // table, an opener) keeps it alive while it is open.
    const std::weak_ptr<TKContainerLoadTarget> container_;
};

// Results of the disk cache (on the main queue; startLoad on the background queue).
class TKDiskLoadCallback : public TKContainerLoadCallbackBase {
public:
    using TKContainerLoadCallbackBase::TKContainerLoadCallbackBase;

    // Load failure -> refresh failure: 1 -> 0, 2 -> 1, 3 -> 4, any other -> 5.
    static int failureToRefreshFailure(long failure);

    void startLoad() override;
    // A tkp::TKPResourceWithMetadata.
    void onSuccess(const std::shared_ptr<google::protobuf::Message>& message) override;
    void onFailure(long failure) override;

    std::string className() const override { return "TKDiskLoadCallback"; }
};

// Results of the container server (on the run loop of the request, the main one).
class TKNetworkLoadCallback : public TKContainerLoadCallbackBase {
public:
    using TKContainerLoadCallbackBase::TKContainerLoadCallbackBase;

    // Load failure -> refresh failure: 1 -> 2, 2 -> 3, 3 -> 4, any other -> 5.
    static int failureToRefreshFailure(long failure);

    void startLoad() override;
    // A tkp::TKPSupplementedResource.
    void onSuccess(const std::shared_ptr<google::protobuf::Message>& message) override;
    void onFailure(long failure) override;

    std::string className() const override { return "TKNetworkLoadCallback"; }
};
