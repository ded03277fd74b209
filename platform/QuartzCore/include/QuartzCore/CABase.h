// The media clock: the run loop's clock, so that animations run on virtual
// time under a test's manual clock.
#pragma once

using CFTimeInterval = double;

// Seconds on the run-loop clock (NSRunLoopClock::now()).
CFTimeInterval CACurrentMediaTime();
