// The device's screen: the emulated phone's screen of UIKitDeviceFacts, the
// 4-inch one unless UIScreenEmulation.h chooses the 3.5-inch one.
#pragma once

#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class UIScreen : public NSObject {
public:
    // The one screen object of the process. Its answers follow the screen
    // chosen at the time of the call.
    static std::shared_ptr<UIScreen> mainScreen();

    // The whole screen in points, portrait, at the origin: (0, 0, 320, 568).
    CGRect bounds() const;
    // Pixels per point: 2.0.
    CGFloat scale() const;
    // The screen below the status bar: (0, 20, 320, 548).
    CGRect applicationFrame() const;

    std::string className() const override { return "UIScreen"; }
};
