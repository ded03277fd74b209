/*
 * Keeps one long-lived worker thread, started at its first use, and runs blocks on its run loop.
 */
#include "AnalyticsKit/ATKThread.h"

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopSource.h"

std::shared_ptr<NSThread> ATKStartRunLoopThread(const std::string& name) {
    auto thread = std::make_shared<NSThread>([] {
        // A source that is never signalled keeps the run loop running for good.
        auto keepAlive = std::make_shared<NSRunLoopSource>([] {});
        auto runLoop = NSRunLoop::currentRunLoop();
        runLoop->addSource(keepAlive, NSDefaultRunLoopMode);
        // Should run ever return, the loop enters it again, so the thread does not end.
        for (;;) {
            runLoop->run();
        }
    });
    thread->setName(name);
    thread->start();
    return thread;
}

std::shared_ptr<NSThread> ATKWorkerThread() {
    static const std::shared_ptr<NSThread> thread = ATKStartRunLoopThread("ATKThread");
    return thread;
}

bool ATKIsOnWorkerThread() { return NSThread::currentThread() == ATKWorkerThread(); }

void ATKPerformOnWorkerThread(std::function<void()> block, bool wait) {
    // Waiting here for a block queued to this same thread would never end. Run directly, the block
    // also goes ahead of those already queued.
    if (ATKIsOnWorkerThread()) {
        block();
        return;
    }
    performOnThread(ATKWorkerThread(), std::move(block), wait);
}
