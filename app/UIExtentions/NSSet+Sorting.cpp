/*
 * Sorts a set's members through a single ascending descriptor. A set has no order of its own, so
 * callers cannot rely on how members with equal values are placed.
 */
#include "UIExtentions/NSSet+Sorting.h"

#include "Foundation/NSArray+SortDescriptors.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSSortDescriptor.h"

std::shared_ptr<NSArray> sortedArrayByOrderProperty(const NSSet& set) {
    auto descriptors = NSArr({NSSortDescriptor::sortDescriptorWithKey("order", true)});
    return sortedArrayUsingDescriptors(*set.allObjects(), *descriptors);
}
