// The headless runner: UIApplicationMain's arguments, and the script of
// steps it follows on the run-loop clock (in real time, or on a manual clock
// a test installed, which its steps advance).
//
// A script has one step a line; blank lines are skipped. Points are screen
// points, seconds may have decimals, texts are in double quotes, inside which
// a backslash makes the next quote or backslash plain text:
//     tap X Y                       a finger down and up at a point
//     tap-text "TEXT"               the same at the centre of the view showing TEXT
//                                   where a tap reaches it (on the screen, and
//                                   not scrolled out of a view that clips it)
//     long-press X Y                a finger held still at a point for 0.6 s (a long
//                                   press takes 0.5 s) and lifted
//     drag X1 Y1 X2 Y2 SECONDS      a finger moved over SECONDS in steps of 1/60 s, each
//                                   move timed when its step is due; lifted at the end
//     type "TEXT"                   typing for the first responder
//     paste "TEXT"                  TEXT put on the general pasteboard and pasted into
//                                   the first responder (the edit menu's paste); a
//                                   first responder that cannot paste stops the script
//     key return|backspace
//     wait SECONDS                  the main run loop runs meanwhile
//     shot FILE.png                 the screen as a PNG file
//     background | foreground | memory-warning
//     push JSON                     a remote notification arriving with the
//                                   payload the rest of the line holds: one
//                                   JSON object, quotes and all, as it is
//     network off|on                the network goes away or comes back:
//                                   SystemConfiguration's test override
//                                   (SCNetworkSetOfflineForTesting), so that
//                                   reachability reads "not reachable", URL
//                                   loads fail with no connection and web
//                                   views load no http(s); "on" ends only the
//                                   switch, not WAYMINDER_NETWORK_OFFLINE=1
//                                   of the environment
//     stepped-clock                 first step only: the run keeps its time on
//                                   a manual clock that only waits and drags
//                                   move on, in ticks of 1/60 s, never ahead
//                                   of real time (what arrives meanwhile,
//                                   answers of servers included, is handled
//                                   between ticks; the clock holds still
//                                   while work is under way off the main
//                                   thread, URL loads and background queues'
//                                   blocks and operations, NSAwaitedWorkCount,
//                                   up to 10 s of real time, so that their
//                                   results are handled at the same virtual
//                                   moment on every run); taps, typing and
//                                   shots take
//                                   no time on it, so a shot in the middle of
//                                   an animation shows the same frame on every
//                                   run
#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSForward.h"
#include "Foundation/NSRunLoopClock.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreenEmulation.h"

struct UIApplicationArguments {
    // "--headless": no window even with a display.
    bool headless = false;
    // "--script FILE": the steps to follow.
    std::optional<std::string> scriptPath;
    // "--screen 3.5" or "--screen 4".
    UIEmulatedScreen screen = UIEmulatedScreen::Phone4Inch;
};

// Runs the main run loop in the application's mode (in the new one when the
// mode changes on the way) until the run-loop clock reaches `time`, one pass
// at least: in real time, or on an installed manual clock by advancing it
// (a display tick at a time while tracking, as the tracking mode ends on a
// tick). Whoever drives the application without its endless run (the
// headless runner, the test driver) lets time pass this way. While the run
// keeps a stepped clock (below), the manual clock moves a tick at a time,
// and no faster than real time from the call's start.
void UIApplicationRunUntil(NSTimeInterval time);

// Runs the main run loop in the application's mode in real time until the
// deadline, or until `done`, asked after each pass, answers true; answers
// whether it did. For what answers at its own pace (servers, other threads):
// under a manual clock, virtual time stands still meanwhile. One pass at least.
bool UIApplicationRunInRealTimeUntil(std::chrono::steady_clock::time_point end, const std::function<bool()>& done);

// Reads the runner's options among the program's arguments (others are left
// to the app). nullopt and a message in error for an option without its
// value or with a value it does not know.
std::optional<UIApplicationArguments> UIApplicationParseArguments(int argc, char* argv[], std::string& error);

struct UIRunnerStep {
    enum class Kind {
        Tap,
        TapText,
        LongPress,
        Drag,
        Type,
        Paste,
        Key,
        Wait,
        Shot,
        Background,
        Foreground,
        MemoryWarning,
        Push,
        Network,
        SteppedClock
    };
    Kind kind = Kind::Tap;
    // The line of the script it came from, from 1.
    int line = 0;
    CGPoint from = CGPointZero;
    CGPoint to = CGPointZero;
    NSTimeInterval seconds = 0;
    // tap-text's, type's and paste's text, shot's file.
    std::string text{};
    UIKeyboardKey key = UIKeyboardKey::Return;
    // push's payload.
    std::shared_ptr<NSDictionary> payload{};
    // network's word: on (true) or off.
    bool networkOn = true;
};

// The steps of a whole script; nullopt and "line N: what is wrong" in error
// for the first line that is not a step.
std::optional<std::vector<UIRunnerStep>> UIRunnerParseScript(const std::string& script, std::string& error);

// Whether the script asks for a stepped clock: its first step is stepped-clock.
bool UIRunnerWantsSteppedClock(const std::vector<UIRunnerStep>& steps);
// The run's stepped clock: installs a manual clock that UIApplicationRunUntil
// moves on at real speed, for the holder's lifetime. UIApplicationMain holds
// one for a script that asks for it, before launching; none is installed
// when a manual clock is there already (a test's, which its steps advance at
// once). Main thread only.
class UIRunnerSteppedClock {
public:
    UIRunnerSteppedClock();
    ~UIRunnerSteppedClock();
    UIRunnerSteppedClock(const UIRunnerSteppedClock&) = delete;
    UIRunnerSteppedClock& operator=(const UIRunnerSteppedClock&) = delete;

private:
    std::unique_ptr<NSManualClock> clock_;
};

// Follows the steps on the launched application on the run-loop clock, letting the
// main run loop run after each. Answers 0, or 1 after writing "line N: what
// went wrong" to errors for a step that could not be done (no view shows the
// text, the file could not be written); the steps after it are not taken.
int UIRunnerRun(const std::shared_ptr<UIApplication>& application, const std::vector<UIRunnerStep>& steps,
                std::ostream& errors);
