// Letting a transfer's idle time-out pass on a test's manual clock.
#pragma once

#include <functional>

// Moves the clock by the time-out with `advance` until `ended` holds, which is polled after each
// move for up to a second of real time while the calling thread's run loop handles what is due
// (for loads that report there). Bytes the loading thread reads after a move count as progress
// and start the time-out again, so one move may not be enough: call it once the server has sent
// everything it will send. False when the load has not ended after three moves.
bool letIdleTimeOutPass(double timeout, const std::function<void(double)>& advance, const std::function<bool()>& ended);
