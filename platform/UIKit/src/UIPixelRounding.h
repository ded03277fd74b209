// A length or position rounded to the main screen's pixels, where edges drawn
// come out sharp: one helper for every control that places its parts so.
#pragma once

#include <cmath>

#include "UIKit/UIScreen.h"

inline CGFloat UIPixelRound(CGFloat value) {
    const CGFloat scale = UIScreen::mainScreen()->scale();
    return std::round(value * scale) / scale;
}
