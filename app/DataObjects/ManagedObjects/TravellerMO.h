// A traveller of a booking.
#pragma once

#include <memory>
#include <vector>

#include "CoreDataKitLocal/NSManagedObjectCDK.h"
#include "DataObjects/ManagedObjects/Machine/_TravellerMO.h"

class NSNumber;

class TravellerMO : public _TravellerMO, public NSManagedObjectCDK<TravellerMO> {
public:
    static std::shared_ptr<TravellerMO> findByPaxRef(const std::shared_ptr<NSNumber>& paxRef, const Context& context);
    bool isInfant();
    // "last, first title" with the localised title (infant, female or male).
    std::shared_ptr<NSString> fullNameAndSalutation();
    // The last of the travellers whose paxRef is the number infantRef holds; nil without an infantRef.
    std::shared_ptr<TravellerMO> findInfantCompanionAmongTravellers(
        const std::vector<std::shared_ptr<TravellerMO>>& travellers);
};

// Instantiated once, in ManagedObjectFinders.cpp.
extern template class NSManagedObjectCDK<TravellerMO>;
