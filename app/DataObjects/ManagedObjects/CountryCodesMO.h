// The single row of the country list.
#pragma once

#include <memory>
#include <vector>

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_CountryCodesMO.h"

class CountryCodeDO;

class CountryCodesMO : public _CountryCodesMO, public NSManagedObjectCDK<CountryCodesMO> {
public:
    // One value per dictionary of countryDataList, in list order (keys
    // "CountryCode", "CountryName", "PhonePrefix"; nil where one is missing).
    std::vector<std::shared_ptr<CountryCodeDO>> getAvailableCountries();
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<CountryCodesMO>;
