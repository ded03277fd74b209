// Whether stored reference data is old enough to be fetched again.
#pragma once

#include <memory>

#include "Foundation/NSObject.h"

class NSManagedObject;

class ORBServiceHelper : public NSObject {
public:
    // True when there is no object, when its entity has no
    // "synchronizedCoreData" attribute, or when that date lies more than
    // `threshold` seconds in the past. A missing date counts as just
    // synchronised.
    static bool shouldSyncObject(const std::shared_ptr<NSManagedObject>& object, double threshold);

    std::string className() const override { return "ORBServiceHelper"; }
};
