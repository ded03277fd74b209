/*
 * Sorts a screen into a class by idiom, scale and height in pixels, accepting exact matches only.
 * The decision depends on nothing but the three arguments of UIDeviceResolutionForScreen;
 * resolution merely supplies the current ones.
 */
#include "UIExtentions/UIDevice+Resolutions.h"

#include "UIKit/UIDevice.h"
#include "UIKit/UIScreen.h"

UIDeviceResolution UIDeviceResolutionForScreen(UIUserInterfaceIdiom idiom, CGFloat scale, CGFloat pointHeight) {
    if (scale <= 0) {
        scale = 1.0;
    }
    // Heights are compared in pixels, not points: 568 points at scale 2 give 1136, the tall phone.
    CGFloat pixelHeight = scale * pointHeight;
    bool pad = idiom != UIUserInterfaceIdiomPhone;
    if (scale == 1.0) {
        if (!pad && pixelHeight == 480) return UIDeviceResolutionPhoneStandard;
        if (pad && pixelHeight == 1024) return UIDeviceResolutionPadStandard;
    } else if (scale == 2.0) {
        if (!pad && pixelHeight == 960) return UIDeviceResolutionPhoneRetina;
        if (!pad && pixelHeight == 1136) return UIDeviceResolutionPhoneRetinaTall;
        if (pad && pixelHeight == 2048) return UIDeviceResolutionPadRetina;
    }
    return UIDeviceResolutionUnknown;
}

UIDeviceResolution resolution(const UIDevice& device) {
    auto screen = UIScreen::mainScreen();
    // Only the idiom is asked of device; scale and height are the main screen's.
    return UIDeviceResolutionForScreen(device.userInterfaceIdiom(), screen->scale(), screen->bounds().size.height);
}
