// The device the app runs on: the emulated phone of UIKitDeviceFacts.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"
#include "UIKitDeviceFacts/UIKitDeviceFacts.h"

// Posted when the device turns. The emulated phone never turns by itself, so
// nothing here posts it; tests that turn the phone post it.
inline constexpr NSStringConstant UIDeviceOrientationDidChangeNotification{"UIDeviceOrientationDidChangeNotification"};

class UIDevice : public NSObject {
public:
    // The one device object of the process.
    static std::shared_ptr<UIDevice> currentDevice();

    // "iPhone".
    std::shared_ptr<NSString> model() const;
    // "iOS".
    std::shared_ptr<NSString> systemName() const;
    // "7.1".
    std::shared_ptr<NSString> systemVersion() const;
    // The phone idiom.
    UIUserInterfaceIdiom userInterfaceIdiom() const { return UIKitDeviceFacts::kUserInterfaceIdiom; }
    // The name its owner gave the device: the machine's host name, read at each call.
    std::shared_ptr<NSString> name() const;

    std::string className() const override { return "UIDevice"; }
};
