// Sorting by a list of sort descriptors: the first decides, the next ones
// break its ties. The sort is stable, so objects all descriptors find equal
// keep their order.
#pragma once

#include <memory>

#include "Foundation/NSForward.h"

class NSSortDescriptor;

// descriptors holds NSSortDescriptor objects.
std::shared_ptr<NSArray> sortedArrayUsingDescriptors(const NSArray& array, const NSArray& descriptors);
void sortUsingDescriptors(NSMutableArray& array, const NSArray& descriptors);
