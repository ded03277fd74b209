// Reading a list without running off its end.
#pragma once

#include <cstddef>

#include "Foundation/NSObject.h"

class NSArray;

// The element at index, or nil for an index at or past the end (NSNotFound
// included, so the answer of a failed search can be passed straight in).
id objectAtIndexOrNil(const NSArray& array, std::size_t index);
