// The observers a kit component keeps for the application's activation
// (UIApplicationDidBecomeActiveNotification) and the kit's "network is
// reachable again" notice (DKKitNetworkDidBecomeReachable, observed only:
// nothing in the kit posts it), both delivered on the main queue to one
// action, and, for the components that count background periods, for the
// application entering the background. Removed when this goes. Main thread
// only.
#pragma once

#include <functional>

#include "Foundation/NSObject.h"

class DKKitActivationObservers {
public:
    DKKitActivationObservers() = default;
    ~DKKitActivationObservers() { remove(); }
    DKKitActivationObservers(const DKKitActivationObservers&) = delete;
    DKKitActivationObservers& operator=(const DKKitActivationObservers&) = delete;

    // Adds each observer that is not held yet; `action` runs for either notice, `background`
    // (when given) as the application enters the background. The actions should hold their
    // component weakly.
    void add(const std::function<void()>& action, const std::function<void()>& background = nullptr);
    // Removes the observers held.
    void remove();

private:
    id appDidBecomeActiveObserver_;
    id networkDidBecomeReachableObserver_;
    id appDidEnterBackgroundObserver_;
};
