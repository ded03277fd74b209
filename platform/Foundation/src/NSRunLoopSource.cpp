#include "Foundation/NSRunLoopSource.h"

#include <algorithm>
#include <utility>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"

NSRunLoopSource::NSRunLoopSource(std::function<void()> perform) {
    if (!perform) NSException::raise(NSInvalidArgumentException, "NSRunLoopSource: nil perform block");
    perform_ = std::make_shared<const std::function<void()>>(std::move(perform));
}

void NSRunLoopSource::signal() {
    if (!isValid()) return;
    signalled_.store(true);
    std::vector<std::weak_ptr<NSRunLoop>> runLoops;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        runLoops = runLoops_;
    }
    for (auto& weak : runLoops) {
        if (auto runLoop = weak.lock()) runLoop->wakeUp();
    }
}

void NSRunLoopSource::invalidate() {
    std::shared_ptr<const std::function<void()>> perform;  // released outside the lock
    std::vector<std::weak_ptr<NSRunLoop>> runLoops;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (!valid_.exchange(false)) return;
        perform = std::move(perform_);
        runLoops.swap(runLoops_);
    }
    signalled_.store(false);
    for (auto& weak : runLoops) {
        if (auto runLoop = weak.lock()) runLoop->removeSourceEntirely(this);
    }
}

void NSRunLoopSource::attach(const std::shared_ptr<NSRunLoop>& runLoop) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!valid_.load()) return;
    runLoops_.erase(std::remove_if(runLoops_.begin(), runLoops_.end(), [](const auto& weak) { return weak.expired(); }),
                    runLoops_.end());
    for (const auto& weak : runLoops_) {
        if (weak.lock() == runLoop) return;
    }
    runLoops_.push_back(runLoop);
}

void NSRunLoopSource::detach(const NSRunLoop* runLoop) {
    std::lock_guard<std::mutex> guard(mutex_);
    runLoops_.erase(std::remove_if(runLoops_.begin(), runLoops_.end(),
                                   [runLoop](const auto& weak) {
                                       auto strong = weak.lock();
                                       return !strong || strong.get() == runLoop;
                                   }),
                    runLoops_.end());
}

void NSRunLoopSource::perform() {
    std::shared_ptr<const std::function<void()>> perform;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        perform = perform_;
    }
    if (perform) (*perform)();
}
