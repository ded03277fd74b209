/*
 * Media time is the run loop's clock, read afresh at each call.
 */
#include "QuartzCore/CABase.h"

#include "Foundation/NSRunLoopClock.h"

CFTimeInterval CACurrentMediaTime() { return NSRunLoopClock::now(); }
