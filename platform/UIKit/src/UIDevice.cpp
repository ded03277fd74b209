#include "UIKit/UIDevice.h"

#include <unistd.h>

#include <climits>

#include "Foundation/NSString.h"

std::shared_ptr<UIDevice> UIDevice::currentDevice() {
    static const auto device = std::make_shared<UIDevice>();
    return device;
}

std::shared_ptr<NSString> UIDevice::model() const { return NSString::stringWithUTF8String(UIKitDeviceFacts::kModel); }

std::shared_ptr<NSString> UIDevice::systemName() const {
    return NSString::stringWithUTF8String(UIKitDeviceFacts::kSystemName);
}

std::shared_ptr<NSString> UIDevice::systemVersion() const {
    return NSString::stringWithUTF8String(UIKitDeviceFacts::kSystemVersion);
}

std::shared_ptr<NSString> UIDevice::name() const {
    char host[HOST_NAME_MAX + 1] = {};
    // A name that does not fit is cut short without a terminating NUL: the last byte stays 0.
    if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    return NSString::stringWithUTF8String(host);
}
