// The screen's picture: every visible window composed by window level into
// one image of the screen's pixels (640 x 1136, or 640 x 960 on the 3.5-inch
// screen), through the layer compositor.
//
// The display tick keeps views current: while anything animates or needs
// layout or display it fires every 1/60 s on the run-loop clock (common
// modes), and at the end of every run-loop pass in which views changed it
// commits the layer transaction, lays out and draws. Headless, frames are
// composed only when asked for; a desktop window asks after each notice of
// its frame handler. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "CoreGraphics/CGImage.h"
#include "QuartzCore/CABase.h"

// The screen as it shows now (at the run-loop clock's time) or at media time `time`.
std::shared_ptr<CGImage> UIScreenComposeFrame();
std::shared_ptr<CGImage> UIScreenComposeFrame(CFTimeInterval time);

// Called after each display step that may have changed the screen's picture
// (a desktop window queues a redraw there); nothing by default. An empty
// function removes it.
void UIScreenSetFrameHandler(std::function<void()> handler);
