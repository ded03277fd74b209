/*
 * Implements threads that carry a name, a dictionary and a run loop, and the calls that run blocks
 * on them. A thread-local slot ties each system thread to its NSThread: entry() fills it for
 * threads begun with start(), and currentThread() fills it on demand for others. State moves from
 * created to executing to finished, and the run loop is closed after the finished state is stored,
 * an order that runLoop() relies on. performOnThread() queues blocks on the target's run loop and
 * can wait for them. An exception that leaves a started thread's main() ends the process.
 */
#include "Foundation/NSThread.h"

#include <pthread.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "NSConcurrencyInternal.h"

namespace {

// Starts at 2 because mainThread() takes number 1.
std::atomic<int> nextThreadNumber{2};
// Set by the first start() and never cleared; adopting a thread does not set it.
std::atomic<bool> multiThreaded{false};

// The process's initial thread: on Linux its thread id is the process id.
bool onInitialThread() {
    // Cached per thread, so the two system calls are made once on each thread.
    static thread_local const bool initial = gettid() == getpid();
    return initial;
}

}  // namespace

struct NSThread::Core {
    enum class State { created, executing, finished };

    std::atomic<bool> cancelled{false};
    std::atomic<State> state{State::created};
    // Separate from state, which stays created until the new thread reaches entry(); a second
    // start() in that gap must still be refused.
    std::atomic<bool> started{false};

    mutable std::mutex mutex;  // guards what follows
    std::string name;
    std::shared_ptr<NSMutableDictionary> dictionary;
    std::shared_ptr<NSRunLoop> runLoop;
};

// The NSThread object of the calling thread. Threads not started by NSThread
// are adopted on first use; when such a thread ends, its run loop is closed.
struct NSThreadRegistry {
    struct Slot {
        std::shared_ptr<NSThread> thread;
        // True only for threads adopted by currentThread(). The initial thread and started threads
        // leave it false, so the destructor does nothing for them; entry() does the closing for
        // started ones.
        bool adopted = false;
        ~Slot() {
            if (!adopted || !thread) return;
            // Stored before the run loop is read, for the same reason as in entry().
            thread->core_->state.store(NSThread::Core::State::finished);
            std::shared_ptr<NSRunLoop> runLoop;
            {
                std::lock_guard<std::mutex> guard(thread->core_->mutex);
                runLoop = thread->core_->runLoop;
            }
            if (runLoop) runLoop->close();
        }
    };

    static Slot& slot() {
        static thread_local Slot current;
        return current;
    }

    static std::shared_ptr<NSThread> makeAdopted(int number) {
        auto thread = std::shared_ptr<NSThread>(new NSThread(NSThread::Adopted{}, number));
        thread->core_->state.store(NSThread::Core::State::executing);
        return thread;
    }
};

NSThread::NSThread() : number_(nextThreadNumber.fetch_add(1)), startable_(true), core_(std::make_unique<Core>()) {}

NSThread::NSThread(std::function<void()> block)
    : number_(nextThreadNumber.fetch_add(1)),
      startable_(true),
      block_(std::move(block)),
      core_(std::make_unique<Core>()) {}

NSThread::NSThread(Adopted, int number) : number_(number), startable_(false), core_(std::make_unique<Core>()) {}

NSThread::~NSThread() = default;

// Made on first use from whichever thread asks, so the object does not depend on the initial
// thread having called currentThread().
std::shared_ptr<NSThread> NSThread::mainThread() {
    // Lives as long as the process.
    static const auto* main = new std::shared_ptr<NSThread>(NSThreadRegistry::makeAdopted(1));
    return *main;
}

std::shared_ptr<NSThread> NSThread::currentThread() {
    auto& slot = NSThreadRegistry::slot();
    if (!slot.thread) {
        if (onInitialThread()) {
            slot.thread = mainThread();
        } else {
            slot.thread = NSThreadRegistry::makeAdopted(nextThreadNumber.fetch_add(1));
            slot.adopted = true;
        }
    }
    return slot.thread;
}

bool NSThread::isMainThread() { return onInitialThread(); }

bool NSThread::isMultiThreaded() { return multiThreaded.load(); }

void NSThread::detachNewThread(std::function<void()> block) {
    if (!block) NSException::raise(NSInvalidArgumentException, "+[NSThread detachNewThreadWithBlock:]: nil block");
    std::make_shared<NSThread>(std::move(block))->start();
}

void NSThread::sleepForTimeInterval(NSTimeInterval seconds) {
    // Written as a negation so that NaN returns at once too, along with zero and negative
    // intervals.
    if (!(seconds > 0)) return;
    auto waitable = std::make_shared<NSClockWaitable>();
    std::unique_lock<std::mutex> lock(waitable->mutex);
    // The condition never holds, which leaves the deadline to end the wait.
    NSClockWaitUntil(waitable, lock, NSRunLoopClock::now() + seconds, [] { return false; });
}

void NSThread::sleepUntilDate(const std::shared_ptr<NSDate>& date) {
    if (!date) return;
    auto waitable = std::make_shared<NSClockWaitable>();
    std::unique_lock<std::mutex> lock(waitable->mutex);
    NSClockWaitUntil(waitable, lock, NSRunLoopClock::timeForDate(date.get()), [] { return false; });
}

// Only sets a flag; the running block has to check isCancelled() and return by itself.
void NSThread::cancel() { core_->cancelled.store(true); }
bool NSThread::isCancelled() const { return core_->cancelled.load(); }
bool NSThread::isExecuting() const { return core_->state.load() == Core::State::executing; }
bool NSThread::isFinished() const { return core_->state.load() == Core::State::finished; }

std::string NSThread::name() const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    return core_->name;
}

void NSThread::setName(std::string name) {
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        core_->name = std::move(name);
    }
    // The system name can be set here only for the calling thread, so a name given before start()
    // is applied by entry(), and one given from another thread later changes just the stored name.
    // The slot is read directly because currentThread() would adopt the caller. The lock is
    // released by now, as applySystemName() takes it again through name().
    if (NSThreadRegistry::slot().thread.get() == this) applySystemName();
}

void NSThread::applySystemName() const {
    std::string name = this->name();
    if (name.empty()) return;
    // Linux allows 16 bytes including the terminator, and longer names are refused, hence the cut
    // to 15: "RenderingThread-12" shows as "RenderingThread".
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void NSThread::start() {
    if (!startable_) {
        NSException::raise(NSInvalidArgumentException, "-[NSThread start]: this thread was not made to be started");
    }
    // The exchange lets exactly one caller through, even when several threads call start() at
    // once.
    if (core_->started.exchange(true)) {
        NSException::raise(NSInvalidArgumentException, "-[NSThread start]: attempt to start the thread again");
    }
    multiThreaded.store(true);
    auto thread = std::static_pointer_cast<NSThread>(self());
    // The lambda's copy of the pointer keeps the object alive while the detached thread runs, even
    // if the caller drops its own, as detachNewThread() does.
    std::thread([thread] { entry(thread); }).detach();
}

void NSThread::entry(const std::shared_ptr<NSThread>& thread) {
    // Must come before main(), or currentThread() inside the block would adopt a second NSThread
    // for this same thread.
    NSThreadRegistry::slot().thread = thread;
    thread->applySystemName();
    thread->core_->state.store(Core::State::executing);
    try {
        thread->main();
    } catch (...) {
        // Called inside the catch block because it rethrows the current exception to find out its
        // type.
        NSTerminateForUncaughtException();
    }
    // Stored before the lock is taken. A run loop made before that lock is found and closed here;
    // one made after it is closed by runLoop(), which then sees the finished state.
    thread->core_->state.store(Core::State::finished);
    std::shared_ptr<NSRunLoop> runLoop;
    {
        std::lock_guard<std::mutex> guard(thread->core_->mutex);
        runLoop = thread->core_->runLoop;
    }
    if (runLoop) runLoop->close();
    // Releases what the block captured now, on this thread, although others may still hold the
    // NSThread object.
    thread->block_ = nullptr;
}

void NSThread::main() {
    if (block_) block_();
}

std::shared_ptr<NSMutableDictionary> NSThread::threadDictionary() {
    std::lock_guard<std::mutex> guard(core_->mutex);
    // Made on first request under the lock, so concurrent callers get the same dictionary.
    if (!core_->dictionary) core_->dictionary = NSMutableDictionary::dictionary();
    return core_->dictionary;
}

std::shared_ptr<NSRunLoop> NSThread::runLoop() {
    std::shared_ptr<NSRunLoop> runLoop;
    bool created = false;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        if (!core_->runLoop) {
            // Runs with the mutex held, and that mutex is not recursive: making the run loop must
            // not call back into this thread's name(), threadDictionary() or runLoop().
            core_->runLoop = NSRunLoop::make(std::static_pointer_cast<NSThread>(self()), isMain());
            created = true;
        }
        runLoop = core_->runLoop;
    }
    // A run loop asked for after its thread ended takes nothing in.
    if (created && isFinished()) runLoop->close();
    return runLoop;
}

std::shared_ptr<NSString> NSThread::description() const {
    std::string name = this->name();
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return NSString::stringWithText("<NSThread: " + std::string(address) + ">{number = " + std::to_string(number_) +
                                    ", name = " + (name.empty() ? std::string("(null)") : name) + "}");
}

// MARK: - Performing on threads

void performOnThread(const std::shared_ptr<NSThread>& thread, std::function<void()> block, bool waitUntilDone) {
    performOnThread(thread, std::move(block), waitUntilDone, {NSRunLoopCommonModes});
}

void performOnThread(const std::shared_ptr<NSThread>& thread, std::function<void()> block, bool waitUntilDone,
                     const std::vector<std::string>& modes) {
    if (!thread) NSException::raise(NSInvalidArgumentException, "performOnThread: nil thread");
    if (!block) NSException::raise(NSInvalidArgumentException, "performOnThread: nil block");
    // Waiting on the calling thread would block the very thread that has to run the block, so it
    // runs directly, whatever the modes.
    if (waitUntilDone && thread == NSThread::currentThread()) {
        block();
        return;
    }
    // A block for a finished thread is dropped, and a caller that asked to wait returns at once. A
    // thread not yet started is accepted, and the block goes into its run loop's queue.
    if (thread->isFinished()) return;
    auto runLoop = thread->runLoop();
    if (!waitUntilDone) {
        runLoop->enqueue(modes, std::move(block));
        return;
    }
    // The waiter goes on when the queued block is gone: after it has run, or
    // when it is dropped because the thread ended.
    NSClockEnqueueAndWait([&](std::function<void()> wrapped) { runLoop->enqueue(modes, std::move(wrapped)); },
                          std::move(block));
}

void performOnMainThread(std::function<void()> block, bool waitUntilDone) {
    performOnThread(NSThread::mainThread(), std::move(block), waitUntilDone, {NSRunLoopCommonModes});
}

void performOnMainThread(std::function<void()> block, bool waitUntilDone, const std::vector<std::string>& modes) {
    performOnThread(NSThread::mainThread(), std::move(block), waitUntilDone, modes);
}

// MARK: - Uncaught exceptions

void NSTerminateForUncaughtException() {
    // Needs an exception in flight, since a bare throw without one calls std::terminate. The
    // uncaught-exception handler gets only NSExceptionError exceptions and runs before the log
    // line; when it returns, the process still aborts.
    try {
        throw;
    } catch (const NSExceptionError& error) {
        if (auto handler = NSGetUncaughtExceptionHandler()) handler(error.exception().get());
        NSLog("*** Terminating app due to uncaught exception '" + error.name() + "', reason: '" + error.reason() + "'");
    } catch (const std::exception& error) {
        NSLog(std::string("*** Terminating app due to uncaught exception: ") + error.what());
    } catch (...) {
        NSLog("*** Terminating app due to an uncaught exception of unknown type");
    }
    std::abort();
}
