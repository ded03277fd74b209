// What the loader needs of the application delegate: the window its overlay
// is laid over. The app's delegate adopts it.
#pragma once

#include <memory>

#include "UIKit/UIApplicationDelegate.h"

class UIWindow;

class LoaderWindowProvider : public UIApplicationDelegate {
public:
    // The window the overlay goes into; nil when there is none yet.
    std::shared_ptr<UIWindow> window() const override = 0;
};
