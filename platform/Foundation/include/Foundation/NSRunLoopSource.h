// A signalable run-loop source (a "version 0" source): added to run loops in
// modes, it does nothing until signalled; then the next run loop that runs in
// one of its modes performs it once. Signalling wakes the run loops it is in,
// so a signal from another thread is never lost. A source in a mode also keeps
// NSRunLoop::run going: a thread that lives on its run loop adds one.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Foundation/NSObject.h"

class NSRunLoop;

class NSRunLoopSource : public NSObject {
public:
    // `perform` runs on the thread of the run loop that handles the signal.
    explicit NSRunLoopSource(std::function<void()> perform);

    // Marks the source as signalled and wakes its run loops. Callable from any thread.
    void signal();
    bool isSignalled() const { return signalled_.load(); }
    // Removes the source from every run loop for good; a later signal does nothing.
    void invalidate();
    bool isValid() const { return valid_.load(); }

    std::string className() const override { return "NSRunLoopSource"; }

private:
    friend class NSRunLoop;

    void attach(const std::shared_ptr<NSRunLoop>& runLoop);
    void detach(const NSRunLoop* runLoop);
    // Clears the signal; true when it was set (the caller performs the source).
    bool takeSignal() { return signalled_.exchange(false); }
    void perform();

    std::shared_ptr<const std::function<void()>> perform_;
    std::atomic<bool> signalled_{false};
    std::atomic<bool> valid_{true};
    mutable std::mutex mutex_;  // guards perform_ and runLoops_
    std::vector<std::weak_ptr<NSRunLoop>> runLoops_;
};
