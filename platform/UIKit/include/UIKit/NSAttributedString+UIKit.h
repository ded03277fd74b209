// The attribute keys the UI kit draws: a UIFont, a UIColor, an
// NSUnderlineStyle number and an NSParagraphStyle. Attributed text may hold
// any other key (Core Text's, an app's own); drawing ignores it.
#pragma once

#include "Foundation/NSStringConstant.h"

inline constexpr NSStringConstant NSFontAttributeName{"NSFont"};
inline constexpr NSStringConstant NSForegroundColorAttributeName{"NSColor"};
inline constexpr NSStringConstant NSUnderlineStyleAttributeName{"NSUnderline"};
inline constexpr NSStringConstant NSParagraphStyleAttributeName{"NSParagraphStyle"};

enum NSUnderlineStyle : int {
    NSUnderlineStyleNone = 0x00,
    NSUnderlineStyleSingle = 0x01,
    NSUnderlineStyleDouble = 0x09,
};
