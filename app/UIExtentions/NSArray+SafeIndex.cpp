/*
 * Compares the unsigned index with the count once, which covers every index out of range.
 */
#include "UIExtentions/NSArray+SafeIndex.h"

#include "Foundation/NSArray.h"

id objectAtIndexOrNil(const NSArray& array, std::size_t index) {
    if (index >= array.count()) {
        return nullptr;
    }
    return array.objectAtIndex(index);
}
