// The status bar (UIStatusBar.cpp): a window of the platform's own at
// UIWindowLevelStatusBar over the top 20 points of the screen, shown while
// the application runs. It draws, in white, the time in the user's locale
// (NSDate's, so it follows the run's clock and a date set on it) in the
// middle, a battery glyph on the right and, while the application's
// networkActivityIndicatorVisible is on, an activity glyph of twelve spokes
// on the left that turns once a second on the display tick. The style
// decides what lies under them: the bar's own black band for
// UIStatusBarStyle::Default (screens are laid out below the bar), whatever
// the windows under it show for LightContent. It draws again only when what
// it shows changes: the bar at a new minute or style, the glyph (a view of its
// own) at each spoke's step; setting a value to what it was, and display ticks
// run for other windows, draw nothing. It takes no touches: they go to the
// windows under it. Main thread only.
#pragma once

#include <memory>

class UIWindow;

// Shows the status bar (once; again after UIStatusBarDiscard).
void UIStatusBarShow();
// Hides and drops it: the application goes.
void UIStatusBarDiscard();
// The application's status bar values changed: the bar draws them.
void UIStatusBarUpdate();
// The status bar's window while it is shown; nil otherwise.
std::shared_ptr<UIWindow> UIStatusBarWindow();

// Seconds for one turn of the activity glyph, and its spokes.
inline constexpr double kUIStatusBarActivityTurn = 1.0;
inline constexpr int kUIStatusBarActivitySpokes = 12;
