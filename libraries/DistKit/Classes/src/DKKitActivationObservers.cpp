/*
 * Runs one action whenever the app becomes active or the network becomes reachable, and optionally
 * another when the app enters the background. The observer tokens are kept in fields, where an
 * empty field means not registered; add fills the empty ones and remove clears them. The actions
 * run on the main queue.
 */
#include "DistKit/DKKitActivationObservers.h"

#include "DistKit/DKCrashManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperationQueue.h"
#include "UIKit/UIApplication.h"

void DKKitActivationObservers::add(const std::function<void()>& action, const std::function<void()>& background) {
    const auto center = NSNotificationCenter::defaultCenter();
    const auto handler = [action](const std::shared_ptr<NSNotification>&) { action(); };
    // A filled field is left alone, so a second add neither doubles the calls nor replaces the
    // first action; call remove before add to change it.
    if (!appDidBecomeActiveObserver_) {
        appDidBecomeActiveObserver_ = center->addObserverForName(UIApplicationDidBecomeActiveNotification, nullptr,
                                                                 NSOperationQueue::mainQueue(), handler);
    }
    if (!networkDidBecomeReachableObserver_) {
        networkDidBecomeReachableObserver_ =
            center->addObserverForName(DKKitNetworkDidBecomeReachable, nullptr, NSOperationQueue::mainQueue(), handler);
    }
    if (background && !appDidEnterBackgroundObserver_) {
        appDidEnterBackgroundObserver_ = center->addObserverForName(
            UIApplicationDidEnterBackgroundNotification, nullptr, NSOperationQueue::mainQueue(),
            [background](const std::shared_ptr<NSNotification>&) { background(); });
    }
}

// Clearing the fields lets a later add register again, and makes a repeated remove do nothing.
void DKKitActivationObservers::remove() {
    const auto center = NSNotificationCenter::defaultCenter();
    for (id* observer :
         {&appDidBecomeActiveObserver_, &networkDidBecomeReachableObserver_, &appDidEnterBackgroundObserver_}) {
        if (*observer) center->removeObserver(*observer);
        *observer = nullptr;
    }
}
