// Threads. Every thread that touches this API gets an NSThread object (threads
// started here, dispatch workers and plain std::threads alike), with its own run
// loop and thread dictionary, both created on first use.
//
// The main thread is the process's initial thread (on Linux the thread whose
// id equals the process id): the one that runs main() and the tests. It does not
// depend on which thread touches Foundation first. Its description says
// "number = 1"; other threads are numbered 2, 3, ... in the order their NSThread
// objects are made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"

class NSMutableDictionary;
class NSRunLoop;

class NSThread : public NSObject {
public:
    // A thread that runs main() when started; subclasses override main().
    NSThread();
    // A thread that runs the block when started (initWithBlock:).
    explicit NSThread(std::function<void()> block);
    ~NSThread() override;

    // Makes a thread with the block and starts it.
    static void detachNewThread(std::function<void()> block);
    static std::shared_ptr<NSThread> currentThread();
    static std::shared_ptr<NSThread> mainThread();
    static bool isMainThread();
    // True once a thread has been started with start() or detachNewThread.
    static bool isMultiThreaded();
    // Blocks the calling thread for the interval, or until the date, on the run-loop clock.
    static void sleepForTimeInterval(NSTimeInterval seconds);
    static void sleepUntilDate(const std::shared_ptr<NSDate>& date);

    // Whether this is the main thread (the member form of isMainThread).
    bool isMain() const { return number_ == 1; }

    std::string name() const;
    // Also names the system thread (first 15 bytes) once it runs.
    void setName(std::string name);

    // Starts the thread; starting it twice, or starting a thread that was not made
    // with a constructor above (the main thread, an adopted one), raises
    // NSInvalidArgumentException. The thread keeps this object alive while it runs.
    void start();
    // The thread's body: runs the block. Exceptions that escape it end the process
    // after the uncaught-exception handler has seen them, as on the platform.
    virtual void main();

    // Cancelling only sets the flag; the thread's code checks isCancelled.
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    // A dictionary that belongs to the thread (for the thread's own code).
    std::shared_ptr<NSMutableDictionary> threadDictionary();

    std::string className() const override { return "NSThread"; }
    // "<NSThread: 0x...>{number = N, name = NAME}", NAME "(null)" while unnamed.
    std::shared_ptr<NSString> description() const override;

private:
    friend class NSRunLoop;
    friend struct NSThreadRegistry;
    friend void performOnThread(const std::shared_ptr<NSThread>&, std::function<void()>, bool,
                                const std::vector<std::string>&);
    struct Adopted {};
    // The state flags, the lock and what it guards: name, thread dictionary, run loop (NSThread.cpp).
    struct Core;

    NSThread(Adopted, int number);
    // The thread's run loop, made on first use (from any thread).
    std::shared_ptr<NSRunLoop> runLoop();
    static void entry(const std::shared_ptr<NSThread>& thread);
    void applySystemName() const;

    const int number_;
    const bool startable_;
    std::function<void()> block_;
    const std::unique_ptr<Core> core_;
};

// Performing on a given thread (the NSThreadPerformAdditions category). The
// block is queued on the thread's run loop in the common modes (or the given
// modes) and runs when that run loop runs in one of them. With waitUntilDone the
// caller blocks until the block has run; when the caller is the target thread
// itself, the block runs at once. Waiting on a thread that has finished does
// not block: the block is dropped.
void performOnThread(const std::shared_ptr<NSThread>& thread, std::function<void()> block, bool waitUntilDone);
void performOnThread(const std::shared_ptr<NSThread>& thread, std::function<void()> block, bool waitUntilDone,
                     const std::vector<std::string>& modes);
void performOnMainThread(std::function<void()> block, bool waitUntilDone);
void performOnMainThread(std::function<void()> block, bool waitUntilDone, const std::vector<std::string>& modes);
