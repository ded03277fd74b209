// One opened container: typed lookups of its macros, its tags fired by the
// manager's events, the rule runtime of its current resource, and its own
// refresh (bundle default, then the disk cache, then the container server on
// a 12-hour cycle), with a token bucket limiting manual refreshes.
//
// Locks: refresh, close, loading, loadAfterDelay, saveResourceToDisk and the
// server address take the container's (recursive) lock; the load callbacks
// hold it (lockContainer) while they apply a result. The handler tables have
// a small lock of their own, taken last. Typed lookups and evaluateTags take
// no lock of the container. close tells the manager after leaving its lock.
// See docs/ARCHITECTURE.md for the whole order.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "ResourceWithMetadata.pb.h"
#include "Serving.pb.h"
#include "TagKit/TKExpandedResource.h"
#include "TagKit/TKFunctionCall.h"
#include "TagKit/TKLoadCallbacks.h"

class TKDataLayer;
class TKManager;
class TKResourceLoaderScheduler;
class TKResourceStorage;
class TKRuntime;

// What the application registers for a custom tag ("_func" fired by a rule).
class TKFunctionCallTagHandler {
public:
    virtual ~TKFunctionCallTagHandler() = default;
    virtual void execute(const std::shared_ptr<NSString>& tagName, const std::shared_ptr<NSDictionary>& parameters) = 0;
};

// What the application registers for a custom macro; answers a plain object.
class TKFunctionCallMacroHandler {
public:
    virtual ~TKFunctionCallMacroHandler() = default;
    virtual id valueForMacro(const std::shared_ptr<NSString>& macroName,
                             const std::shared_ptr<NSDictionary>& parameters) = 0;
};

class TKContainer : public NSObject, public TKContainerLoadTarget {
public:
    // Milliseconds.
    static constexpr double kRefreshPeriodOnSuccess = 43200000.0;
    static constexpr double kRefreshPeriodOnFailure = 3600000.0;
    static constexpr double kMinimumRefreshPeriod = 900000.0;
    static constexpr double kMinimumRefreshPeriodInBurstMode = 5000.0;
    static constexpr int kMaximumTokenCount = 30;

    // Made with its initial resource: the bundle's binary, property-list or
    // JSON default container, or an empty one. The manager is held weakly
    // (it holds its containers); the container keeps the manager's data layer.
    static std::shared_ptr<TKContainer> containerWithId(const std::shared_ptr<NSString>& containerId,
                                                        const std::shared_ptr<TKManager>& tagManager,
                                                        std::shared_ptr<TKResourceStorage> resourceStorage);
    // The same with a new resource storage for the id.
    static std::shared_ptr<TKContainer> containerWithId(const std::shared_ptr<NSString>& containerId,
                                                        const std::shared_ptr<TKManager>& tagManager);

    std::shared_ptr<NSString> containerId() const override { return containerId_; }
    std::shared_ptr<TKManager> tagManager() const { return tagManager_.lock(); }
    const std::shared_ptr<TKDataLayer>& dataLayer() const { return dataLayer_; }
    std::shared_ptr<TKResourceStorage> resourceStorage() const;
    // nil only once closed.
    std::shared_ptr<TKRuntime> runtime() const;
    std::shared_ptr<NSString> resourceVersion() const;

    // Typed lookups of a macro by name. A closed container, and any exception,
    // give one error line and the default (false, 0, 0, the default string).
    bool booleanForKey(const std::shared_ptr<NSString>& key);
    double doubleForKey(const std::shared_ptr<NSString>& key);
    int64_t int64ForKey(const std::shared_ptr<NSString>& key);
    std::shared_ptr<NSString> stringForKey(const std::shared_ptr<NSString>& key);

    // Asks the server now, within the token bucket's budget.
    void refresh();
    // Stops loading and refreshing, drops the runtime, and removes the id from
    // the manager. A second close repeats only harmless steps.
    void close();
    bool isClosed() const;
    // Whether only the default container has been used (no load yet).
    bool isDefault() const override { return lastRefreshTime_.load() == 0; }

    void registerFunctionCallTagHandler(std::shared_ptr<TKFunctionCallTagHandler> handler,
                                        const std::shared_ptr<NSString>& tagName);
    void registerFunctionCallMacroHandler(std::shared_ptr<TKFunctionCallMacroHandler> handler,
                                          const std::shared_ptr<NSString>& macroName);
    std::shared_ptr<TKFunctionCallTagHandler> functionCallTagHandlerForTag(const std::shared_ptr<NSString>& tagName);
    std::shared_ptr<TKFunctionCallMacroHandler> functionCallMacroHandlerForMacro(
        const std::shared_ptr<NSString>& macroName);

    // Fires the tags for the event (nothing once closed).
    void evaluateTags(const std::shared_ptr<NSString>& eventName);

    // Starts loading: the disk cache, then the server. Raises
    // "ContainerAlreadyLoadedException" the second time.
    void loadWithCallback(std::shared_ptr<TKContainerCallback> callback);
    void loadWithCallback(std::shared_ptr<TKContainerCallback> callback,
                          std::shared_ptr<TKResourceLoaderScheduler> scheduler);

    // --- What the load callbacks use, holding the container's lock ---
    std::shared_ptr<TKContainer> loadTargetContainer() override;
    // Whether the preview manager previews this container.
    bool isBeingPreviewed() const override;
    void lockContainer() override { lock_.lock(); }
    void unlockContainer() override { lock_.unlock(); }
    // Schedules the next network load (nothing in default-container mode).
    void loadAfterDelay(double delayMilliseconds) override;
    void saveResourceToDisk(const std::shared_ptr<tkp::TKPSupplementedResource>& supplementedResource) override;
    // Expands the resource and builds a runtime for it. A resource that
    // expansion rejects ("InvalidResourceException") is logged, keeps the
    // current runtime and answers false; other exceptions pass on.
    bool setupEvaluatorsWithResource(const tkp::TKPResource& resource) override;
    void setupEvaluatorsWithExpandedResource(const std::shared_ptr<TKExpandedResource>& resource);
    void setSupplementals(const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>& supplementals) override;
    // The last loaded state; never nil. Read and written under the container's lock.
    std::shared_ptr<tkp::TKPSupplementedResource> lastLoadedSupplementedResource() const override;
    void setLastLoadedSupplementedResource(std::shared_ptr<tkp::TKPSupplementedResource> resource) override;

    double lastRefreshTime() const override { return lastRefreshTime_.load(); }
    void setLastRefreshTime(double milliseconds) override { lastRefreshTime_.store(milliseconds); }
    double lastRefreshMethodCalledTime() const { return lastRefreshMethodCalledTime_.load(); }
    void setLastRefreshMethodCalledTime(double milliseconds) { lastRefreshMethodCalledTime_.store(milliseconds); }
    uint64_t numTokens() const { return numTokens_.load(); }
    void setNumTokens(uint64_t tokens) { numTokens_.store(tokens); }

    std::shared_ptr<NSString> ctfeServerAddress() const;
    void setCtfeServerAddress(const std::shared_ptr<NSString>& address);
    std::shared_ptr<NSString> ctfeUrlPathAndQuery() const;
    void setCtfeUrlPathAndQuery(const std::shared_ptr<NSString>& pathAndQuery);

    // The token bucket: whether a refresh at `now` (milliseconds) may go ahead.
    bool useAvailableTokenWithCurrentTime(double now);
    // NSDate's now in milliseconds since 1970.
    double currentTimeInMilliseconds() const override { return nowInMilliseconds(); }
    static double nowInMilliseconds();
    bool isDefaultContainerRefreshMode() const;

    std::string className() const override { return "TKContainer"; }

    TKContainer(std::shared_ptr<NSString> containerId, const std::shared_ptr<TKManager>& tagManager,
                std::shared_ptr<TKResourceStorage> resourceStorage);

private:
    void createInitialContainer();

    const std::shared_ptr<NSString> containerId_;
    const std::weak_ptr<TKManager> tagManager_;
    const std::shared_ptr<TKDataLayer> dataLayer_;
    // The container's lock.
    mutable std::recursive_mutex lock_;
    // Guarded by lock_.
    std::shared_ptr<TKResourceStorage> resourceStorage_;
    std::shared_ptr<TKDiskLoadCallback> diskLoadCallback_;
    std::shared_ptr<TKNetworkLoadCallback> networkLoadCallback_;
    std::shared_ptr<TKResourceLoaderScheduler> networkLoadScheduler_;
    std::shared_ptr<NSString> ctfeServerAddress_;
    std::shared_ptr<NSString> ctfeUrlPathAndQuery_;
    std::shared_ptr<tkp::TKPSupplementedResource> lastLoadedSupplementedResource_;
    // Read without the container's lock (lookups, evaluateTags): a lock of its own.
    mutable std::mutex runtimeLock_;
    std::shared_ptr<TKRuntime> runtime_;
    std::shared_ptr<NSString> resourceVersion_;
    bool closed_ = false;
    // The handler tables' lock, a leaf.
    std::mutex handlersLock_;
    std::map<std::string, std::shared_ptr<TKFunctionCallTagHandler>> tagHandlers_;
    std::map<std::string, std::shared_ptr<TKFunctionCallMacroHandler>> macroHandlers_;
    std::atomic<double> lastRefreshTime_{0};
    std::atomic<double> lastRefreshMethodCalledTime_{0};
    std::atomic<uint64_t> numTokens_{kMaximumTokenCount};
};

// Connect the application's handlers to the rule runtime. They hold the
// container weakly: the container's runtime holds them.
class TKFunctionCallTagHandlerAdapter : public NSObject, public TKCustomEvaluator {
public:
    explicit TKFunctionCallTagHandlerAdapter(const std::shared_ptr<TKContainer>& container) : container_(container) {}
    // Runs the tag's handler; answers the default string.
    id evaluate(const std::shared_ptr<NSString>& name, const std::shared_ptr<NSDictionary>& parameters) override;
    std::string className() const override { return "TKFunctionCallTagHandlerAdapter"; }

private:
    std::weak_ptr<TKContainer> container_;
};

class TKFunctionCallMacroHandlerAdapter : public NSObject, public TKCustomEvaluator {
public:
    explicit TKFunctionCallMacroHandlerAdapter(const std::shared_ptr<TKContainer>& container) : container_(container) {}
    // The macro handler's value, nil without one.
    id evaluate(const std::shared_ptr<NSString>& name, const std::shared_ptr<NSDictionary>& parameters) override;
    std::string className() const override { return "TKFunctionCallMacroHandlerAdapter"; }

private:
    std::weak_ptr<TKContainer> container_;
};
