/*
 * Filters an array by a predicate, either into a new array through filteredArrayUsingBlock or in
 * place on a mutable one.
 */
#include "Foundation/NSArray+Predicate.h"

#include <vector>

#include "Foundation/NSPredicate.h"

std::shared_ptr<NSArray> filteredArrayUsingPredicate(const NSArray& array, const NSPredicate& predicate) {
    return array.filteredArrayUsingBlock(
        [&predicate](const id& object) { return predicate.evaluateWithObject(object); });
}

void filterUsingPredicate(NSMutableArray& array, const NSPredicate& predicate) {
    // Evaluate everything first: a predicate that raises leaves the array as it was.
    std::vector<id> kept;
    for (const id& object : array)
        if (predicate.evaluateWithObject(object)) kept.push_back(object);
    // Nothing was rejected, so the array is not emptied and refilled.
    if (kept.size() == array.count()) return;
    array.removeAllObjects();
    for (const id& object : kept) array.addObject(object);
}
