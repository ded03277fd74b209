/*
 * Reports an uncaught exception as a fatal hit, gives it time to be sent, then passes the
 * exception to the handler that was installed before. Installing saves the previous handler and
 * uninstalling restores it; both are kept in process-wide atomics along with a flag that lets one
 * exception through.
 */
#include "AnalyticsKit/ATKExceptionHandler.h"

#include <atomic>

#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKDictionaryBuilder.h"
#include "AnalyticsKit/ATKExceptionParser.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKTesting.h"
#include "AnalyticsKit/ATKTrackerImpl.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"

namespace {

std::atomic<NSUncaughtExceptionHandler>& savedHandler() {
    static std::atomic<NSUncaughtExceptionHandler> handler{nullptr};
    return handler;
}

std::atomic<int>& reported() {
    static std::atomic<int> flag{0};
    return flag;
}

}  // namespace

void ATKInstallUncaughtExceptionHandler() {
    const NSUncaughtExceptionHandler current = NSGetUncaughtExceptionHandler();
    // Installing twice must not save this handler as its own predecessor, or the final call would
    // lead back here.
    if (current != &ATKUncaughtExceptionHandler) {
        savedHandler().store(current);
        NSSetUncaughtExceptionHandler(&ATKUncaughtExceptionHandler);
    }
}

void ATKUninstallUncaughtExceptionHandler() {
    // If another handler has been installed since, it stays in place.
    if (NSGetUncaughtExceptionHandler() == &ATKUncaughtExceptionHandler) {
        NSSetUncaughtExceptionHandler(savedHandler().load());
    }
}

void ATKExceptionHandlerResetForTesting() {
    // Uninstalling comes first because it needs the saved handler that the next line clears.
    ATKUninstallUncaughtExceptionHandler();
    savedHandler().store(nullptr);
    reported().store(0);
}

void ATKUncaughtExceptionHandler(NSException* exception) {
    int expected = 0;
    // The atomic exchange lets a single caller past, even when several threads fail at once.
    if (!reported().compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) {
        ATK_LOG_WARNING("Bailing on multiple uncaught exceptions: %@", exception);
        return;
    }
    if (!exception) {
        return;
    }
    ATK_LOG_WARNING("Uncaught exception: %@", exception);
    auto shared = std::static_pointer_cast<NSException>(exception->self());
    auto description = ATKExceptionParser::exceptionDescription(shared, 150);
    auto hit = ATKDictionaryBuilder::gai_exceptionWithDescription(description, NSNumber::numberWithBool(true))->build();
    auto atk = ATK::sharedInstance();
    if (auto tracker = as<ATKTrackerImpl>(atk->defaultTracker())) {
        tracker->gai_send(hit);
    } else if (auto other = atk->defaultTracker()) {
        other->send(hit);
    }
    atk->dispatch();
    // Lets the dispatch and its completion run, on the run-loop clock.
    auto runLoop = NSRunLoop::currentRunLoop();
    const double start = NSRunLoopClock::now();
    // Runs the full five seconds, with no early exit once the hit is sent.
    while (NSRunLoopClock::now() - start < 5.0) {
        bool ran = false;
        for (const std::string& mode : runLoop->allModes()) {
            // The call stands before "|| ran" so that each mode is run even after one has reported
            // activity.
            ran = runLoop->runInMode(mode, 0.01, false) != NSRunLoopRunResult::Finished || ran;
        }
        // When each mode finished at once, a short sleep keeps the loop from spinning.
        if (!ran) {
            NSThread::sleepForTimeInterval(0.01);
        }
    }
    // Called last, since the earlier handler may end the process.
    if (NSUncaughtExceptionHandler saved = savedHandler().load()) {
        saved(exception);
    }
}
