/*
 * Sorts arrays by a list of sort descriptors, the first descriptor weighing most. Both public
 * functions get their order from sortedObjects, which works on a copy.
 */
#include "Foundation/NSArray+SortDescriptors.h"

#include <algorithm>

#include "Foundation/NSException.h"
#include "Foundation/NSSortDescriptor.h"

namespace {

std::vector<id> sortedObjects(const NSArray& array, const NSArray& descriptors) {
    std::vector<std::shared_ptr<NSSortDescriptor>> criteria;
    for (const auto& object : descriptors) {
        auto descriptor = as<NSSortDescriptor>(object);
        // Checked before sorting starts, so a wrong entry raises while the array is still in its
        // old order.
        if (!descriptor) {
            NSException::raise(NSInvalidArgumentException, "*** -[NSArray sortedArrayUsingDescriptors:]: " +
                                                               object->className() + " is not a sort descriptor");
        }
        criteria.push_back(std::move(descriptor));
    }
    std::vector<id> objects = array.allObjects();
    std::stable_sort(objects.begin(), objects.end(), [&criteria](const id& a, const id& b) {
        // A later descriptor is asked only when the earlier ones tie: with last name then first
        // name, first names matter only between equal last names.
        for (const auto& descriptor : criteria) {
            NSComparisonResult result = descriptor->compareObject(a, b);
            if (result != NSComparisonResult::NSOrderedSame) return result == NSComparisonResult::NSOrderedAscending;
        }
        // Full ties are not "less", as std::stable_sort requires, and so keep their old order.
        return false;
    });
    return objects;
}

}  // namespace

std::shared_ptr<NSArray> sortedArrayUsingDescriptors(const NSArray& array, const NSArray& descriptors) {
    return std::make_shared<NSArray>(sortedObjects(array, descriptors));
}

void sortUsingDescriptors(NSMutableArray& array, const NSArray& descriptors) {
    std::vector<id> objects = sortedObjects(array, descriptors);
    // The sorted copy has as many objects as the array, so each index is valid.
    for (std::size_t i = 0; i < objects.size(); ++i) array.replaceObjectAtIndex(i, objects[i]);
}
