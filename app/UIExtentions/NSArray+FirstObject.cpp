/*
 * Reads index 0 through the bounds-checked lookup, so an empty list raises nothing.
 */
#include "UIExtentions/NSArray+FirstObject.h"

#include "UIExtentions/NSArray+SafeIndex.h"

id firstObject(const NSArray& array) { return objectAtIndexOrNil(array, 0); }
