/*
 * Replaces in a mutable copy and returns an immutable copy of that, so the caller's list stays
 * untouched.
 */
#include "UIExtentions/NSArray+Mutation.h"

#include "Foundation/NSArray.h"

std::shared_ptr<NSArray> replaceAtIndex(const NSArray& array, std::size_t index, const id& object) {
    auto copy = array.mutableCopy();
    copy->replaceObjectAtIndex(index, object);
    return copy->copy();
}
