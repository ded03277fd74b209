// The display tick (UIDisplayTick.cpp): at the end of a run-loop pass in
// which views changed, and every 1/60 s while anything animates or needs
// layout or display, it commits the layer transaction, lays out the windows'
// trees top-down, draws the views that need it and tells the frame handler.
#pragma once

#include <functional>

#include "Foundation/NSDate.h"

// Something changed that needs a display step: schedules one at the end of
// the current run-loop pass (once, however often asked) and keeps the 1/60 s
// timer running while it finds more to do. Main thread only.
void UIDisplayTickRequest();
// Whether the 1/60 s timer is running now.
bool UIDisplayTickIsRunning();
// Something that moves by itself (a scroll view after a release) steps at the
// start of every display step, before layout, with the run-loop clock's time,
// for as long as it answers true; the tick keeps running meanwhile. Requests
// a display step. Main thread only.
void UIDisplayTickAddStepper(std::function<bool(NSTimeInterval now)> step);
