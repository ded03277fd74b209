// Run loops: one per thread, created on first use. A run loop runs in one mode
// at a time and then handles only what was added in that mode: performed
// blocks, signalled run-loop sources, due timers and (the main run loop in its
// common modes) the main dispatch queue. Waiting for work never busy-waits and
// loses no wake-up: anything added or signalled from another thread wakes the
// loop. All timing reads NSRunLoopClock, so tests drive timers with a manual clock.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSStringConstant.h"

class NSRunLoopEventPump;
class NSRunLoopSource;
class NSThread;
class NSTimer;
class NSManualClock;

// The default mode.
inline constexpr NSStringConstant NSDefaultRunLoopMode{"kCFRunLoopDefaultMode"};
// Pseudo-mode: whatever is added in it is present in every common mode (the
// default and the tracking mode from the start, more with addCommonMode).
inline constexpr NSStringConstant NSRunLoopCommonModes{"kCFRunLoopCommonModes"};
// The mode the main run loop runs in while the user drags (a UIKit constant,
// declared here because every run loop counts it among its common modes).
inline constexpr NSStringConstant UITrackingRunLoopMode{"UITrackingRunLoopMode"};

// Why runInMode returned.
enum class NSRunLoopRunResult {
    Finished = 1,       // the mode has no sources, timers or pending blocks (never the case for
                        // the main run loop's common modes, which carry the main queue)
    Stopped = 2,        // stop() was called
    TimedOut = 3,       // the time ran out
    HandledSource = 4,  // returnAfterSourceHandled, and a signalled source, a performed block or
                        // main-queue blocks were handled (timers do not count)
};

// A stand-in for a selector in delayed performs: a name that identifies the
// action (to cancel it) and the code it runs with the target and the argument.
struct NSSelector {
    std::string name;
    std::function<void(const id& target, const id& argument)> perform;
};

class NSRunLoop : public NSObject {
    struct Private {};

public:
    // The calling thread's run loop, created on first use.
    static std::shared_ptr<NSRunLoop> currentRunLoop();
    // The main thread's run loop (see NSThread for what the main thread is).
    static std::shared_ptr<NSRunLoop> mainRunLoop();

    // The mode the loop runs in now (the innermost when runs nest); "" when it does not run.
    std::string currentMode() const;
    // Every mode the loop knows: the common modes and every mode something was added in.
    std::vector<std::string> allModes() const;
    // Makes `mode` a common mode: what is in the common modes is present in it too.
    void addCommonMode(const std::string& mode);

    // The running methods must be called on the run loop's own thread; elsewhere
    // they raise NSInternalInconsistencyException.
    //
    // Runs the default mode until it has nothing left (no source, timer or
    // pending block); a thread that lives on its run loop keeps a source in it.
    // stop() ends only the current pass of runMode, as on the platform.
    void run();
    // Runs the default mode until the date or until it has nothing left.
    void runUntilDate(const std::shared_ptr<NSDate>& limitDate);
    // Runs `mode` once: until a pass has handled a signalled source, performed
    // blocks or main-queue blocks, or the date has come. False at once when the
    // mode has nothing in it. Timers fire meanwhile but do not end the run.
    bool runMode(const std::string& mode, const std::shared_ptr<NSDate>& limitDate);
    // The run-loop primitive: runs `mode` for up to `seconds` (0: one pass;
    // infinity: no limit) and says why it returned.
    NSRunLoopRunResult runInMode(const std::string& mode, NSTimeInterval seconds, bool returnAfterSourceHandled);
    // Makes the innermost running runInMode return Stopped (or the next one, when
    // none runs). Callable from any thread.
    void stop();
    // Wakes the loop if it waits. Callable from any thread.
    void wakeUp();

    // Adds a timer in a mode (NSRunLoopCommonModes for every common mode). The run
    // loop keeps the timer until it is invalidated. A timer belongs to one run
    // loop: adding it to a second one, or adding an invalid timer, does nothing.
    // Callable from any thread.
    void addTimer(const std::shared_ptr<NSTimer>& timer, const std::string& mode);
    // Adds or removes a run-loop source in a mode. Callable from any thread.
    void addSource(const std::shared_ptr<NSRunLoopSource>& source, const std::string& mode);
    void removeSource(const std::shared_ptr<NSRunLoopSource>& source, const std::string& mode);
    bool containsSource(const std::shared_ptr<NSRunLoopSource>& source, const std::string& mode) const;

    // Queues a block that the loop runs, in the order queued, the next time it runs
    // in one of the modes (by default the common modes). Wakes the loop. Callable
    // from any thread. A finished thread's run loop drops the block.
    void performBlock(std::function<void()> block);
    void performBlock(const std::vector<std::string>& modes, std::function<void()> block);

    // The main run loop's event pump (Foundation/NSRunLoopEventPump.h): while one
    // is installed, passes in the common modes dispatch its events and the loop
    // waits inside it. nil removes it, and the loop waits on its own again. Called
    // on the main thread for the main run loop; elsewhere it raises
    // NSInternalInconsistencyException.
    void setEventPump(std::shared_ptr<NSRunLoopEventPump> pump);
    std::shared_ptr<NSRunLoopEventPump> eventPump() const;

    std::string className() const override { return "NSRunLoop"; }

    // Made by NSThread only.
    NSRunLoop(const std::shared_ptr<NSThread>& owner, bool isMain, Private);
    ~NSRunLoop() override;

private:
    friend class NSThread;
    friend struct NSThreadRegistry;
    friend class NSTimer;
    friend class NSRunLoopSource;
    friend class NSManualClock;
    friend void NSRunLoopEnqueueMainQueueBlock(std::function<void()> block);
    friend void performOnThread(const std::shared_ptr<NSThread>&, std::function<void()>, bool,
                                const std::vector<std::string>&);
    friend void performAfterDelay(const id&, NSSelector, const id&, NSTimeInterval, const std::vector<std::string>&);
    friend void cancelPreviousPerformRequests(const id&);
    friend void cancelPreviousPerformRequests(const id&, const std::string&, const id&);

    struct Core;

    static std::shared_ptr<NSRunLoop> make(const std::shared_ptr<NSThread>& owner, bool isMain);
    void checkOwnerThread(const char* method) const;
    NSRunLoopRunResult runUntilTime(const std::string& mode, NSTimeInterval deadline, bool returnAfterSourceHandled);
    void enqueue(std::vector<std::string> modes, std::function<void()> block);
    void enqueueMainQueueBlock(std::function<void()> block);
    void removeTimer(const NSTimer* timer);
    void removeSourceEntirely(const NSRunLoopSource* source);
    void cancelDelayedPerforms(const NSObject* target, const std::string* name, const id& argument);
    // The thread ended: drops what is queued and scheduled, lets waiters go.
    void close();
    // Runs passes in `mode` while there is work due now (for the manual clock).
    void runPendingWork(const std::string& mode);
    // The fire time of the earliest timer in `mode`; infinity when none.
    NSTimeInterval nextTimerTime(const std::string& mode) const;

    std::shared_ptr<Core> core_;
};

// Delayed performs (the NSDelayedPerforming category of NSObject). The request
// is a one-shot timer on the calling thread's run loop, in the default mode or
// the given modes; it keeps the target and the argument alive until it fires or
// is cancelled. A nil target does nothing. A delay of zero or less fires on the
// next pass of the run loop.
void performAfterDelay(const id& target, NSSelector action, const id& argument, NSTimeInterval delay);
void performAfterDelay(const id& target, NSSelector action, const id& argument, NSTimeInterval delay,
                       const std::vector<std::string>& modes);
// Cancels the calling thread's pending delayed performs on `target` (identical
// object): all of them, or those with the selector name and an equal argument
// (isEqual; nil matches nil).
void cancelPreviousPerformRequests(const id& target);
void cancelPreviousPerformRequests(const id& target, const std::string& selectorName, const id& argument);
