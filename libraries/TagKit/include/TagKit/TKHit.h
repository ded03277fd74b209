// One queued tag hit: a row of the entity TKHit in "TK.sql".
#pragma once

#include <memory>

#include "CoreData/NSManagedObject.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

class TKHit : public NSManagedObject {
public:
    // The complete URL one GET request delivers.
    std::shared_ptr<NSString> dispatchURL() { return as<NSString>(valueForKey("dispatchURL")); }
    // When the hit was queued.
    std::shared_ptr<NSDate> timestamp() { return as<NSDate>(valueForKey("timestamp")); }
    // When the first delivery attempt failed; nil until then.
    std::shared_ptr<NSDate> dispatchTime() { return as<NSDate>(valueForKey("dispatchTime")); }
    // Reserved: nothing writes or reads it.
    std::shared_ptr<NSNumber> retryCount() { return as<NSNumber>(valueForKey("retryCount")); }

    std::string className() const override { return "TKHit"; }
};
