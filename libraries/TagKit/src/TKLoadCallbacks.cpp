/*
 * Carries the results of disk and network loads into a container and reports them to its callback.
 * Both kinds of load go through one handler, which changes the container under its lock, gets back
 * an outcome and tells the callback after the lock is released. A disk result fills only a
 * container still on its default resource, while a network result replaces or confirms the current
 * one. Applying a result also plans the next refresh. Closing drops the callback, but results that
 * come later are still applied to the container.
 */
#include "TagKit/TKLoadCallbacks.h"

#include <algorithm>

#include "TKScopeExit.h"
#include "TagKit/TKLog.h"

namespace {

// A container refreshes 12 hours after a success (or after its saved copy was
// made) and 1 hour after a failed network load.
constexpr double kRefreshPeriodOnSuccess = 43200000;
constexpr double kRefreshPeriodOnFailure = 3600000;

}  // namespace

// Failure 0 goes with a message and a null message goes with a failure code, so each factory fills
// one side only.
std::shared_ptr<TKTypeOrFailure> TKTypeOrFailure::typeOrFailureWithType(
    std::shared_ptr<google::protobuf::Message> type) {
    return std::make_shared<TKTypeOrFailure>(std::move(type), 0);
}

std::shared_ptr<TKTypeOrFailure> TKTypeOrFailure::typeOrFailureWithFailure(long failure) {
    return std::make_shared<TKTypeOrFailure>(nullptr, failure);
}

TKContainerLoadCallbackBase::TKContainerLoadCallbackBase(std::shared_ptr<TKContainerCallback> callback,
                                                         const std::shared_ptr<TKContainerLoadTarget>& container)
    : callback_(std::move(callback)), container_(container) {}

std::shared_ptr<TKContainerCallback> TKContainerLoadCallbackBase::callback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return callback_;
}

// The container is held weakly, so a pending load does not keep it alive. The result is null once
// the container is gone, and callers must check for that.
std::shared_ptr<TKContainerLoadTarget> TKContainerLoadCallbackBase::container() const { return container_.lock(); }

// Takes the container's lock before the mutex, the same order as handle(); the reverse could
// deadlock with a result arriving on another thread. Waiting for the container's lock also lets a
// result that is being applied finish before the callback is dropped. Without a container the
// callback is still reset.
void TKContainerLoadCallbackBase::close() {
    const auto target = container();
    if (target) target->lockContainer();
    ScopeExit unlock([&] {
        if (target) target->unlockContainer();
    });
    std::lock_guard<std::mutex> lock(mutex_);
    callback_.reset();
}

// Runs apply with the container locked and turns its outcome into at most one notification. If the
// container is gone, apply is not run and nobody is told. The callback is called after unlocking,
// so host code does not run while this method holds the lock, and the strong reference in target
// keeps the container alive until then.
template <class Apply>
void TKContainerLoadCallbackBase::handle(int refreshType, Apply&& apply) {
    const auto target = container();
    if (!target) return;
    Outcome outcome;
    std::shared_ptr<TKContainerCallback> callback;
    {
        target->lockContainer();
        ScopeExit unlock([&] { target->unlockContainer(); });
        outcome = apply(*target);
        // Read under the container's lock: once close() has run, nobody hears.
        callback = this->callback();
    }
    tell(callback, target, outcome, refreshType);
}

void TKContainerLoadCallbackBase::tell(const std::shared_ptr<TKContainerCallback>& callback,
                                       const std::shared_ptr<TKContainerLoadTarget>& container, const Outcome& outcome,
                                       int refreshType) {
    // The callback is null here after close(). None is filtered out as well, so its case below
    // only completes the switch.
    if (!callback || outcome.kind == Outcome::None) return;
    const auto subject = container->loadTargetContainer();
    switch (outcome.kind) {
        case Outcome::Begin:
            callback->containerRefreshBegin(subject, refreshType);
            break;
        case Outcome::Success:
            callback->containerRefreshSuccess(subject, refreshType);
            break;
        case Outcome::Failure:
            callback->containerRefreshFailure(subject, outcome.failure, refreshType);
            break;
        case Outcome::None:
            break;
    }
}

// Disk -----------------------------------------------------------------------

int TKDiskLoadCallback::failureToRefreshFailure(long failure) {
    switch (failure) {
        case kTKLoadFailureNotAvailable:
            return kTKRefreshFailureNoSavedResource;
        case kTKLoadFailureIOError:
            return kTKRefreshFailureIOError;
        case kTKLoadFailureServerError:
            return kTKRefreshFailureServerAndCacheError;
        default:
            return kTKRefreshFailureUnknownError;
    }
}

// Only reports the beginning; the container is left unchanged.
void TKDiskLoadCallback::startLoad() {
    handle(kTKRefreshTypeSaved, [](TKContainerLoadTarget&) { return Outcome{Outcome::Begin}; });
}

namespace {

// A disk failure: a container still on its default resource goes to the network at once.
TKContainerLoadCallbackBase::Outcome diskFailure(TKContainerLoadTarget& target, long failure) {
    // A container that already has another resource keeps it, and no load is planned from here.
    if (target.isDefault()) target.loadAfterDelay(0);
    return {TKContainerLoadCallbackBase::Outcome::Failure, TKDiskLoadCallback::failureToRefreshFailure(failure)};
}

}  // namespace

void TKDiskLoadCallback::onSuccess(const std::shared_ptr<google::protobuf::Message>& message) {
    // The cast gives null for a null message as well as for one of another type. onFailure() takes
    // the container's lock itself, so it is called before handle() and not from inside it.
    const auto record = std::dynamic_pointer_cast<tkp::TKPResourceWithMetadata>(message);
    if (!record) {
        onFailure(kTKLoadFailureIOError);
        return;
    }
    handle(kTKRefreshTypeSaved, [&](TKContainerLoadTarget& target) -> Outcome {
        // Another load may already have given the container a resource. The saved copy must not
        // replace it or change its refresh plan, yet the callback still hears of a success.
        if (!target.isDefault()) return {Outcome::Success};
        // The record of an older form holds the resource alone: its version is the fingerprint.
        auto state = std::make_shared<tkp::TKPSupplementedResource>();
        if (record->has_supplemented_resource()) {
            // Swap hands the content over without copying and leaves that part of the record
            // empty, so the record cannot be applied a second time. Its time stamp is not touched
            // and is read further down.
            state->Swap(record->mutable_supplemented_resource());
        } else {
            state->mutable_resource()->Swap(record->mutable_resource());
            state->set_fingerprint(state->resource().version());
        }
        // A saved resource that expansion rejects is as unusable as an unreadable file.
        if (!target.setupEvaluatorsWithResource(state->resource())) return diskFailure(target, kTKLoadFailureIOError);
        // Recorded only after the evaluators have accepted the resource, so a rejected one is not
        // taken for the last loaded state.
        target.setLastLoadedSupplementedResource(state);
        if (state->supplemental_size() > 0) target.setSupplementals(state->supplemental());

        // Age counts from when the copy was saved, not from now; otherwise each start from disk
        // would put the next network load off by another full period.
        const auto savedTime = static_cast<long long>(record->time_stamp());
        TKLog::verbose(NSString::stringWithFormat("Setting refresh time to saved time: %lld", savedTime));
        target.setLastRefreshTime(static_cast<double>(savedTime));
        const double remaining =
            target.lastRefreshTime() + kRefreshPeriodOnSuccess - target.currentTimeInMilliseconds();
        // A copy saved 5 hours ago leaves 43200000 - 18000000 = 25200000 ms, so the load comes in
        // 7 hours. One saved 13 hours ago gives -3600000, raised to 0 for a load at once. If the
        // clock now stands before the saved time, the upper limit keeps the wait to 12 hours.
        target.loadAfterDelay(std::clamp(remaining, 0.0, kRefreshPeriodOnSuccess));
        return {Outcome::Success};
    });
}

void TKDiskLoadCallback::onFailure(long failure) {
    handle(kTKRefreshTypeSaved, [&](TKContainerLoadTarget& target) { return diskFailure(target, failure); });
}

// Network --------------------------------------------------------------------

int TKNetworkLoadCallback::failureToRefreshFailure(long failure) {
    // The same load codes read differently here than for the disk: not available means a network
    // error instead of no saved resource, and an IO error is reported as a server error.
    switch (failure) {
        case kTKLoadFailureNotAvailable:
            return kTKRefreshFailureNetworkError;
        case kTKLoadFailureIOError:
            return kTKRefreshFailureServerError;
        case kTKLoadFailureServerError:
            return kTKRefreshFailureServerAndCacheError;
        default:
            return kTKRefreshFailureUnknownError;
    }
}

void TKNetworkLoadCallback::startLoad() {
    handle(kTKRefreshTypeNetwork, [](TKContainerLoadTarget&) { return Outcome{Outcome::Begin}; });
}

namespace {

TKContainerLoadCallbackBase::Outcome networkFailure(TKContainerLoadTarget& target, long failure) {
    // Planned whether or not the container is still on its default resource, unlike after a disk
    // failure, so one failed request does not end the refreshing.
    target.loadAfterDelay(kRefreshPeriodOnFailure);
    return {TKContainerLoadCallbackBase::Outcome::Failure, TKNetworkLoadCallback::failureToRefreshFailure(failure)};
}

}  // namespace

void TKNetworkLoadCallback::onSuccess(const std::shared_ptr<google::protobuf::Message>& message) {
    // Null or a message of another type is treated as a bad answer from the server, with the usual
    // retry after an hour.
    const auto answer = std::dynamic_pointer_cast<tkp::TKPSupplementedResource>(message);
    if (!answer) {
        onFailure(kTKLoadFailureServerError);
        return;
    }
    handle(kTKRefreshTypeNetwork, [&](TKContainerLoadTarget& target) -> Outcome {
        // The new state is built aside and replaces the last one only on
        // success: a rejected answer leaves resource, supplementals and
        // fingerprint as they were.
        const auto last = target.lastLoadedSupplementedResource();
        auto state = std::make_shared<tkp::TKPSupplementedResource>();
        // The evaluators are set up before anything is recorded, as this is the step that can
        // refuse the resource. A new resource takes over the earlier supplementals, which stay
        // unless the answer brings its own.
        if (answer->has_resource()) {
            if (!target.setupEvaluatorsWithResource(answer->resource())) {
                return networkFailure(target, kTKLoadFailureServerError);
            }
            *state->mutable_supplemental() = last->supplemental();
            state->mutable_resource()->Swap(answer->mutable_resource());
        } else {
            // "No change": usable only when a resource was loaded before.
            if (!last->has_resource()) return networkFailure(target, kTKLoadFailureServerError);
            *state = *last;
        }
        // The container must get the supplementals before the swap, which leaves the answer
        // holding the older list. An answer without any leaves the current ones in force.
        if (answer->supplemental_size() > 0) {
            target.setSupplementals(answer->supplemental());
            state->mutable_supplemental()->Swap(answer->mutable_supplemental());
        }
        const double now = target.currentTimeInMilliseconds();
        target.setLastRefreshTime(now);
        // The version is read from state because the swap above has emptied the answer's resource.
        // An answer with an empty fingerprint and a resource of version "7" is thus recorded with
        // fingerprint "7".
        state->set_fingerprint(answer->fingerprint().empty() ? state->resource().version() : answer->fingerprint());
        target.setLastLoadedSupplementedResource(state);
        TKLog::verbose(NSString::stringWithFormat("Setting refresh time to current time: %f", now));
        // While previewing, the new state lives in memory only, so the copy on disk is not
        // overwritten by it.
        if (!target.isBeingPreviewed()) target.saveResourceToDisk(state);
        target.loadAfterDelay(kRefreshPeriodOnSuccess);
        return {Outcome::Success};
    });
}

void TKNetworkLoadCallback::onFailure(long failure) {
    handle(kTKRefreshTypeNetwork, [&](TKContainerLoadTarget& target) { return networkFailure(target, failure); });
}
