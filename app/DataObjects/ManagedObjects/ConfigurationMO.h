// The single row of the remote configuration; every setting is text and a
// yes/no setting is on when it equals "true".
#pragma once

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_ConfigurationMO.h"

class ConfigurationMO : public _ConfigurationMO, public NSManagedObjectCDK<ConfigurationMO> {
public:
    // The leading integer of updateinterval; 300 when it is below 1.
    int updateIntervalInt();
    // checkinenabled begins (after white space) with Y, y, T, t or a digit 1 to 9.
    bool checkinEnabledValue();
    std::shared_ptr<NSString> description() const override;
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<ConfigurationMO>;
