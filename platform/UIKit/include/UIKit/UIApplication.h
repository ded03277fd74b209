// The names of the application's life-cycle notifications.
#pragma once

#include "Foundation/NSNotification.h"

extern const NSNotificationName UIApplicationWillResignActiveNotification;
extern const NSNotificationName UIApplicationDidEnterBackgroundNotification;
extern const NSNotificationName UIApplicationWillTerminateNotification;
