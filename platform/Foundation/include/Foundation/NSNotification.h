// A named message with an optional sender object and user info, as posted
// through an NSNotificationCenter.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSDictionary;

using NSNotificationName = std::string;

class NSNotification : public NSObject {
public:
    NSNotification(NSNotificationName name, id object, std::shared_ptr<NSDictionary> userInfo);

    // Raises NSInvalidArgumentException for an empty name.
    static std::shared_ptr<NSNotification> notificationWithName(const NSNotificationName& name, const id& object,
                                                                std::shared_ptr<NSDictionary> userInfo = nullptr);

    const NSNotificationName& name() const { return name_; }
    const id& object() const { return object_; }
    const std::shared_ptr<NSDictionary>& userInfo() const { return userInfo_; }

    std::string className() const override { return "NSNotification"; }
    std::shared_ptr<NSString> description() const override;

private:
    NSNotificationName name_;
    id object_;
    std::shared_ptr<NSDictionary> userInfo_;
};
