// The names of the application's life-cycle notifications.
#pragma once

#include "Foundation/NSStringConstant.h"

inline constexpr NSStringConstant UIApplicationWillResignActiveNotification{
    "UIApplicationWillResignActiveNotification"};
inline constexpr NSStringConstant UIApplicationDidEnterBackgroundNotification{
    "UIApplicationDidEnterBackgroundNotification"};
inline constexpr NSStringConstant UIApplicationWillTerminateNotification{"UIApplicationWillTerminateNotification"};
