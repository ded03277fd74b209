// The class of the device's screen, for layouts and images that differ
// between screens.
#pragma once

#include "CoreGraphics/CGGeometry.h"
#include "UIKitDeviceFacts/UIKitDeviceFacts.h"

class UIDevice;

enum UIDeviceResolution : int {
    UIDeviceResolutionUnknown = 0,
    UIDeviceResolutionPhoneStandard = 1,    // phone, scale 1, 480 pixels high
    UIDeviceResolutionPhoneRetina = 2,      // phone, scale 2, 960 pixels high
    UIDeviceResolutionPhoneRetinaTall = 3,  // phone, scale 2, 1136 pixels high (the 4-inch screen)
    UIDeviceResolutionPadStandard = 4,      // pad, scale 1, 1024 pixels high
    UIDeviceResolutionPadRetina = 5,        // pad, scale 2, 2048 pixels high
};

// The class of the main screen of device.
UIDeviceResolution resolution(const UIDevice& device);
// The class of a screen of the given idiom (anything but the phone counts as
// a pad), scale (pixels per point; 0 or less stands for a screen that cannot
// tell, taken as 1) and height in points. Unknown for any other combination.
UIDeviceResolution UIDeviceResolutionForScreen(UIUserInterfaceIdiom idiom, CGFloat scale, CGFloat pointHeight);
