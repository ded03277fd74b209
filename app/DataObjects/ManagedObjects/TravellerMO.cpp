/*
 * Looks travellers up by paxRef, builds their display names and finds the infant that belongs to a
 * traveller. That link goes by number: infantRef is text, and its integer value is matched against
 * the paxRef of the travellers passed in.
 */
#include "DataObjects/ManagedObjects/TravellerMO.h"

#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPredicate.h"
#include "Foundation/NSString.h"

std::shared_ptr<TravellerMO> TravellerMO::findByPaxRef(const std::shared_ptr<NSNumber>& paxRef,
                                                       const Context& context) {
    return findFirstWithPredicate(NSPredicate::predicateWithFormat("paxRef == %@", paxRef), context);
}

bool TravellerMO::isInfant() { return paxTypeValue() == 3; }

std::shared_ptr<NSString> TravellerMO::fullNameAndSalutation() {
    // Infant is tested first and so wins over gender; any gender value other than 1 gets the male
    // title.
    const char* key = isInfant()           ? "C_9_INFANT"
                      : genderValue() == 1 ? "COMMON_GENDER_TITLE_FEMALE"
                                           : "COMMON_GENDER_TITLE_MALE";
    auto title = ORBLocalizedText(key);
    return NSString::stringWithFormat("%@, %@ %@", lastName(), firstName(), title);
}

std::shared_ptr<TravellerMO> TravellerMO::findInfantCompanionAmongTravellers(
    const std::vector<std::shared_ptr<TravellerMO>>& travellers) {
    auto ref = infantRef();
    if (!ref || ref->length() == 0) return nullptr;
    int paxRef = ref->intValue();
    std::shared_ptr<TravellerMO> found;
    for (const auto& traveller : travellers) {
        // A traveller without a paxRef is skipped before its number is compared.
        if (traveller->paxRef() && traveller->paxRefValue() == paxRef) found = traveller;
    }
    return found;
}
