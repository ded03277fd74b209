/*
 * Calls advance and polls the current run loop until ended() holds, for up to three rounds of
 * about a second each.
 */
#include "TestSupport/IdleTimeOut.h"

#include <chrono>
#include <thread>

#include "Foundation/NSRunLoop.h"

bool letIdleTimeOutPass(double timeout, const std::function<void(double)>& advance,
                        const std::function<bool()>& ended) {
    auto runLoop = NSRunLoop::currentRunLoop();
    // Each round advances by the full amount again: a timeout of 5 can add up to 15 before the
    // result is false.
    for (int move = 0; move < 3; ++move) {
        advance(timeout);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        do {
            runLoop->runInMode(NSDefaultRunLoopMode, 0, false);
            if (ended()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < limit);
    }
    return ended();
}
