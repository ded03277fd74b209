/*
 * Keeps the shared tag manager and its table of open containers, and passes events and preview
 * requests on to them. Creating a manager also creates its data layer and registers listeners
 * there; an update that carries an event comes back through TKManagerListener and makes the
 * containers evaluate their tags. The table and the server address are guarded by lock_, and work
 * on containers is done on copied pointers after that lock is released.
 */
#include "TagKit/TKManager.h"

#include <utility>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "TagKit/TKClickReferrer.h"
#include "TagKit/TKContainer.h"
#include "TagKit/TKDataLayerPersistentStoreImpl.h"
#include "TagKit/TKPreviewManager.h"

namespace {

// The shared manager and its lock (the class's lock, a leaf).
std::mutex& classLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
// Returns a reference to the slot itself, so callers hold classLock() for as long as they use it.
std::shared_ptr<TKManager>& sharedManager() {
    static auto* manager = new std::shared_ptr<TKManager>;
    return *manager;
}

// A null id and an empty one give the same key and so share one table entry.
std::string keyOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : std::string(); }

}  // namespace

TKManager::TKManager(std::shared_ptr<TKDataLayer> dataLayer) : dataLayer_(std::move(dataLayer)) {}

std::shared_ptr<TKManager> TKManager::instance() { return managerWithSameInstance(true); }

// Passing false builds a new manager even if one exists and puts it in the shared slot; the
// earlier one lives on while others hold it. The lock covers the building too, so two first
// callers of instance() get the same manager.
std::shared_ptr<TKManager> TKManager::managerWithSameInstance(bool sameInstance) {
    std::lock_guard guard(classLock());
    if (sameInstance && sharedManager()) return sharedManager();
    auto manager = std::make_shared<TKManager>(
        TKDataLayer::dataLayerWithPersistentStore(std::make_shared<TKDataLayerPersistentStoreImpl>()));
    // The listener needs a shared pointer to the manager, which exists only once make_shared has
    // returned, so this cannot move into the constructor.
    manager->dataLayer_->registerListener(std::make_shared<TKManagerListener>(manager));
    manager->dataLayer_->registerListener(std::make_shared<TKAdClickReferrerListener>());
    sharedManager() = manager;
    return manager;
}

void TKManager::clearManagerInstance() {
    std::shared_ptr<TKManager> forgotten;
    {
        std::lock_guard guard(classLock());
        forgotten = std::exchange(sharedManager(), nullptr);
    }
    // The last reference may go here, outside the class's lock.
}

std::shared_ptr<TKContainer> TKManager::openContainerById(const std::shared_ptr<NSString>& containerId,
                                                          std::shared_ptr<TKContainerCallback> callback) {
    // The id is reserved under the manager's lock, and the container made
    // after leaving it (making one reads the bundle and takes the container's
    // lock): the manager's lock stays a leaf.
    std::shared_ptr<NSString> address;
    {
        std::lock_guard guard(lock_);
        // Reservations count as well, so a second call for the same id is refused while the first
        // is still making the container.
        if (containers_.count(keyOf(containerId))) {
            TKLog::error(NSString::stringWithFormat("Container id: %@ has already been opened", containerId));
            return nullptr;
        }
        containers_[keyOf(containerId)] = nullptr;
        address = ctfeServerAddress_;
    }
    const auto container = containerById(containerId);
    if (address) container->setCtfeServerAddress(address);
    {
        std::lock_guard guard(lock_);
        // Published before loading starts, so code that runs during the load can find the
        // container by its id.
        containers_[keyOf(containerId)] = container;
    }
    container->loadWithCallback(std::move(callback));
    return container;
}

std::shared_ptr<TKContainer> TKManager::getContainerById(const std::shared_ptr<NSString>& containerId) {
    std::lock_guard guard(lock_);
    const auto found = containers_.find(keyOf(containerId));
    return found == containers_.end() ? nullptr : found->second;  // nil while being made
}

void TKManager::removeContainerById(const std::shared_ptr<NSString>& containerId) {
    removeContainerById(containerId, nullptr);
}

void TKManager::removeContainerById(const std::shared_ptr<NSString>& containerId, const TKContainer* container) {
    // Declared before the guard and so destroyed after it, which lets a container's destructor run
    // with the lock free.
    std::shared_ptr<TKContainer> removed;  // released after the lock
    std::lock_guard guard(lock_);
    const auto found = containers_.find(keyOf(containerId));
    // A null entry is a reservation and stays, since openContainerById is about to fill it.
    if (found == containers_.end() || !found->second) return;
    // When a container is given, the entry goes only if it still holds that one, so an old
    // container cannot remove its successor under the same id.
    if (container && found->second.get() != container) return;
    removed = std::move(found->second);
    containers_.erase(found);
}

std::shared_ptr<TKContainer> TKManager::containerById(const std::shared_ptr<NSString>& containerId) {
    return TKContainer::containerWithId(containerId, std::static_pointer_cast<TKManager>(NSObject::self()));
}

void TKManager::refreshTagsInAllContainers(const std::shared_ptr<NSString>& eventName) {
    std::vector<std::shared_ptr<TKContainer>> snapshot;
    {
        std::lock_guard guard(lock_);
        snapshot.reserve(containers_.size());
        for (const auto& entry : containers_) {
            if (entry.second) snapshot.push_back(entry.second);
        }
    }
    // The copied pointers keep each container alive even if it is removed meanwhile, and
    // evaluation may call back into the manager without deadlock on lock_.
    for (const auto& container : snapshot) container->evaluateTags(eventName);
}

bool TKManager::previewWithUrl(const std::shared_ptr<NSURL>& url) {
    try {
        // Decided under the manager's lock; the containers' paths are set and
        // their refreshes asked for after leaving it.
        std::vector<std::shared_ptr<TKContainer>> snapshot;
        std::shared_ptr<NSString> previewId, previewPath;
        long mode = 0;
        {
            std::lock_guard guard(lock_);
            // Id, path and mode are read together under the lock, so two preview calls on this
            // manager cannot mix their data.
            const auto preview = TKPreviewManager::instance();
            if (!preview->generatePreviewDataForUrl(url)) return false;
            previewId = preview->containerId();
            previewPath = preview->ctfeUrlPath();
            mode = preview->previewMode();
            if (mode == 1) {
                for (const auto& entry : containers_) {
                    if (entry.second) snapshot.push_back(entry.second);
                }
            } else if (mode == 0) {
                // Mode 0 touches just the named container, mode 1 all that are made. Another mode
                // leaves the snapshot empty and still returns true.
                const auto found = containers_.find(keyOf(previewId));
                if (found != containers_.end() && found->second) snapshot.push_back(found->second);
            }
        }
        for (const auto& container : snapshot) {
            if (keyOf(container->containerId()) == keyOf(previewId)) {
                container->setCtfeUrlPathAndQuery(previewPath);
                container->refresh();
            } else if (container->ctfeUrlPathAndQuery()) {
                // Containers other than the named one are refreshed only if they had a path to
                // drop.
                container->setCtfeUrlPathAndQuery(nullptr);
                container->refresh();
            }
        }
        return true;
    } catch (const NSExceptionError& error) {
        TKLog::error(NSString::stringWithText("Calling previewWithUrl threw an exception: " + error.reason()));
        return false;
    }
}

std::shared_ptr<NSString> TKManager::ctfeServerAddress() const {
    std::lock_guard guard(lock_);
    return ctfeServerAddress_;
}

void TKManager::setCtfeServerAddress(const std::shared_ptr<NSString>& address) {
    std::lock_guard guard(lock_);
    // Read when a container is opened; this setter does not pass a change on to containers already
    // open.
    ctfeServerAddress_ = address ? address->copy() : nullptr;
}

void TKManagerListener::changed(const std::shared_ptr<NSDictionary>& update) {
    const auto event = update ? update->objectForKey("event") : nullptr;
    if (!event) return;
    // The event is turned into text by description(), so it need not be a string.
    if (const auto manager = tagManager()) manager->refreshTagsInAllContainers(event->description());
}
