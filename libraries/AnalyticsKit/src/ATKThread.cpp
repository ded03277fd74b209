#include "AnalyticsKit/ATKThread.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopSource.h"

namespace {

// A worker living on its run loop until the process exits.
struct Worker {
    std::shared_ptr<NSThread> thread;
    std::shared_ptr<NSRunLoopSource> keepAlive = std::make_shared<NSRunLoopSource>([] {});
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::shared_ptr<NSRunLoop> runLoop;  // under mutex
};

std::mutex& workersMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<Worker>>& workers() {
    static std::vector<std::shared_ptr<Worker>> list;
    return list;
}

// Run at exit, before the run loops' global names and the other statics the
// workers use are destroyed: each worker leaves its run loop and ends.
void stopWorkers() {
    std::vector<std::shared_ptr<Worker>> list;
    {
        std::lock_guard lock(workersMutex());
        list = workers();
    }
    for (const auto& worker : list) {
        worker->stopping.store(true);
        worker->keepAlive->invalidate();
        std::lock_guard lock(worker->mutex);
        if (worker->runLoop) {
            worker->runLoop->stop();
        }
    }
    for (const auto& worker : list) {
        // Real time, not the run-loop clock: a test clock may be gone by now.
        for (int i = 0; i < 200 && !worker->thread->isFinished(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

}  // namespace

std::shared_ptr<NSThread> ATKStartRunLoopThread(const std::string& name) {
    auto worker = std::make_shared<Worker>();
    worker->thread = std::make_shared<NSThread>([worker] {
        const std::string mode = NSDefaultRunLoopMode;
        const auto forever = NSDate::distantFuture();
        auto runLoop = NSRunLoop::currentRunLoop();
        {
            std::lock_guard lock(worker->mutex);
            worker->runLoop = runLoop;
        }
        // A source that is never signalled keeps the run loop running.
        runLoop->addSource(worker->keepAlive, mode);
        while (!worker->stopping.load()) {
            runLoop->runMode(mode, forever);
        }
    });
    worker->thread->setName(name);
    {
        std::lock_guard lock(workersMutex());
        static const bool registered = [] { return std::atexit(stopWorkers) == 0; }();
        (void)registered;
        workers().push_back(worker);
    }
    worker->thread->start();
    return worker->thread;
}

std::shared_ptr<NSThread> ATKWorkerThread() {
    static const std::shared_ptr<NSThread> thread = ATKStartRunLoopThread("ATKThread");
    return thread;
}

bool ATKIsOnWorkerThread() { return NSThread::currentThread() == ATKWorkerThread(); }

void ATKPerformOnWorkerThread(std::function<void()> block, bool wait) {
    if (ATKIsOnWorkerThread()) {
        block();
        return;
    }
    performOnThread(ATKWorkerThread(), std::move(block), wait);
}
