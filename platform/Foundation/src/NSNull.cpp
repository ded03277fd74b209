#include "Foundation/NSNull.h"

#include "Foundation/NSString.h"

std::shared_ptr<NSNull> NSNull::null() {
    static const std::shared_ptr<NSNull> instance = std::make_shared<NSNull>();
    return instance;
}

std::shared_ptr<NSString> NSNull::description() const {
    static const auto text = NSStr("<null>");
    return text;
}
