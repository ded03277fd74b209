// A copy of a list with one element replaced.
#pragma once

#include <cstddef>
#include <memory>

#include "Foundation/NSObject.h"

class NSArray;

// A new immutable list equal to array with the element at index replaced by
// object. An index at or past the end raises NSRangeException and a nil
// object NSInvalidArgumentException, as the lists themselves do.
std::shared_ptr<NSArray> replaceAtIndex(const NSArray& array, std::size_t index, const id& object);
