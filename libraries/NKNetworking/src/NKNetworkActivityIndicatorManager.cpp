/*
 * Counts running network operations and turns the application's network indicator on or off from
 * that count. Start and finish notices raise and lower it; changeActivityCount announces the
 * change and then either queues a show on the main thread or sets a timer that hides the indicator
 * after a delay. A pause between two operations that is shorter than the delay therefore doesn't
 * make it blink. The count, the enabled flag and the pending timer share mutex_, which is let go
 * before observers, the run loop or UIApplication are called.
 */
#include "NKNetworking/NKNetworkActivityIndicatorManager.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "NKNetworking/NKURLConnectionOperation.h"
#include "UIKit/UIApplication.h"

namespace {
constexpr char kActivityCountKey[] = "activityCount";
constexpr char kVisibleKey[] = "isNetworkActivityIndicatorVisible";
}  // namespace

std::shared_ptr<NKNetworkActivityIndicatorManager> NKNetworkActivityIndicatorManager::sharedManager() {
    // Kept for the life of the process: notifications may arrive from the
    // network thread while the process exits.
    static auto* shared = [] {
        // Observing is a second step, after make_shared, because startObserving needs self() and a
        // shared owner doesn't exist yet while the constructor runs.
        auto manager = std::make_shared<NKNetworkActivityIndicatorManager>(Private{});
        manager->startObserving();
        return new std::shared_ptr<NKNetworkActivityIndicatorManager>(manager);
    }();
    return *shared;
}

NKNetworkActivityIndicatorManager::NKNetworkActivityIndicatorManager(Private) {}

NKNetworkActivityIndicatorManager::~NKNetworkActivityIndicatorManager() {
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto& token : observerTokens_) center->removeObserver(token);
    if (activityIndicatorVisibilityTimer_) activityIndicatorVisibilityTimer_->invalidate();
}

// With a null object the blocks hear every operation, and with a null queue they run on the
// posting thread, so the count can change off the main thread. They hold the manager weakly and
// don't keep it alive.
void NKNetworkActivityIndicatorManager::startObserving() {
    auto center = NSNotificationCenter::defaultCenter();
    std::weak_ptr<NKNetworkActivityIndicatorManager> weak =
        std::static_pointer_cast<NKNetworkActivityIndicatorManager>(self());
    observerTokens_.push_back(
        center->addObserverForName(NKNetworkingOperationDidStartNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto manager = weak.lock()) manager->incrementActivityCount();
        }));
    observerTokens_.push_back(
        center->addObserverForName(NKNetworkingOperationDidFinishNotification, nullptr, nullptr, [weak](const auto&) {
            if (auto manager = weak.lock()) manager->decrementActivityCount();
        }));
}

bool NKNetworkActivityIndicatorManager::isEnabled() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return enabled_;
}

// Stores the flag without touching the indicator. The count keeps running while disabled, so
// enabling takes effect at the next change of the count.
void NKNetworkActivityIndicatorManager::setEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(mutex_);
    enabled_ = enabled;
}

int64_t NKNetworkActivityIndicatorManager::activityCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activityCount_;
}

// Derived from the count, not read from the application: during the hide delay this is already
// false while the indicator is still lit.
bool NKNetworkActivityIndicatorManager::isNetworkActivityIndicatorVisible() const { return activityCount() > 0; }

std::shared_ptr<NSTimer> NKNetworkActivityIndicatorManager::activityIndicatorVisibilityTimer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return activityIndicatorVisibilityTimer_;
}

void NKNetworkActivityIndicatorManager::setActivityCount(int64_t count) { changeActivityCount(count, false); }
void NKNetworkActivityIndicatorManager::incrementActivityCount() { changeActivityCount(1, true); }
void NKNetworkActivityIndicatorManager::decrementActivityCount() { changeActivityCount(-1, true); }

void NKNetworkActivityIndicatorManager::changeActivityCount(int64_t value, bool relative) {
    // Announced outside the mutex, because an observer may read activityCount(), which locks the
    // same non-recursive mutex.
    willChangeValueForKey(kActivityCountKey);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // For example, a count of 2 with value -1 becomes 1 when relative and -1 when not. There
        // is no lower bound; zero and negative counts both mean idle.
        activityCount_ = relative ? activityCount_ + value : value;
    }
    didChangeValueForKey(kActivityCountKey);
    updateNetworkActivityIndicatorVisibilityDelayed();
}

void NKNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibilityDelayed() {
    std::shared_ptr<NSTimer> replaced;
    std::shared_ptr<NSTimer> hide;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A hide that is already pending stays scheduled here, but does nothing if it fires while
        // disabled.
        if (!enabled_) return;
        // Every change ends the pending hide: a hide that is still wanted is
        // scheduled again from now, a show makes it pointless.
        replaced = std::move(activityIndicatorVisibilityTimer_);
        // With one operation running, its finish takes the count from 1 to 0 and sets the timer.
        // If another starts before the timer fires, the count is 1 again, the timer is invalidated
        // below and the indicator stays lit.
        if (activityCount_ <= 0) {
            std::weak_ptr<NKNetworkActivityIndicatorManager> weak =
                std::static_pointer_cast<NKNetworkActivityIndicatorManager>(self());
            hide = NSTimer::timerWithTimeInterval(kNKNetworkActivityIndicatorInvisibilityDelay, false,
                                                  [weak](const std::shared_ptr<NSTimer>& timer) {
                                                      auto manager = weak.lock();
                                                      if (!manager) return;
                                                      {
                                                          std::lock_guard<std::mutex> guard(manager->mutex_);
                                                          // A newer change may have stored another timer while
                                                          // this one was firing; that one must stay, or it
                                                          // could no longer be invalidated.
                                                          if (manager->activityIndicatorVisibilityTimer_ == timer)
                                                              manager->activityIndicatorVisibilityTimer_.reset();
                                                      }
                                                      // Called after the guard is gone, since it locks the
                                                      // same mutex.
                                                      manager->updateNetworkActivityIndicatorVisibility(true);
                                                  });
            activityIndicatorVisibilityTimer_ = hide;
        }
    }
    // Outside the lock: the run loop takes locks of its own, and a firing
    // timer's action takes this one.
    if (replaced) replaced->invalidate();
    if (hide) {
        // The common modes let the timer fire while the main run loop is tracking touches too.
        NSRunLoop::mainRunLoop()->addTimer(hide, std::string(NSRunLoopCommonModes));
        return;
    }
    std::weak_ptr<NKNetworkActivityIndicatorManager> weak =
        std::static_pointer_cast<NKNetworkActivityIndicatorManager>(self());
    performOnMainThread(
        [weak] {
            if (auto manager = weak.lock()) manager->updateNetworkActivityIndicatorVisibility(false);
        },
        false, {std::string(NSRunLoopCommonModes)});
}

// Reads the count when it runs, not when it was scheduled. A timer that fires just after the count
// rose again thus shows the indicator instead of hiding it.
void NKNetworkActivityIndicatorManager::updateNetworkActivityIndicatorVisibility(bool mayHide) {
    bool visible = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!enabled_) return;
        visible = activityCount_ > 0;
    }
    // A show performed after the count has dropped again hides nothing: the
    // drop scheduled its own delayed hide, and hiding now would make the
    // indicator blink when the next operation starts within the delay.
    if (!visible && !mayHide) return;
    UIApplication::sharedApplication()->setNetworkActivityIndicatorVisible(visible);
}

id NKNetworkActivityIndicatorManager::valueForKey(const std::string& key) {
    if (key == kActivityCountKey) return NSNumber::numberWithLongLong(activityCount());
    if (key == kVisibleKey) return NSNumber::numberWithBool(isNetworkActivityIndicatorVisible());
    if (key == "enabled") return NSNumber::numberWithBool(isEnabled());
    return NSObject::valueForKey(key);
}

std::vector<std::string> NKNetworkActivityIndicatorManager::keyPathsForValuesAffectingValueForKey(
    const std::string& key) const {
    // Observers of the visible key are told whenever the count is announced, so
    // changeActivityCount needn't announce both.
    if (key == kVisibleKey) return {kActivityCountKey};
    return {};
}
