/*
 * Accepts hit URLs, throttles and stores them, and sends them in batches from a repeating timer.
 * sendHitToUrl() just writes to the store; the store's flag, the network's reachability and the
 * interval feed canScheduleDispatch, whose notices start or stop the timer. A firing leads through
 * dispatchNow(), a fetch and sendHits() to delivered(), which deletes the hit or leaves it for a
 * later batch. Timers and the set of running operations are handled on the TagKit worker, while
 * the logger and wrapper settings are guarded by a mutex.
 */
#include "TagKit/TKDispatcher.h"

#include "CoreData/NSManagedObject.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "TagKit/TKDispatchUtil.h"
#include "TagKit/TKTesting.h"
#include "TagKit/TKValueEscapeUtil.h"

namespace {

// A failed hit is retried until this long after its first failure.
constexpr double kRetryWindow = 14400;

}  // namespace

// ---- TKRateLimiter ----

TKRateLimiter::TKRateLimiter(double maxTokens, double secondsPerToken)
    : secondsPerToken_(secondsPerToken), maxTokens_(maxTokens) {}

std::shared_ptr<TKRateLimiter> TKRateLimiter::rateLimiterWithMaxTokens(double maxTokens, double secondsPerToken) {
    return std::make_shared<TKRateLimiter>(maxTokens, secondsPerToken);
}

// A token bucket: tokens grow with elapsed time up to the maximum, and each accepted call takes
// one. At 2 seconds per token, 5 seconds add 2.5 tokens, and fractions are kept. With
// secondsPerToken_ at 0 or below, every call is refused.
bool TKRateLimiter::tokenAvailable() {
    {
        std::lock_guard lock(mutex_);
        if (secondsPerToken_ > 0) {
            const double now = NSDate::timeIntervalSinceReferenceDateNow();
            if (tokens_ < maxTokens_) {
                tokens_ = std::min(maxTokens_, tokens_ + (now - lastTrackTime_) / secondsPerToken_);
            }
            // The time moves on even when the call is refused, as the elapsed time has already
            // been credited. With 0.2 tokens and 1 second gone at 2 seconds per token, the bucket
            // holds 0.7; leaving the old time would credit that second twice.
            lastTrackTime_ = now;
            if (tokens_ >= 1) {
                tokens_ -= 1;
                return true;
            }
        }
    }
    // Reached after the lock's scope has ended, so a slow logger does not hold up other callers.
    if (auto logger = TKDispatcher::instance()->logger()) {
        logger->warning(NSStr("Excessive tracking detected and throttled."));
    }
    return false;
}

// ---- TKDispatcher ----

TKDispatcher::TKDispatcher()
    : store_(TKDataProvider::dataProvider()),
      network_(TKNetworking::networking()),
      rateLimiter_(TKRateLimiter::rateLimiterWithMaxTokens(60, 2.0)) {}

TKDispatcher::~TKDispatcher() {
    // The observation may be missing: instance() sets it after construction, not the constructor.
    if (observation_) {
        observation_->invalidate();
    }
}

namespace {

// The shared dispatcher, made at the first use. Never destroyed: "TKThread" may still run its timer
// and posted work while static objects are destroyed at exit.
struct SharedDispatcher {
    std::mutex mutex;
    std::shared_ptr<TKDispatcher> instance;
};

SharedDispatcher& sharedDispatcher() {
    static auto* slot = new SharedDispatcher;
    return *slot;
}

}  // namespace

// Creation stays under the lock so that threads racing for the first use get the same dispatcher.
// The observation is attached here and not in the constructor, because it needs a shared pointer
// to the object. Its block holds that pointer weakly, since the dispatcher owns the observation
// and would otherwise keep itself alive.
std::shared_ptr<TKDispatcher> TKDispatcher::instance() {
    auto& slot = sharedDispatcher();
    std::lock_guard lock(slot.mutex);
    if (!slot.instance) {
        auto made = std::make_shared<TKDispatcher>();
        std::weak_ptr<TKDispatcher> weak = made;
        made->observation_ = NSKeyValueObservation::observe(
            made, "canScheduleDispatch", NSKeyValueObservingOptionOld,
            [weak](const id&, const std::shared_ptr<NSDictionary>& change) {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                // A missing old value reads as false, so a state that is now true counts as a
                // change and starts the timer.
                auto old = as<NSNumber>(change ? change->objectForKey(NSKeyValueChangeOldKey.view()) : nullptr);
                self->canScheduleDispatchChanged(old && old->boolValue());
            });
        made->postToThread(&TKDispatcher::initialDispatch);
        slot.instance = std::move(made);
    }
    return slot.instance;
}

// Detaches the shared dispatcher and winds it down in a fixed order: notices first, then timers
// and requests on the worker, then the store. The next instance() call builds a new one.
void TKDispatcherResetForTesting() {
    auto& slot = sharedDispatcher();
    std::shared_ptr<TKDispatcher> old;
    {
        // The lock covers just the move. Holding it through the waits below could deadlock if work
        // on the worker called instance().
        std::lock_guard lock(slot.mutex);
        old = std::move(slot.instance);
    }
    if (!old) {
        return;
    }
    // No more notices from the store or the network: nothing schedules again.
    old->observation_->invalidate();
    TKDispatchUtil::background(
        [old] {
            if (old->pendingFire_) {
                old->pendingFire_->invalidate();
                old->pendingFire_ = nullptr;
            }
            old->cancelTimer();
            for (const auto& operation : old->operations_) {
                operation->cancel();
            }
        },
        true);
    // The cancelled requests end on "TKThread" (the cancel posts its work, which posts the
    // completion): after they have reported, the store closes.
    for (int pass = 0; pass < 3; ++pass) {
        // Each empty block returns once the work queued before it has run. One pass would miss
        // work that the cancelled requests post in turn.
        TKDispatchUtil::background([] {}, true);
    }
    old->store()->close();
}

// The logger is held weakly, so its owner must keep it alive; once it is gone this returns null.
std::shared_ptr<TKLogger> TKDispatcher::logger() const {
    std::lock_guard lock(mutex_);
    return logger_.lock();
}

void TKDispatcher::setLogger(const std::shared_ptr<TKLogger>& logger) {
    std::lock_guard lock(mutex_);
    logger_ = logger;
}

std::shared_ptr<NSString> TKDispatcher::wrapperUrl() const {
    std::lock_guard lock(mutex_);
    return wrapperUrl_;
}

void TKDispatcher::setWrapperUrl(const std::shared_ptr<NSString>& url) {
    std::lock_guard lock(mutex_);
    // The copy protects the setting from later edits if the caller passed a mutable string.
    wrapperUrl_ = url ? url->copy() : nullptr;
}

std::shared_ptr<NSString> TKDispatcher::wrapperQueryParameter() const {
    std::lock_guard lock(mutex_);
    return wrapperQueryParameter_;
}

void TKDispatcher::setWrapperQueryParameter(const std::shared_ptr<NSString>& name) {
    std::lock_guard lock(mutex_);
    wrapperQueryParameter_ = name ? name->copy() : nullptr;
}

// The null check comes first, so a null URL uses up no token. An accepted hit is just stored here;
// sending is left to the timer or to dispatch().
void TKDispatcher::sendHitToUrl(const std::shared_ptr<NSString>& url) {
    if (!url || !rateLimiter_->tokenAvailable()) {
        return;
    }
    auto wrapper = wrapperUrl();
    auto parameter = wrapperQueryParameter();
    auto target = url;
    // Wrapping needs both settings. With wrapper W and parameter p, a URL u is stored as W?p=
    // followed by the encoded u, so later changes to the settings do not touch hits already
    // stored.
    if (wrapper && parameter) {
        target = NSStr(wrapper->text() + "?" + parameter->text() + "=" + TKValueEscapeUtil::urlEncode(url)->text());
    }
    if (TKLog::logLevel() <= kTKLogLevelVerbose) {
        TKLog::verbose(NSStr("Dispatch url: " + target->text()));
    }
    store_->addHitWithURLString(target);
}

// The notices also cover canScheduleDispatch, which depends on this key, so the timer is restarted
// with the new interval or stopped when it is 0 or less.
void TKDispatcher::setDispatchInterval(double seconds) {
    willChangeValueForKey("dispatchInterval");
    dispatchInterval_.store(seconds);
    didChangeValueForKey("dispatchInterval");
}

bool TKDispatcher::canDispatch() const { return network_->isReachable() && store_->hasHits(); }

bool TKDispatcher::canScheduleDispatch() const { return dispatchInterval() > 0 && canDispatch(); }

// Key-value observing reads the computed states through here, and the key paths "store.hasHits"
// and "network.isReachable" need their first part resolved too.
id TKDispatcher::valueForKey(const std::string& key) {
    if (key == "canScheduleDispatch") {
        return NSNumber::numberWithBool(canScheduleDispatch());
    }
    if (key == "canDispatch") {
        return NSNumber::numberWithBool(canDispatch());
    }
    if (key == "dispatchInterval") {
        return NSNumber::numberWithDouble(dispatchInterval());
    }
    if (key == "store") {
        return store_;
    }
    if (key == "network") {
        return network_;
    }
    return NSObject::valueForKey(key);
}

std::vector<std::string> TKDispatcher::keyPathsForValuesAffectingValueForKey(const std::string& key) const {
    // canScheduleDispatch names the inputs of canDispatch itself, so that one
    // change gives one notice.
    if (key == "canScheduleDispatch") {
        return {"dispatchInterval", "store.hasHits", "network.isReachable"};
    }
    if (key == "canDispatch") {
        return {"store.hasHits", "network.isReachable"};
    }
    return NSObject::keyPathsForValuesAffectingValueForKey(key);
}

void TKDispatcher::canScheduleDispatchChanged(bool old) {
    // The notice comes from the thread that changed an input (the main thread
    // for reachability, "TKThread" for the store); the current state is read on
    // "TKThread", where the timer is.
    std::weak_ptr<TKDispatcher> weak = strongSelf();
    performOnThread(
        TKDispatchUtil::thread(),
        [weak, old] {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            const bool now = self->canScheduleDispatch();
            // Besides a flip of the state, a changed interval needs a new timer: going from 30 to
            // 60 while dispatching is possible gives old and now both true, but 30 differs from
            // 60. When neither differs, the running timer is left alone, so frequent notices do
            // not keep pushing its next firing back.
            if (old != now || (now && self->timerInterval() != self->dispatchInterval())) {
                self->reschedule();
            }
        },
        false);
}

// Hands a member function to the worker without waiting. The weak capture turns the work into
// nothing if the dispatcher is released first.
void TKDispatcher::postToThread(void (TKDispatcher::*work)()) {
    std::weak_ptr<TKDispatcher> weak = strongSelf();
    performOnThread(
        TKDispatchUtil::thread(),
        [weak, work] {
            if (auto self = weak.lock()) {
                (self.get()->*work)();
            }
        },
        false);
}

void TKDispatcher::dispatch() { postToThread(&TKDispatcher::dispatchNow); }

void TKDispatcher::rescheduleDispatch() { postToThread(&TKDispatcher::reschedule); }

// Must run on the worker, which owns the timers. The pending first dispatch is dropped as well, so
// after a reschedule the next timed dispatch comes one full interval later.
void TKDispatcher::reschedule() {
    if (pendingFire_) {
        pendingFire_->invalidate();
        pendingFire_ = nullptr;
    }
    cancelTimer();
    if (canScheduleDispatch()) {
        startTimer();
    }
}

// Sets up a single check one second after creation, which picks up hits left in the store. It has
// to run on the worker because the timer joins the current thread's run loop.
void TKDispatcher::initialDispatch() {
    std::weak_ptr<TKDispatcher> weak = strongSelf();
    pendingFire_ = NSTimer::timerWithTimeInterval(1.0, false, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto self = weak.lock()) {
            // Cleared before the dispatch, so that a reschedule does not handle a timer that has
            // already fired.
            self->pendingFire_ = nullptr;
            self->timerFired();
        }
    });
    NSRunLoop::currentRunLoop()->addTimer(pendingFire_, NSDefaultRunLoopMode);
}

// Expects the old timer to be cancelled and the interval to be above 0; reschedule() sees to both.
// An old timer left running would keep firing beside the new one.
void TKDispatcher::startTimer() {
    std::weak_ptr<TKDispatcher> weak = strongSelf();
    timer_ = NSTimer::timerWithTimeInterval(dispatchInterval(), true, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto self = weak.lock()) {
            self->timerFired();
        }
    });
    NSRunLoop::currentRunLoop()->addTimer(timer_, NSDefaultRunLoopMode);
}

void TKDispatcher::cancelTimer() {
    if (timer_) {
        timer_->invalidate();
        timer_ = nullptr;
    }
}

// Without a timer this gives 0, which never equals a positive interval, so
// canScheduleDispatchChanged() then starts one.
double TKDispatcher::timerInterval() const { return timer_ ? timer_->timeInterval() : 0; }

void TKDispatcher::timerFired() {
    if (canScheduleDispatch()) {
        dispatchNow();
    }
}

// Sends one batch at a time: while requests of the last batch are open, the call does nothing,
// which keeps a hit from being fetched and sent twice. The interval is not checked, so dispatch()
// works with timed dispatching off.
void TKDispatcher::dispatchNow() {
    if (!operations_.empty() || !canDispatch()) {
        return;
    }
    std::weak_ptr<TKDispatcher> weak = strongSelf();
    // On the worker this fetch runs inline, so sendHits() has filled operations_ before another
    // dispatch can begin.
    store_->fetchHitsWithLimit(maxRequestsPerDispatch(), [weak](const std::shared_ptr<NSArray>& hits) {
        if (auto self = weak.lock()) {
            self->sendHits(hits);
        }
    });
}

// A null array means the fetch failed, and nothing is sent. Otherwise each hit gets its own
// request, and its block keeps the hit alive until the outcome is known.
void TKDispatcher::sendHits(const std::shared_ptr<NSArray>& hits) {
    if (!hits) {
        return;
    }
    std::weak_ptr<TKDispatcher> weak = strongSelf();
    for (const id& element : *hits) {
        auto hit = as<TKHit>(element);
        if (!hit) {
            continue;
        }
        auto text = hit->dispatchURL();
        // A text that makes no URL is still sent: its request ends as status 0.
        auto url = text ? NSURL::URLWithString(text) : nullptr;
        // The operation enters the set after sendURL() returns, so its completion must come later
        // than that. If delivered() ran first, the erase would find nothing and the leftover entry
        // would block each later dispatch.
        operations_.insert(network_->sendURL(url, [weak, hit](const std::shared_ptr<TKNetOperation>& operation) {
            if (auto self = weak.lock()) {
                self->delivered(operation, hit);
            }
        }));
    }
}

void TKDispatcher::delivered(const std::shared_ptr<TKNetOperation>& operation, const std::shared_ptr<TKHit>& hit) {
    // Erased before the early return and before anything that can throw, because an entry left
    // behind would keep dispatchNow() from sending again.
    operations_.erase(operation);
    // The store's limits removed the hit while its request was under way: there
    // is nothing left to delete or stamp.
    if (!hit->managedObjectContext() || hit->isDeleted()) {
        return;
    }
    try {
        const long status = operation->statusCode();
        // A hit is finished by a 2xx status, or given up once its first failure is more than 14400
        // seconds (4 hours) old. timeIntervalSinceNow() is negative for past times, hence the sign
        // change: a failure 14401 seconds ago gives 14401 and ends the hit. A hit failing for the
        // first time has no dispatchTime and is kept.
        bool done = status >= 200 && status <= 299;
        if (!done) {
            auto firstFailure = hit->dispatchTime();
            done = firstFailure && -firstFailure->timeIntervalSinceNow() > kRetryWindow;
        }
        const bool verbose = TKLog::logLevel() <= kTKLogLevelVerbose;
        if (done) {
            if (verbose) {
                TKLog::verbose(NSStr("Successfully sent hit: " + hit->dispatchURL()->text()));
            }
            store_->deleteHits(NSArr({hit}));
        } else if (!operation->isCancelled() && network_->isReachable()) {
            if (verbose) {
                TKLog::verbose(NSStr("Failed to send hit: " + hit->dispatchURL()->text()));
            }
            // Reached just for requests that failed on their own. A cancelled request or a lost
            // network leaves the hit unstamped, so that time offline does not start its retry
            // window.
            store_->updateFailedHits(NSArr({hit}));
        }
    } catch (const NSExceptionError&) {
        // The hit's row went away before its values were read.
    }
}
