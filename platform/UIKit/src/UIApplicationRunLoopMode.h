// Entering and leaving the tracking run-loop mode (UIApplicationRunLoopMode
// in UIKit/UIApplication.h): scroll views do while dragged or moving on after
// a release. Timers and delayed calls of the default mode wait meanwhile;
// those of the common modes (the display tick) go on.
#pragma once

#include "UIKit/UIApplication.h"

// Tracking begins and ends, nesting (one begin per scroll view that moves).
void UIApplicationBeginTracking();
void UIApplicationEndTracking();
// Forgets every tracking under way (the application is discarded).
void UIApplicationResetTracking();
