// The natural order of two values, shared by sort descriptors and predicates.
// Not part of the public surface.
#pragma once

#include <optional>

#include "Foundation/NSString.h"

namespace NSValueOrder {

// Strings by UTF-16 units (folded under options), numbers by value, dates by
// time; nothing for values of other kinds or of two different kinds.
std::optional<NSComparisonResult> compare(const NSObject& a, const NSObject& b, NSStringCompareOptions options = 0);

}  // namespace NSValueOrder
