// A mutable copy of the dictionary with the other's entries added; on equal
// keys the other's value wins.
#pragma once

#include <memory>

#include "CoreDataKitLocal/CoreDataKitShorthand.h"

class NSDictionary;
class NSMutableDictionary;

std::shared_ptr<NSMutableDictionary> CDK_dictionaryByMergingDictionary(const std::shared_ptr<NSDictionary>& dictionary,
                                                                       const std::shared_ptr<NSDictionary>& other);
CDK_SHORTHAND(dictionaryByMergingDictionary)
