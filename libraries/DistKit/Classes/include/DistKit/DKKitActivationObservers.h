// The two observers a kit component keeps for the application's activation
// (UIApplicationDidBecomeActiveNotification) and the kit's "network is
// reachable again" notice (DKKitNetworkDidBecomeReachable), both delivered on
// the main queue to one action. Removed when this goes. Main thread only.
#pragma once

#include <functional>

#include "Foundation/NSObject.h"

class DKKitActivationObservers {
public:
    DKKitActivationObservers() = default;
    ~DKKitActivationObservers() { remove(); }
    DKKitActivationObservers(const DKKitActivationObservers&) = delete;
    DKKitActivationObservers& operator=(const DKKitActivationObservers&) = delete;

    // Adds each observer that is not held yet; the action runs for either notice. The action
    // should hold its component weakly.
    void add(const std::function<void()>& action);
    // Removes the observers held.
    void remove();

private:
    id appDidBecomeActiveObserver_;
    id networkDidBecomeReachableObserver_;
};
