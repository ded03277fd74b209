// A signalable run-loop source (a "version 0" source): added to run loops in
// modes, it does nothing until signalled; then the next run loop that runs in
// one of its modes performs it once. Signalling wakes the run loops it is in,
// so a signal from another thread is never lost. A source in a mode also keeps
// NSRunLoop::run going: a thread that lives on its run loop adds one.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSObject.h"

class NSRunLoop;

class NSRunLoopSource : public NSObject {
public:
    // `perform` runs on the thread of the run loop that handles the signal.
    explicit NSRunLoopSource(std::function<void()> perform);
    ~NSRunLoopSource() override;

    // Marks the source as signalled and wakes its run loops. Callable from any thread.
    void signal();
    bool isSignalled() const;
    // Removes the source from every run loop for good; a later signal does nothing.
    void invalidate();
    bool isValid() const;

    std::string className() const override { return "NSRunLoopSource"; }

private:
    friend class NSRunLoop;
    // The flags, the block, the run loops it is in and their lock (NSRunLoopSource.cpp).
    struct Core;

    void attach(const std::shared_ptr<NSRunLoop>& runLoop);
    void detach(const NSRunLoop* runLoop);
    // Clears the signal; true when it was set (the caller performs the source).
    bool takeSignal();
    void perform();

    const std::unique_ptr<Core> core_;
};
