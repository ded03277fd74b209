/*
 * Carries a notification's name with an optional sender and optional user info, and renders them
 * as text for logs.
 */
#include "Foundation/NSNotification.h"

#include <cstdio>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"

NSNotification::NSNotification(NSNotificationName name, id object, std::shared_ptr<NSDictionary> userInfo)
    : name_(std::move(name)), object_(std::move(object)), userInfo_(std::move(userInfo)) {}

std::shared_ptr<NSNotification> NSNotification::notificationWithName(const NSNotificationName& name, const id& object,
                                                                     std::shared_ptr<NSDictionary> userInfo) {
    // An empty name is refused because NSNotificationCenter uses it in registrations to mean any
    // name.
    if (name.empty())
        NSException::raise(NSInvalidArgumentException,
                           "+[NSNotification notificationWithName:object:userInfo:]: name is empty");
    return std::make_shared<NSNotification>(name, object, std::move(userInfo));
}

std::shared_ptr<NSString> NSNotification::description() const {
    // Room enough for a 64-bit pointer, which prints as "0x" and up to 16 digits.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    std::string text = "NSNotification " + std::string(address) + " {name = " + name_;
    // Absent parts are left out, so a bare notification ends in "{name = Saved}".
    if (object_) text += "; object = " + object_->descriptionText();
    if (userInfo_) text += "; userInfo = " + userInfo_->descriptionText();
    return NSString::stringWithText(text + "}");
}
