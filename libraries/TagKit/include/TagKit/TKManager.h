// The tag manager's entry: one shared instance owns the data layer, the open
// containers, the refresh mode, an optional container server address, and
// the handling of preview links. Every event pushed to the data layer fires
// the tags of all open containers.
//
// Locks: the manager's lock and the class's lock are leaves: nothing else is
// taken while either is held (a preview link decides under the manager's
// lock and refreshes the containers after leaving it; tags are evaluated on a
// copy of the table). See docs/ARCHITECTURE.md.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "TagKit/TKDataLayer.h"
#include "TagKit/TKLog.h"

class TKContainer;
class TKContainerCallback;

class TKManager : public NSObject {
public:
    // refreshMode values.
    static constexpr int kRefreshModeStandard = 0;
    // Containers use only the bundle's default container and never load.
    static constexpr int kRefreshModeDefaultContainer = 1;

    // The shared manager, made the first time.
    static std::shared_ptr<TKManager> instance();
    // With true: the shared manager if there is one. Otherwise a new manager
    // (data layer over a new persistent store, with the manager's listener and
    // the click-referrer listener), which becomes the shared one.
    static std::shared_ptr<TKManager> managerWithSameInstance(bool sameInstance);
    // Forgets the shared manager.
    static void clearManagerInstance();

    // Opens the container and starts its loading, or logs an error and answers
    // nil when the id is already open.
    std::shared_ptr<TKContainer> openContainerById(const std::shared_ptr<NSString>& containerId,
                                                   std::shared_ptr<TKContainerCallback> callback);
    std::shared_ptr<TKContainer> getContainerById(const std::shared_ptr<NSString>& containerId);
    void removeContainerById(const std::shared_ptr<NSString>& containerId);
    // The same, only while the id still names this container: a container
    // closed after its id was opened again leaves the new one listed.
    void removeContainerById(const std::shared_ptr<NSString>& containerId, const TKContainer* container);
    // A new container for the id, not stored.
    std::shared_ptr<TKContainer> containerById(const std::shared_ptr<NSString>& containerId);
    // Fires the event's tags in every open container, on the calling thread.
    void refreshTagsInAllContainers(const std::shared_ptr<NSString>& eventName);
    // Reads a preview link and points the open containers at the draft or back.
    // NO for a link that is not one.
    bool previewWithUrl(const std::shared_ptr<NSURL>& url);

    const std::shared_ptr<TKDataLayer>& dataLayer() const { return dataLayer_; }
    int refreshMode() const { return refreshMode_.load(); }
    void setRefreshMode(int mode) { refreshMode_.store(mode); }
    std::shared_ptr<NSString> ctfeServerAddress() const;
    void setCtfeServerAddress(const std::shared_ptr<NSString>& address);
    // Straight to TKLog's logger.
    std::shared_ptr<TKLogger> logger() const { return TKLog::logger(); }
    void setLogger(std::shared_ptr<TKLogger> logger) { TKLog::setLogger(std::move(logger)); }

    std::string className() const override { return "TKManager"; }

    explicit TKManager(std::shared_ptr<TKDataLayer> dataLayer);

private:
    std::shared_ptr<TKDataLayer> dataLayer_;
    std::atomic<int> refreshMode_{kRefreshModeStandard};
    // The manager's lock, a leaf.
    mutable std::mutex lock_;
    std::map<std::string, std::shared_ptr<TKContainer>> containers_;
    std::shared_ptr<NSString> ctfeServerAddress_;
};

// Hears the data layer and passes each pushed "event" to the manager. Holds
// the manager weakly: the manager's data layer holds it.
class TKManagerListener : public NSObject, public TKDataLayerListener {
public:
    explicit TKManagerListener(const std::shared_ptr<TKManager>& tagManager) : tagManager_(tagManager) {}
    std::shared_ptr<TKManager> tagManager() const { return tagManager_.lock(); }
    void changed(const std::shared_ptr<NSDictionary>& update) override;
    std::string className() const override { return "TKManagerListener"; }

private:
    std::weak_ptr<TKManager> tagManager_;
};
