/*
 * Merges two dictionaries into a new mutable one; the second's entries win on shared keys, and a
 * null on either side counts as empty.
 */
#include "CoreDataKitLocal/NSDictionary+Merging.h"

#include "Foundation/NSDictionary.h"

std::shared_ptr<NSMutableDictionary> CDK_dictionaryByMergingDictionary(const std::shared_ptr<NSDictionary>& dictionary,
                                                                       const std::shared_ptr<NSDictionary>& other) {
    auto merged = dictionary ? dictionary->mutableCopy() : NSMutableDictionary::dictionary();
    if (other) merged->addEntriesFromDictionary(*other);
    return merged;
}
