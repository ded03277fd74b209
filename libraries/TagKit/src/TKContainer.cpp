/*
 * Turns container resources into a runtime and answers typed lookups and tag evaluation from it,
 * while a disk load, network loads and a rate-limited refresh can supply newer resources. A
 * container starts with a runtime built from bundled files or from nothing; loadWithCallback then
 * wires up the loaders, and the setup methods swap in a new runtime. Loading state is under lock_,
 * the runtime, its version and the closed flag under runtimeLock_, and the registered handlers
 * under handlersLock_. Where two are held, lock_ is taken before runtimeLock_, and new code must
 * keep that order. Closing is final: the runtime is dropped and no later setup can install
 * another.
 */
#include "TagKit/TKContainer.h"

#include <cmath>

#include "Foundation/NSDate.h"
#include "Foundation/NSException.h"
#include "TagKit/TKExpandedResourceBuilder.h"
#include "TagKit/TKLoadCallbacks.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKManager.h"
#include "TagKit/TKPreviewManager.h"
#include "TagKit/TKResourceLoader.h"
#include "TagKit/TKResourceStorage.h"
#include "TagKit/TKRuntime.h"
#include "TagKit/TKTypes.h"

namespace {

// Called once, from the constructor, so the container keeps the data layer it got then, even if
// the manager goes away later.
std::shared_ptr<TKDataLayer> dataLayerOf(const std::shared_ptr<TKManager>& manager) {
    return manager ? manager->dataLayer() : TKDataLayer::dataLayer();
}

// An NSExceptionError carries its reason apart from its what() text, so it is told from other
// exceptions by its dynamic type.
std::string reasonOf(const std::exception& error) {
    if (const auto* raised = dynamic_cast<const NSExceptionError*>(&error)) return raised->reason();
    return error.what();
}

// One typed lookup: the default with one error line when closed or when the
// evaluation raises.
template <typename Result, typename Convert>
Result lookUp(const std::shared_ptr<TKRuntime>& runtime, const std::shared_ptr<NSString>& key, const char* member,
              Result fallback, Convert convert) {
    // In a container made by containerWithId a null runtime means closed, since creation installs
    // one. The callers pass the temporary that runtime() returns, which lives until the lookup
    // ends, so a close() on another thread cannot destroy the runtime during an evaluation.
    if (!runtime) {
        TKLog::error(NSString::stringWithText(std::string(member) + " called for closed container"));
        return fallback;
    }
    try {
        const auto result = runtime->evaluateMacroReference(key ? key->text() : std::string());
        // The conversion is inside the try block as well, so a value that raises while being
        // converted also gives the fallback.
        return convert(result->value());
    } catch (const std::exception& error) {
        TKLog::error(NSString::stringWithText("Calling " + std::string(member) +
                                              " threw an exception: " + reasonOf(error) + " Returning default value."));
        return fallback;
    }
}

}  // namespace

// Builds no runtime: that needs a shared pointer to this container, which cannot be had inside a
// constructor, so containerWithId does it afterwards. The supplemented resource starts as an empty
// message rather than null because loadAfterDelay dereferences it unchecked.
TKContainer::TKContainer(std::shared_ptr<NSString> containerId, const std::shared_ptr<TKManager>& tagManager,
                         std::shared_ptr<TKResourceStorage> resourceStorage)
    : containerId_(std::move(containerId)),
      tagManager_(tagManager),
      dataLayer_(dataLayerOf(tagManager)),
      resourceStorage_(std::move(resourceStorage)),
      lastLoadedSupplementedResource_(std::make_shared<tkp::TKPSupplementedResource>()) {}

std::shared_ptr<TKContainer> TKContainer::loadTargetContainer() {
    return std::static_pointer_cast<TKContainer>(NSObject::self());
}

// Asks the preview manager at each call, so the answer follows a change of preview mode.
bool TKContainer::isBeingPreviewed() const { return TKPreviewManager::instance()->isPreviewingContainer(containerId_); }

std::shared_ptr<tkp::TKPSupplementedResource> TKContainer::lastLoadedSupplementedResource() const {
    std::lock_guard guard(lock_);
    return lastLoadedSupplementedResource_;
}

// Null becomes an empty message, which keeps the pointer valid for loadAfterDelay; an empty
// message has no fingerprint, so null also clears the one sent with the next load.
void TKContainer::setLastLoadedSupplementedResource(std::shared_ptr<tkp::TKPSupplementedResource> resource) {
    std::lock_guard guard(lock_);
    lastLoadedSupplementedResource_ = resource ? std::move(resource) : std::make_shared<tkp::TKPSupplementedResource>();
}

std::shared_ptr<TKContainer> TKContainer::containerWithId(const std::shared_ptr<NSString>& containerId,
                                                          const std::shared_ptr<TKManager>& tagManager,
                                                          std::shared_ptr<TKResourceStorage> resourceStorage) {
    // A null id becomes an empty string, because later code such as loadWithCallback reads the
    // id's text without a check.
    auto container = std::make_shared<TKContainer>(containerId ? containerId->copy() : NSString::string(), tagManager,
                                                   std::move(resourceStorage));
    container->createInitialContainer();
    return container;
}

std::shared_ptr<TKContainer> TKContainer::containerWithId(const std::shared_ptr<NSString>& containerId,
                                                          const std::shared_ptr<TKManager>& tagManager) {
    return containerWithId(containerId, tagManager, std::make_shared<TKResourceStorageImpl>(containerId));
}

// Null once the container is closed. A caller's copy keeps the storage alive past a concurrent
// close().
std::shared_ptr<TKResourceStorage> TKContainer::resourceStorage() const {
    std::lock_guard guard(lock_);
    return resourceStorage_;
}

// Returns a strong reference taken under the lock. Callers evaluate on it after the lock is
// released, so a slow evaluation blocks neither close() nor the swap to a new runtime.
std::shared_ptr<TKRuntime> TKContainer::runtime() const {
    std::lock_guard guard(runtimeLock_);
    return runtime_;
}

std::shared_ptr<NSString> TKContainer::resourceVersion() const {
    std::lock_guard guard(runtimeLock_);
    return resourceVersion_;
}

bool TKContainer::isClosed() const {
    std::lock_guard guard(runtimeLock_);
    return closed_;
}

bool TKContainer::booleanForKey(const std::shared_ptr<NSString>& key) {
    return lookUp(runtime(), key, "booleanForKey", TKTypes::defaultBoolean()->boolValue(),
                  [](const TKPValueRef& value) { return TKTypes::valueToBoolean(value)->boolValue(); });
}

// The fallback is a plain number, so a caller cannot tell a failed lookup from a real value equal
// to the default; the same holds for the boolean and int64 lookups.
double TKContainer::doubleForKey(const std::shared_ptr<NSString>& key) {
    return lookUp(runtime(), key, "doubleForKey", TKTypes::defaultDouble()->doubleValue(),
                  [](const TKPValueRef& value) { return TKTypes::valueToDouble(value)->doubleValue(); });
}

int64_t TKContainer::int64ForKey(const std::shared_ptr<NSString>& key) {
    return lookUp(
        runtime(), key, "int64ForKey", static_cast<int64_t>(TKTypes::defaultInt64()->longLongValue()),
        [](const TKPValueRef& value) { return static_cast<int64_t>(TKTypes::valueToInt64(value)->longLongValue()); });
}

// On failure this returns the shared defaultString() object itself, so callers can recognise a
// missing value by pointer equality, which a copy would break.
std::shared_ptr<NSString> TKContainer::stringForKey(const std::shared_ptr<NSString>& key) {
    return lookUp(runtime(), key, "stringForKey", TKTypes::defaultString(),
                  [](const TKPValueRef& value) { return TKTypes::valueToString(value); });
}

void TKContainer::refresh() {
    try {
        // Held to the end so that the closed check, the spending of a token and the recording of
        // the time form one step; two simultaneous calls cannot both spend the same token.
        std::lock_guard guard(lock_);
        if (isClosed()) {
            TKLog::warning(NSString::stringWithText("refresh called for closed container"));
            return;
        }
        if (isDefaultContainerRefreshMode()) {
            TKLog::warning(
                NSString::stringWithText("Container is in DEFAULT_CONTAINER mode. Refresh request is ignored."));
            return;
        }
        const double now = currentTimeInMilliseconds();
        if (useAvailableTokenWithCurrentTime(now)) {
            TKLog::verbose(NSString::stringWithText("Container refresh requested."));
            // loadAfterDelay takes lock_ again on this thread, so lock_ has to be a recursive
            // mutex.
            loadAfterDelay(0);
            // Recorded only for a granted refresh. A refused call leaves the time alone, so
            // frequent calling does not postpone the next grant.
            lastRefreshMethodCalledTime_.store(now);
        } else {
            TKLog::verbose(NSString::stringWithText("Container refresh was called too often. Ignored."));
        }
    } catch (const std::exception& error) {
        TKLog::error(NSString::stringWithText("Calling refresh threw an exception: " + reasonOf(error)));
    }
}

bool TKContainer::useAvailableTokenWithCurrentTime(double now) {
    // Only refresh() calls this, under the container's lock.
    if (lastRefreshMethodCalledTime_.load() == 0) {
        numTokens_.store(numTokens_.load() - 1);
        return true;
    }
    const double elapsed = now - lastRefreshMethodCalledTime_.load();
    // The shortest gap between two granted refreshes, applied however many tokens are left.
    if (elapsed < kMinimumRefreshPeriodInBurstMode) return false;
    uint64_t tokens = numTokens_.load();
    if (tokens < static_cast<uint64_t>(kMaximumTokenCount)) {
        // Whole periods since the last grant each earn one token, up to the maximum. With 1 token
        // stored and 2.5 periods elapsed, floor gives 2, making 3 if the maximum allows; this
        // refresh spends one and 2 are stored. The half period is lost, because the grant restarts
        // the clock.
        const double accrued = std::floor(elapsed / kMinimumRefreshPeriod);
        tokens = static_cast<uint64_t>(
            std::min<double>(static_cast<double>(tokens) + accrued, static_cast<double>(kMaximumTokenCount)));
    }
    // Reached only with an empty store and less than one full period elapsed. Accrued tokens are
    // not saved on refusal, so the next call, measuring from the same last grant, counts no period
    // twice.
    if (tokens == 0) {
        numTokens_.store(0);
        return false;
    }
    numTokens_.store(tokens - 1);
    return true;
}

void TKContainer::close() {
    try {
        {
            std::lock_guard guard(lock_);
            // The scheduler and both callbacks are closed before they are released, because others
            // may still hold references to them; resetting the pointers alone would not stop
            // those.
            if (networkLoadScheduler_) networkLoadScheduler_->close();
            networkLoadScheduler_.reset();
            resourceStorage_.reset();
            if (diskLoadCallback_) diskLoadCallback_->close();
            diskLoadCallback_.reset();
            if (networkLoadCallback_) networkLoadCallback_->close();
            networkLoadCallback_.reset();
            std::lock_guard runtimeGuard(runtimeLock_);
            // The runtime goes and the flag is set under one hold of runtimeLock_.
            // setupEvaluatorsWithExpandedResource checks the flag under the same lock, so a load
            // that finishes late cannot bring a runtime back.
            runtime_.reset();
            closed_ = true;
        }
        // After leaving the container's lock, so that the manager's lock is
        // never taken inside it.
        if (const auto manager = tagManager()) manager->removeContainerById(containerId_, this);
    } catch (const std::exception& error) {
        TKLog::error(NSString::stringWithText("Calling close threw an exception: " + reasonOf(error)));
    }
}

void TKContainer::registerFunctionCallTagHandler(std::shared_ptr<TKFunctionCallTagHandler> handler,
                                                 const std::shared_ptr<NSString>& tagName) {
    std::lock_guard guard(handlersLock_);
    // Registering a name again replaces its handler, and a null handler has the effect of removing
    // it, since the lookup then returns null. A null name is filed under the empty string.
    tagHandlers_[tagName ? tagName->text() : std::string()] = std::move(handler);
}

void TKContainer::registerFunctionCallMacroHandler(std::shared_ptr<TKFunctionCallMacroHandler> handler,
                                                   const std::shared_ptr<NSString>& macroName) {
    std::lock_guard guard(handlersLock_);
    macroHandlers_[macroName ? macroName->text() : std::string()] = std::move(handler);
}

// Returns a strong reference, so the adapter runs the handler after handlersLock_ is released; a
// handler may therefore register others without deadlock.
std::shared_ptr<TKFunctionCallTagHandler> TKContainer::functionCallTagHandlerForTag(
    const std::shared_ptr<NSString>& tagName) {
    std::lock_guard guard(handlersLock_);
    const auto found = tagHandlers_.find(tagName ? tagName->text() : std::string());
    return found == tagHandlers_.end() ? nullptr : found->second;
}

std::shared_ptr<TKFunctionCallMacroHandler> TKContainer::functionCallMacroHandlerForMacro(
    const std::shared_ptr<NSString>& macroName) {
    std::lock_guard guard(handlersLock_);
    const auto found = macroHandlers_.find(macroName ? macroName->text() : std::string());
    return found == macroHandlers_.end() ? nullptr : found->second;
}

void TKContainer::evaluateTags(const std::shared_ptr<NSString>& eventName) {
    // After close() there is no runtime and the event is dropped silently.
    if (const auto current = runtime()) current->evaluateTags(eventName);
}

void TKContainer::loadWithCallback(std::shared_ptr<TKContainerCallback> callback) {
    loadWithCallback(std::move(callback), std::make_shared<TKResourceLoaderScheduler>(containerId_));
}

void TKContainer::loadWithCallback(std::shared_ptr<TKContainerCallback> callback,
                                   std::shared_ptr<TKResourceLoaderScheduler> scheduler) {
    std::shared_ptr<TKResourceStorage> storage;
    {
        std::lock_guard guard(lock_);
        // The disk callback doubles as the mark that loading was started. It is set before the
        // refresh mode is looked at, so a second call raises in default-container mode too,
        // although no load begins there.
        if (diskLoadCallback_) {
            NSException::raise("ContainerAlreadyLoadedException",
                               "Container already loaded: container Id:" + containerId_->text());
        }
        const auto self = std::static_pointer_cast<TKContainer>(NSObject::self());
        diskLoadCallback_ = std::make_shared<TKDiskLoadCallback>(callback, self);
        if (isDefaultContainerRefreshMode()) {
            TKLog::info(NSString::stringWithText("Container is in DEFAULT_CONTAINER mode. Use default container."));
            return;
        }
        if (!resourceStorage_) return;  // closed before loading
        resourceStorage_->setLoadCallback(diskLoadCallback_);
        networkLoadCallback_ = std::make_shared<TKNetworkLoadCallback>(callback, self);
        scheduler->setLoadCallback(networkLoadCallback_);
        const auto preview = TKPreviewManager::instance();
        if (preview->isPreviewingContainer(containerId_)) {
            ctfeUrlPathAndQuery_ = preview->ctfeUrlPath();
            scheduler->setCtfeUrlPathAndQuery(ctfeUrlPathAndQuery_);
        }
        // An address set before loading had no scheduler to go to, so it is handed over here.
        if (ctfeServerAddress_) scheduler->setCtfeServerAddress(ctfeServerAddress_);
        networkLoadScheduler_ = std::move(scheduler);
        storage = resourceStorage_;
        // Started last, with both callbacks and the scheduler in place, so that a result arriving
        // from the background finds the container ready for a network load.
        storage->loadResourceFromDiskInBackground();
    }
}

void TKContainer::loadAfterDelay(double delayMilliseconds) {
    std::lock_guard guard(lock_);
    // There is no scheduler before loadWithCallback has installed one or after close() has dropped
    // it; the request is then ignored.
    if (isDefaultContainerRefreshMode() || !networkLoadScheduler_) return;
    const auto& state = *lastLoadedSupplementedResource_;
    // With no fingerprint in the last resource the scheduler gets null rather than an empty
    // string, which keeps "none" apart from an empty one.
    networkLoadScheduler_->loadAfterDelay(
        delayMilliseconds, state.has_fingerprint() ? NSString::stringWithText(state.fingerprint()) : nullptr);
}

void TKContainer::saveResourceToDisk(const std::shared_ptr<tkp::TKPSupplementedResource>& supplementedResource) {
    std::lock_guard guard(lock_);
    const double refreshTime = lastRefreshTime_.load();
    TKLog::verbose(NSString::stringWithFormat("Saving resource to disk with timestamp of %f", refreshTime));
    if (!resourceStorage_) return;
    auto record = std::make_shared<tkp::TKPResourceWithMetadata>();
    // The stamp is lastRefreshTime_, not the time of this call, and loses its fraction: 1500.7 is
    // stored as 1500.
    record->set_time_stamp(static_cast<int64_t>(refreshTime));
    // Calling the mutable accessor marks the field as present though empty; without it the record
    // would have no resource field set.
    record->mutable_resource();
    if (supplementedResource) *record->mutable_supplemented_resource() = *supplementedResource;
    resourceStorage_->saveResourceToDiskInBackground(std::move(record));
}

// False means that expansion rejected the resource, and the runtime in use stays. True means only
// that it was valid: on a closed container the new runtime is still discarded.
bool TKContainer::setupEvaluatorsWithResource(const tkp::TKPResource& resource) {
    std::shared_ptr<TKExpandedResource> expanded;
    try {
        expanded = TKResourceUtil::expandResource(resource);
    } catch (const NSExceptionError& error) {
        // Only the invalid-resource exception is turned into a result; anything else is rethrown
        // unchanged to the caller.
        if (error.name() != "InvalidResourceException") throw;
        TKLog::error(NSString::stringWithFormat("Not loading resource: %@ because it is invalid: %@",
                                                NSString::stringWithText(resource.ShortDebugString()),
                                                error.exception()->description()));
        return false;
    }
    setupEvaluatorsWithExpandedResource(expanded);
    return true;
}

void TKContainer::setupEvaluatorsWithExpandedResource(const std::shared_ptr<TKExpandedResource>& resource) {
    const auto self = std::static_pointer_cast<TKContainer>(NSObject::self());
    // Built before runtimeLock_ is taken, so lookups go on with the old runtime meanwhile. The
    // adapters refer back to the container weakly; strong references would form a cycle of
    // container, runtime and adapter that keeps all three alive.
    auto runtime =
        TKRuntime::runtimeWithResource(resource, dataLayer_, std::make_shared<TKFunctionCallMacroHandlerAdapter>(self),
                                       std::make_shared<TKFunctionCallTagHandlerAdapter>(self));
    std::lock_guard guard(runtimeLock_);
    if (closed_) return;
    resourceVersion_ = resource ? resource->version() : nullptr;
    runtime_ = std::move(runtime);
}

// Reaches the current runtime only. A runtime installed later does not inherit the supplementals,
// so they must be set again after each setup.
void TKContainer::setSupplementals(const google::protobuf::RepeatedPtrField<tkp::TKPSupplemental>& supplementals) {
    if (const auto current = runtime()) current->setSupplementals(supplementals);
}

std::shared_ptr<NSString> TKContainer::ctfeServerAddress() const {
    std::lock_guard guard(lock_);
    return ctfeServerAddress_;
}

void TKContainer::setCtfeServerAddress(const std::shared_ptr<NSString>& address) {
    std::lock_guard guard(lock_);
    // Kept as well as forwarded, since the scheduler may not exist yet; loadWithCallback passes
    // the kept address on. Null clears it.
    ctfeServerAddress_ = address ? address->copy() : nullptr;
    if (networkLoadScheduler_) networkLoadScheduler_->setCtfeServerAddress(ctfeServerAddress_);
}

std::shared_ptr<NSString> TKContainer::ctfeUrlPathAndQuery() const {
    std::lock_guard guard(lock_);
    return ctfeUrlPathAndQuery_;
}

void TKContainer::setCtfeUrlPathAndQuery(const std::shared_ptr<NSString>& pathAndQuery) {
    std::lock_guard guard(lock_);
    // For a container being previewed, loadWithCallback overwrites a value set here earlier with
    // the preview manager's path.
    ctfeUrlPathAndQuery_ = pathAndQuery ? pathAndQuery->copy() : nullptr;
    if (networkLoadScheduler_) networkLoadScheduler_->setCtfeUrlPathAndQuery(ctfeUrlPathAndQuery_);
}

double TKContainer::nowInMilliseconds() { return NSDate::date()->timeIntervalSince1970() * 1000.0; }

// Without a manager the answer is false, so the container loads and refreshes normally.
bool TKContainer::isDefaultContainerRefreshMode() const {
    const auto manager = tagManager();
    return manager && manager->refreshMode() == TKManager::kRefreshModeDefaultContainer;
}

// Sets the runtime but leaves the last supplemented resource empty, so these bundled forms
// contribute no fingerprint to a network load.
void TKContainer::createInitialContainer() {
    // The binary file wins over the property list, which wins over the JSON
    // file. A binary resource that expansion rejects gives way to the next
    // form, as an unreadable one does: a container always has a runtime.
    if (const auto storage = resourceStorage()) {
        if (const auto binary = storage->loadResourceFromContainerFile(containerId_)) {
            if (setupEvaluatorsWithResource(*binary)) return;
        }
        if (const auto plist = storage->loadExpandedResourceFromPlistFile(containerId_)) {
            setupEvaluatorsWithExpandedResource(plist);
            return;
        }
        if (const auto json = storage->loadExpandedResourceFromJsonFile(containerId_)) {
            setupEvaluatorsWithExpandedResource(json);
            return;
        }
    }
    // Also reached when there is no storage at all. The empty runtime keeps lookups from being
    // reported as made on a closed container.
    TKLog::error(NSString::stringWithText("No default container found; creating an empty container."));
    setupEvaluatorsWithExpandedResource(TKExpandedResourceBuilder().build());
}

id TKFunctionCallTagHandlerAdapter::evaluate(const std::shared_ptr<NSString>& name,
                                             const std::shared_ptr<NSDictionary>& parameters) {
    // The weak reference yields null once the container is gone, which is treated like a tag
    // without a handler. The result is the default string in either case, as execute() gives no
    // value to pass on.
    const auto container = container_.lock();
    const auto handler = container ? container->functionCallTagHandlerForTag(name) : nullptr;
    if (handler) handler->execute(name, parameters);
    return TKTypes::defaultString();
}

id TKFunctionCallMacroHandlerAdapter::evaluate(const std::shared_ptr<NSString>& name,
                                               const std::shared_ptr<NSDictionary>& parameters) {
    const auto container = container_.lock();
    const auto handler = container ? container->functionCallMacroHandlerForMacro(name) : nullptr;
    // Null stands for a missing value, the same as TKTypes::defaultObject(), so an unregistered
    // macro and a vanished container look alike to the runtime.
    return handler ? handler->valueForMacro(name, parameters) : nullptr;
}
