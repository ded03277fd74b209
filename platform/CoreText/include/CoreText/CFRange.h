// A range of a string in UTF-16 units, as Core Text's functions take and give
// it. A length of 0 given for a range to lay out means "to the end of the text".
#pragma once

#include "Foundation/NSRange.h"

using CFIndex = long;

struct CFRange {
    CFIndex location = 0;
    CFIndex length = 0;
    friend bool operator==(const CFRange&, const CFRange&) = default;
};

inline CFRange CFRangeMake(CFIndex location, CFIndex length) { return CFRange{location, length}; }
