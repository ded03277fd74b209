#include "NSArray+FirstObject.h"

#include "NSArray+SafeIndex.h"

id firstObject(const NSArray& array) { return objectAtIndexOrNil(array, 0); }
