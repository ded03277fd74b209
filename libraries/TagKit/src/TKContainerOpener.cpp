/*
 * Opens a container through the tag manager and hands it to the callers' notifiers once it is good
 * enough or the timeout has run out. Opens of one id share a process-wide list: the first starts
 * the load and a timer, and later ones add their notifier to it. The load callbacks and the timer
 * both end in callNotifiers, where the first to arrive empties the list. The future variant is the
 * same open with a notifier that fills the future, and get() runs the caller's run loop so that
 * the timer can fire.
 */
#include "TagKit/TKContainerOpener.h"

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "TagKit/TKContainer.h"
#include "TagKit/TKLog.h"
#include "TagKit/TKManager.h"

namespace {

using NotifierList = std::vector<std::shared_ptr<TKContainerOpenerNotifier>>;

// notifiersByContainerId and its lock. The lock comes before a container's:
// an open under it takes the container's lock.
std::mutex& listLock() {
    // Allocated once and never destroyed, so threads still running at process exit can use it.
    static auto* lock = new std::mutex;
    return *lock;
}
std::map<std::string, NotifierList>& notifiersByContainerId() {
    static auto* notifiers = new std::map<std::string, NotifierList>;
    return *notifiers;
}

double nowInSeconds() { return NSDate::date()->timeIntervalSince1970(); }

}  // namespace

// Has no timeout of its own: it returns once setContainer has stored a non-null container.
std::shared_ptr<TKContainer> TKContainerFutureImpl::get() {
    const auto runLoop = NSRunLoop::currentRunLoop();
    for (;;) {
        if (const auto known = container()) return known;
        // The run loop carries the opener's timer and the loads' results on
        // this thread: a slice ends after 0.1 s or once it has handled work.
        // When it has nothing at all, wait for the container instead.
        if (runLoop->runInMode(NSDefaultRunLoopMode, 0.1, true) == NSRunLoopRunResult::Finished) {
            condition_->lock();
            // Checked again under the lock, since the container may have arrived after the check
            // above and its broadcast would be missed. The field is read directly because
            // container() takes this same lock.
            if (!container_) condition_->waitUntilDate(NSDate::dateWithTimeIntervalSinceNow(0.1));
            condition_->unlock();
        }
    }
}

bool TKContainerFutureImpl::isDone() const { return container() != nullptr; }

std::shared_ptr<TKContainer> TKContainerFutureImpl::container() const {
    condition_->lock();
    auto known = container_;
    condition_->unlock();
    return known;
}

// The value is stored before the broadcast and under the lock, so a woken waiter finds it.
void TKContainerFutureImpl::setContainer(const std::shared_ptr<TKContainer>& container) {
    condition_->lock();
    container_ = container;
    condition_->broadcast();
    condition_->unlock();
}

void TKFutureNotifier::containerAvailable(const std::shared_ptr<TKContainer>& container) {
    future_->setContainer(container);
}

std::shared_ptr<TKContainerFuture> TKContainerOpener::openContainerWithId(const std::shared_ptr<NSString>& containerId,
                                                                          const std::shared_ptr<TKManager>& tagManager,
                                                                          int openType, std::optional<double> timeout) {
    if (!containerId) {
        TKLog::error(NSString::stringWithText("containerId must be non-nil"));
        return nullptr;
    }
    if (!tagManager) {
        TKLog::error(NSString::stringWithText("tagManager must be non-nil"));
        return nullptr;
    }
    auto future = std::make_shared<TKContainerFutureImpl>();
    // A container that is already open is delivered inside this call, so the future can be done
    // before it is returned.
    openContainerWithId(containerId, tagManager, openType, timeout, std::make_shared<TKFutureNotifier>(future));
    return future;
}

void TKContainerOpener::openContainerWithId(const std::shared_ptr<NSString>& containerId,
                                            const std::shared_ptr<TKManager>& tagManager, int openType,
                                            std::optional<double> timeout,
                                            std::shared_ptr<TKContainerOpenerNotifier> notifier) {
    if (!containerId) {
        TKLog::error(NSString::stringWithText("containerId must be non-nil"));
        return;
    }
    if (!tagManager) {
        TKLog::error(NSString::stringWithText("tagManager must be non-nil"));
        return;
    }
    if (!notifier) {
        TKLog::error(NSString::stringWithText("notifier must be non-nil"));
        return;
    }
    auto opener = std::make_shared<TKContainerOpener>(containerId, tagManager, timeout, std::move(notifier));
    // Zero prefers a non-default container; other values, negative ones included, prefer a fresh
    // one.
    opener->openWithRefreshType(openType != 0 ? kOpenTypePreferFresh : kOpenTypePreferNonDefault);
}

namespace {
double checkedTimeout(std::optional<double> timeout) {
    if (!timeout) return TKContainerOpener::kDefaultTimeout;
    // The value is reported but still used: 2000 logs a warning and waits 2000 seconds.
    if (*timeout >= 100.0) {
        TKLog::warning(
            NSString::stringWithFormat("Excessive timeout detected (%f). Timeout should be in seconds.", *timeout));
    }
    return *timeout;
}
}  // namespace

TKContainerOpener::TKContainerOpener(std::shared_ptr<NSString> containerId, std::shared_ptr<TKManager> tagManager,
                                     std::optional<double> timeout, std::shared_ptr<TKContainerOpenerNotifier> notifier)
    : containerId_(containerId ? containerId->copy() : nullptr),
      tagManager_(std::move(tagManager)),
      timeout_(checkedTimeout(timeout)),
      notifier_(std::move(notifier)) {}

// Ends in one of three ways: joining an open that still waits, delivering a known container at
// once, or starting a new open with a timer.
void TKContainerOpener::openWithRefreshType(int openType) {
    // Taken before the open, so the time spent there counts against the timeout.
    const double start = nowInSeconds();
    const auto self = std::static_pointer_cast<TKContainerOpener>(NSObject::self());
    const std::string key = containerId_->text();
    bool deliverNow = false;
    std::shared_ptr<TKContainer> container;
    {
        // Held from the lookup to the open, so two threads opening the same id cannot both find it
        // missing and both start a load.
        std::lock_guard guard(listLock());
        container = tagManager_->getContainerById(containerId_);
        auto& lists = notifiersByContainerId();
        const auto waiting = lists.find(key);
        if (container && waiting != lists.end()) {
            // Another open of the id still waits: join it.
            std::lock_guard openerGuard(lock_);
            // The first opener's callback or timer will serve this notifier, so this call's own
            // open type and timeout play no part.
            waiting->second.push_back(std::exchange(notifier_, nullptr));
            return;
        }
        if (container) {
            deliverNow = true;
        } else {
            {
                std::lock_guard openerGuard(lock_);
                // Listed before the load starts, so that a result arriving on another thread finds
                // the notifier.
                lists[key] = NotifierList{std::exchange(notifier_, nullptr)};
            }
            std::shared_ptr<TKContainerCallback> waiter;
            if (openType == kOpenTypePreferFresh) {
                waiter = std::make_shared<TKWaitForFresh>(
                    self, TKContainer::nowInMilliseconds() - TKContainer::kRefreshPeriodOnSuccess);
            } else {
                waiter = std::make_shared<TKWaitForNonDefaultRefresh>(self);
            }
            container = tagManager_->openContainerById(containerId_, waiter);
        }
        std::lock_guard openerGuard(lock_);
        container_ = container;
    }
    if (deliverNow) {
        std::shared_ptr<TKContainerOpenerNotifier> notifier;
        {
            std::lock_guard openerGuard(lock_);
            notifier = std::exchange(notifier_, nullptr);
        }
        // Called with both locks released, so the notifier may itself open a container.
        if (notifier) notifier->containerAvailable(container);
        return;
    }
    // With a timeout of 2.0 s and 0.3 s spent in the open, 1.7 s are left.
    const double remaining = timeout_ - (nowInSeconds() - start);
    // The waiters hold the opener weakly, so the timer's target is what keeps it alive. It fires
    // once, on this thread's run loop, with the container as its user info.
    NSTimer::scheduledTimerWithTimeInterval(
        remaining, self,
        [](const id& target, const std::shared_ptr<NSTimer>& timer) {
            std::static_pointer_cast<TKContainerOpener>(target)->handleTimer(timer);
        },
        container, false);
}

// On timeout the container is delivered in whatever state its loads have left it.
void TKContainerOpener::handleTimer(const std::shared_ptr<NSTimer>& timer) {
    callNotifiers(std::static_pointer_cast<TKContainer>(timer->userInfo()));
}

void TKContainerOpener::callNotifiers(const std::shared_ptr<TKContainer>& container) {
    {
        // Released before the list lock is taken: openWithRefreshType takes the list lock first
        // and then this one, and nesting them the other way round could deadlock.
        std::lock_guard guard(lock_);
        if (haveNotified_) return;
        haveNotified_ = true;
    }
    NotifierList notifiers;
    {
        std::lock_guard guard(listLock());
        auto& lists = notifiersByContainerId();
        const auto found = lists.find(containerId_->text());
        if (found != lists.end()) {
            // The list leaves the map before its notifiers are called, outside the lock. A later
            // open of the id then finds no list to join and is served directly.
            notifiers = std::move(found->second);
            lists.erase(found);
        }
    }
    for (const auto& notifier : notifiers) {
        if (notifier) notifier->containerAvailable(container);
    }
}

// Stays null for an opener that joined another one's wait.
std::shared_ptr<TKContainer> TKContainerOpener::container() const {
    std::lock_guard guard(lock_);
    return container_;
}

bool TKContainerOpener::haveNotified() const {
    std::lock_guard guard(lock_);
    return haveNotified_;
}

// A snapshot in sorted order of the ids whose notifiers have not been taken yet.
std::vector<std::string> TKContainerOpener::waitingContainerIds() {
    std::lock_guard guard(listLock());
    std::vector<std::string> ids;
    for (const auto& entry : notifiersByContainerId()) ids.push_back(entry.first);
    return ids;
}

void TKWaitForNonDefaultRefresh::containerRefreshSuccess(const std::shared_ptr<TKContainer>& container, int) {
    if (const auto opener = opener_.lock()) opener->callNotifiers(container);
}

void TKWaitForNonDefaultRefresh::containerRefreshFailure(const std::shared_ptr<TKContainer>& container, int,
                                                         int refreshType) {
    // Another source failing is no reason to stop, as the network may still answer. A network
    // failure ends the wait with the container as it is.
    if (refreshType != kTKRefreshTypeNetwork) return;
    if (const auto opener = opener_.lock()) opener->callNotifiers(container);
}

bool TKWaitForFresh::isFresh(const std::shared_ptr<TKContainer>& container) const {
    // A container refreshed exactly at the limit is not fresh.
    return container && oldestTimeToBeFresh_ < container->lastRefreshTime();
}

void TKWaitForFresh::containerRefreshSuccess(const std::shared_ptr<TKContainer>& container, int refreshType) {
    // A network result is accepted whatever its time; one from another source must be fresh, or
    // the wait goes on.
    if (refreshType != kTKRefreshTypeNetwork && !isFresh(container)) return;
    if (const auto opener = opener_.lock()) opener->callNotifiers(container);
}

void TKWaitForFresh::containerRefreshFailure(const std::shared_ptr<TKContainer>& container, int, int refreshType) {
    if (refreshType != kTKRefreshTypeNetwork) return;
    if (const auto opener = opener_.lock()) opener->callNotifiers(container);
}
