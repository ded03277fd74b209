// The first element of a list.
#pragma once

#include "Foundation/NSObject.h"

class NSArray;

// Element 0, or nil when the list is empty.
id firstObject(const NSArray& array);
