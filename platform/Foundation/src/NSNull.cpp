#include "Foundation/NSNull.h"

#include "Foundation/NSString.h"

std::shared_ptr<NSNull> NSNull::null() {
    // Never destroyed: worker threads may still use it while the process runs its exit handlers.
    static const auto& instance = *new std::shared_ptr<NSNull>(std::make_shared<NSNull>());
    return instance;
}

std::shared_ptr<NSString> NSNull::description() const {
    static const auto text = NSStr("<null>");
    return text;
}
