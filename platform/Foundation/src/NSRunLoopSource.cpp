/*
 * Implements a run-loop source: signal() raises a flag and wakes the attached loops, takeSignal()
 * consumes the flag, and perform() runs the block. The two flags are atomics, while the block and
 * the list of loops are guarded by a mutex that is released before calling into a loop or the
 * block. Invalidation is final, since nothing here sets valid back to true.
 */
#include "Foundation/NSRunLoopSource.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"

struct NSRunLoopSource::Core {
    std::atomic<bool> signalled{false};
    std::atomic<bool> valid{true};
    std::mutex mutex;  // guards perform and runLoops
    std::shared_ptr<const std::function<void()>> perform;
    // Weak, so a source does not keep its run loops alive; attach() and detach() prune expired
    // entries.
    std::vector<std::weak_ptr<NSRunLoop>> runLoops;
};

NSRunLoopSource::NSRunLoopSource(std::function<void()> perform) : core_(std::make_unique<Core>()) {
    if (!perform) NSException::raise(NSInvalidArgumentException, "NSRunLoopSource: nil perform block");
    core_->perform = std::make_shared<const std::function<void()>>(std::move(perform));
}

NSRunLoopSource::~NSRunLoopSource() = default;

bool NSRunLoopSource::isSignalled() const { return core_->signalled.load(); }

bool NSRunLoopSource::isValid() const { return core_->valid.load(); }

// Reads and clears in one step, so several signals before a take count as one and a single taker
// gets it.
bool NSRunLoopSource::takeSignal() { return core_->signalled.exchange(false); }

void NSRunLoopSource::signal() {
    if (!isValid()) return;
    // Set before the wake-ups, so that a loop that wakes can find the flag.
    core_->signalled.store(true);
    std::vector<std::weak_ptr<NSRunLoop>> runLoops;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        runLoops = core_->runLoops;
    }
    for (auto& weak : runLoops) {
        if (auto runLoop = weak.lock()) runLoop->wakeUp();
    }
}

void NSRunLoopSource::invalidate() {
    std::shared_ptr<const std::function<void()>> perform;  // released outside the lock
    std::vector<std::weak_ptr<NSRunLoop>> runLoops;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        // Swapped under the mutex that attach() holds for its own check, so no loop joins after
        // the list is taken; a second call ends here.
        if (!core_->valid.exchange(false)) return;
        perform = std::move(core_->perform);
        runLoops.swap(core_->runLoops);
    }
    core_->signalled.store(false);
    for (auto& weak : runLoops) {
        if (auto runLoop = weak.lock()) runLoop->removeSourceEntirely(this);
    }
}

void NSRunLoopSource::attach(const std::shared_ptr<NSRunLoop>& runLoop) {
    std::lock_guard<std::mutex> guard(core_->mutex);
    if (!core_->valid.load()) return;
    core_->runLoops.erase(
        std::remove_if(core_->runLoops.begin(), core_->runLoops.end(), [](const auto& weak) { return weak.expired(); }),
        core_->runLoops.end());
    for (const auto& weak : core_->runLoops) {
        if (weak.lock() == runLoop) return;
    }
    core_->runLoops.push_back(runLoop);
}

void NSRunLoopSource::detach(const NSRunLoop* runLoop) {
    std::lock_guard<std::mutex> guard(core_->mutex);
    core_->runLoops.erase(std::remove_if(core_->runLoops.begin(), core_->runLoops.end(),
                                         [runLoop](const auto& weak) {
                                             auto strong = weak.lock();
                                             return !strong || strong.get() == runLoop;
                                         }),
                          core_->runLoops.end());
}

void NSRunLoopSource::perform() {
    std::shared_ptr<const std::function<void()>> perform;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        // This copy keeps the block alive if it invalidates its own source while running; after
        // invalidation it is null and nothing runs.
        perform = core_->perform;
    }
    if (perform) (*perform)();
}
