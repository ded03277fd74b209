#include "DistKit/DKKitActivationObservers.h"

#include "DistKit/DKCrashManager.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperationQueue.h"
#include "UIKit/UIApplication.h"

void DKKitActivationObservers::add(const std::function<void()>& action) {
    const auto center = NSNotificationCenter::defaultCenter();
    const auto handler = [action](const std::shared_ptr<NSNotification>&) { action(); };
    if (!appDidBecomeActiveObserver_) {
        appDidBecomeActiveObserver_ = center->addObserverForName(UIApplicationDidBecomeActiveNotification, nullptr,
                                                                 NSOperationQueue::mainQueue(), handler);
    }
    if (!networkDidBecomeReachableObserver_) {
        networkDidBecomeReachableObserver_ =
            center->addObserverForName(DKKitNetworkDidBecomeReachable, nullptr, NSOperationQueue::mainQueue(), handler);
    }
}

void DKKitActivationObservers::remove() {
    const auto center = NSNotificationCenter::defaultCenter();
    if (appDidBecomeActiveObserver_) {
        center->removeObserver(appDidBecomeActiveObserver_);
        appDidBecomeActiveObserver_ = nullptr;
    }
    if (networkDidBecomeReachableObserver_) {
        center->removeObserver(networkDidBecomeReachableObserver_);
        networkDidBecomeReachableObserver_ = nullptr;
    }
}
