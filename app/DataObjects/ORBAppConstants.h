// Names that several layers of the app share: user defaults keys and the
// names of broadcasts that lower layers post and the screens observe.
#pragma once

#include "Foundation/NSStringConstant.h"

// The user default holding the time of the last completed refresh of the
// active bookings (an NSDate). The key is spelled so.
inline constexpr NSStringConstant ORBLastSynchronizedDefault{"lastSyncronized"};

// Posted on the main thread when the title must show something new: with the
// booking as object when a refresh found a booking with a cancelled flight to
// announce, with the flight (or nil) after the upcoming-flight check.
inline constexpr NSStringConstant ORBUpdateTitleView{"ORBUpdateTitleView"};
