// How an animation's timing maps the time of the layer it runs on to its own:
// the fill modes, and the forever repeat count.
#pragma once

#include <cmath>

#include "Foundation/NSStringConstant.h"

// What the animation shows outside its active time: nothing (removed), its
// last value after it (forwards), its first value before it (backwards), both.
inline constexpr NSStringConstant kCAFillModeRemoved{"removed"};
inline constexpr NSStringConstant kCAFillModeForwards{"forwards"};
inline constexpr NSStringConstant kCAFillModeBackwards{"backwards"};
inline constexpr NSStringConstant kCAFillModeBoth{"both"};

// A repeat count that never ends.
inline constexpr float CAMediaTimingRepeatForever = HUGE_VALF;
