/*
 * Runs one thread's loop in named modes: a pass executes queued blocks, main-queue blocks,
 * signalled sources, pump events and due timers in that order, then decides whether to return or
 * sleep. Lists and flags sit in a shared Core behind one mutex, which is released before blocks,
 * sources, timers or the pump are called, so that they may post, cancel or run the loop again.
 * Posting changes a list and sets wakePending under the mutex, then wakes the loop once the mutex
 * is free. Running is tied to the owner thread, while posting and waking have no such check. A
 * delayed perform is a one-shot timer paired with a record, and whoever takes the record out
 * first, the timer or a cancel, decides its fate.
 */
#include "Foundation/NSRunLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <utility>

#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSRunLoopEventPump.h"
#include "Foundation/NSRunLoopSource.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "NSConcurrencyInternal.h"

namespace {

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// State held by shared_ptr apart from NSRunLoop, so a run in progress can keep it alive by itself.
// The mutex and condition used throughout come from NSClockWaitable. The const helpers below do
// not lock: their callers hold the mutex.
struct NSRunLoop::Core : NSClockWaitable {
    struct Block {
        std::vector<std::string> modes;
        std::function<void()> run;
        // Taken from nextBlockSequence under the mutex, so the deque stays sorted by it and a pass
        // can tell older blocks from those posted while it runs.
        std::uint64_t sequence;
    };
    // A timer has a single entry however many modes it is added in; further modes extend the list.
    struct TimerEntry {
        std::shared_ptr<NSTimer> timer;
        std::vector<std::string> modes;
    };
    struct SourceEntry {
        std::shared_ptr<NSRunLoopSource> source;
        std::vector<std::string> modes;
    };
    // A pending delayed perform. The timer's callback knows just the identifier, so erasing this
    // record is enough to turn a late firing into a no-op; the timer is kept here so that a cancel
    // can invalidate it.
    struct Delayed {
        std::uint64_t identifier;
        id target;
        std::string name;
        id argument;
        std::function<void(const id&, const id&)> perform;
        std::shared_ptr<NSTimer> timer;
    };

    // Weak, so the loop does not keep its thread alive; once the thread object is gone,
    // checkOwnerThread treats every caller as foreign.
    std::weak_ptr<NSThread> owner;
    bool isMain = false;

    // Everything below is guarded by `mutex`.
    std::vector<std::string> commonModes{NSDefaultRunLoopMode, UITrackingRunLoopMode};
    // Grows as modes are first used and does not shrink. NSRunLoopCommonModes stays out because it
    // stands for a set of modes, not for a mode of its own.
    std::vector<std::string> knownModes{NSDefaultRunLoopMode, UITrackingRunLoopMode};
    std::deque<Block> blocks;
    std::uint64_t nextBlockSequence = 0;
    std::deque<std::function<void()>> mainQueue;
    std::uint64_t mainQueuePushed = 0;  // counts, so that a pass runs only what came before it
    std::uint64_t mainQueuePopped = 0;
    std::vector<TimerEntry> timers;
    std::vector<SourceEntry> sources;
    std::vector<Delayed> delayed;
    // One entry per active run, innermost last: a run started from a callback pushes on top of the
    // run that called it.
    std::vector<std::string> modeStack;
    // Stays set until a run consumes it by returning Stopped, so one stop() ends one run.
    bool stopped = false;
    // Closes the gap between posting and sleeping: work posted during a pass sets it, and the loop
    // then skips the wait and makes another pass.
    bool wakePending = false;
    // Set once by close() and not reset; from then on blocks, timers and sources are turned away
    // and no mode has items.
    bool closed = false;
    // The main run loop's event pump, and whether the loop waits in it now.
    std::shared_ptr<NSRunLoopEventPump> pump;
    bool waitingInPump = false;
    // Keeps clockChanged() coming while a pump is installed, so that a manual
    // clock's advance reaches a loop that waits in the pump.
    std::unique_ptr<NSClockWatch> pumpWatch;

    // Under the mutex: notes a wake-up. Answers the pump to wake (outside the
    // mutex, with wake()) when the loop waits in it; otherwise the loop sees
    // wakePending before it decides to wait, so the pump's wake-up is not needed.
    std::shared_ptr<NSRunLoopEventPump> noteWakeUp() {
        wakePending = true;
        return waitingInPump ? pump : nullptr;
    }
    // Outside the mutex, after noteWakeUp.
    void wake(const std::shared_ptr<NSRunLoopEventPump>& waitingPump) {
        condition.notify_all();
        if (waitingPump) waitingPump->wakeUp();
    }

    // Leaves wakePending alone, as a clock move posts no work. Taking the mutex matters: the loop
    // reads the clock and sets waitingInPump in one locked stretch, so a call arriving in between
    // blocks here until the flag is visible.
    void clockChanged() override {
        std::shared_ptr<NSRunLoopEventPump> waitingPump;
        {
            std::lock_guard<std::mutex> guard(mutex);
            if (waitingInPump) waitingPump = pump;
        }
        wake(waitingPump);
    }

    // The pump's events are dispatched, and the loop waits in the pump, in the common modes.
    bool pumpsIn(const std::string& mode) const { return pump && isCommon(mode); }

    bool isCommon(const std::string& mode) const { return contains(commonModes, mode); }

    // Common modes are expanded at lookup, not when an item is added. An item listed under
    // NSRunLoopCommonModes matches NSDefaultRunLoopMode at once, and matches a custom mode as soon
    // as addCommonMode has named it, even if the item was queued earlier.
    bool matches(const std::vector<std::string>& modes, const std::string& mode) const {
        for (const auto& m : modes) {
            if (m == mode || (m == NSRunLoopCommonModes && isCommon(mode))) return true;
        }
        return false;
    }

    void noteMode(const std::string& mode) {
        if (mode != NSRunLoopCommonModes && !contains(knownModes, mode)) knownModes.push_back(mode);
    }

    bool drainsMainQueue(const std::string& mode) const { return isMain && isCommon(mode); }

    // Whether the mode has anything that can make the loop do work.
    bool hasItems(const std::string& mode) const {
        if (closed) return false;
        // The main run loop counts as busy in a common mode even with an empty queue, since a
        // block may be posted at any moment; a run there does not finish for lack of items until
        // the loop is closed.
        if (drainsMainQueue(mode)) return true;
        for (const auto& block : blocks) {
            if (matches(block.modes, mode)) return true;
        }
        for (const auto& entry : sources) {
            if (entry.source->isValid() && matches(entry.modes, mode)) return true;
        }
        for (const auto& entry : timers) {
            if (entry.timer->isValid() && matches(entry.modes, mode)) return true;
        }
        return false;
    }

    // Fire time of the earliest valid timer of the mode, or NSClockForever if there is none. A
    // timer that is firing is skipped: in a nested run its old fire time would look overdue, yet
    // the pass refuses to fire it again, so the loop would spin instead of sleeping.
    NSTimeInterval nextTimer(const std::string& mode) const {
        NSTimeInterval next = NSClockForever;
        for (const auto& entry : timers) {
            const auto& timer = entry.timer;
            if (timer->isValid() && !timer->isFiring() && matches(entry.modes, mode)) {
                next = std::min(next, timer->fireTime());
            }
        }
        return next;
    }

    // Whether a pass in the mode would do something right now.
    bool hasWorkDue(const std::string& mode, NSTimeInterval now) const {
        if (closed) return false;
        if (drainsMainQueue(mode) && !mainQueue.empty()) return true;
        for (const auto& block : blocks) {
            if (matches(block.modes, mode)) return true;
        }
        for (const auto& entry : sources) {
            if (entry.source->isValid() && entry.source->isSignalled() && matches(entry.modes, mode)) return true;
        }
        return nextTimer(mode) <= now;
    }
};

NSRunLoop::NSRunLoop(const std::shared_ptr<NSThread>& owner, bool isMain, Private) : core_(std::make_shared<Core>()) {
    core_->owner = owner;
    core_->isMain = isMain;
}

NSRunLoop::~NSRunLoop() = default;

std::shared_ptr<NSRunLoop> NSRunLoop::make(const std::shared_ptr<NSThread>& owner, bool isMain) {
    return std::make_shared<NSRunLoop>(owner, isMain, Private{});
}

std::shared_ptr<NSRunLoop> NSRunLoop::currentRunLoop() { return NSThread::currentThread()->runLoop(); }

std::shared_ptr<NSRunLoop> NSRunLoop::mainRunLoop() {
    // The main thread never finishes, so its run loop can be kept for good.
    static const auto* runLoop = new std::shared_ptr<NSRunLoop>(NSThread::mainThread()->runLoop());
    return *runLoop;
}

// An expired owner fails the check just like a different thread. The method name serves the
// message alone.
void NSRunLoop::checkOwnerThread(const char* method) const {
    auto owner = core_->owner.lock();
    if (!owner || owner != NSThread::currentThread()) {
        NSException::raise(NSInternalInconsistencyException,
                           std::string("-[NSRunLoop ") + method + "]: the run loop belongs to another thread");
    }
}

// Gives the innermost mode during nested runs, and an empty string when the loop is not running.
std::string NSRunLoop::currentMode() const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    return core_->modeStack.empty() ? std::string() : core_->modeStack.back();
}

std::vector<std::string> NSRunLoop::allModes() const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    return core_->knownModes;
}

void NSRunLoop::addCommonMode(const std::string& mode) {
    if (mode == NSRunLoopCommonModes) return;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        if (!core_->isCommon(mode)) core_->commonModes.push_back(mode);
        core_->noteMode(mode);
    }
    // A sleeping loop worked out its wake-up time from the old set of common modes; timers and
    // sources that match from now on need a fresh look.
    wakeUp();
}

// The pump is picked under the mutex but woken after it is released; the shared_ptr keeps it alive
// even if setEventPump replaces it in between.
void NSRunLoop::wakeUp() {
    std::shared_ptr<NSRunLoopEventPump> waitingPump;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        waitingPump = core_->noteWakeUp();
    }
    core_->wake(waitingPump);
}

// Ends the innermost active run, which clears the flag as it returns. With no run active the flag
// stays and the next run that gets as far as checking it returns Stopped.
void NSRunLoop::stop() {
    std::shared_ptr<NSRunLoopEventPump> waitingPump;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        core_->stopped = true;
        waitingPump = core_->noteWakeUp();
    }
    core_->wake(waitingPump);
}

// A null pump removes the present one. The pump and its clock watch are swapped under one lock, so
// neither is seen without the other.
void NSRunLoop::setEventPump(std::shared_ptr<NSRunLoopEventPump> pump) {
    if (!core_->isMain) {
        NSException::raise(NSInternalInconsistencyException,
                           "-[NSRunLoop setEventPump:]: only the main run loop takes an event pump");
    }
    checkOwnerThread("setEventPump");
    auto watch = pump ? std::make_unique<NSClockWatch>(core_) : nullptr;
    // The previous pump and watch are released outside the lock.
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        std::swap(core_->pump, pump);
        std::swap(core_->pumpWatch, watch);
    }
}

std::shared_ptr<NSRunLoopEventPump> NSRunLoop::eventPump() const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    return core_->pump;
}

// MARK: - Running

void NSRunLoop::run() {
    // HandledSource and Stopped both lead to another round, so stop() does not end this method; it
    // returns when the default mode has nothing left.
    while (runInMode(NSDefaultRunLoopMode, NSClockForever, true) != NSRunLoopRunResult::Finished) {}
}

void NSRunLoop::runUntilDate(const std::shared_ptr<NSDate>& limitDate) {
    // The deadline is fixed once, so rounds cut short by a handled source do not extend it: with a
    // limit at 10 and a source handled at 4, the next round still ends at 10. A null date means
    // now, which gives a pass without sleeping.
    const NSTimeInterval deadline = limitDate ? NSRunLoopClock::timeForDate(limitDate.get()) : NSRunLoopClock::now();
    for (;;) {
        if (runUntilTime(NSDefaultRunLoopMode, deadline, true) == NSRunLoopRunResult::Finished) return;
        if (NSRunLoopClock::now() >= deadline) return;
    }
}

// False means the mode had nothing to wait for, at the start or after a pass. A time-out, a stop
// and a handled source all give true.
bool NSRunLoop::runMode(const std::string& mode, const std::shared_ptr<NSDate>& limitDate) {
    const NSTimeInterval deadline = limitDate ? NSRunLoopClock::timeForDate(limitDate.get()) : NSRunLoopClock::now();
    return runUntilTime(mode, deadline, true) != NSRunLoopRunResult::Finished;
}

// Zero or negative seconds put the deadline at the start time, so the loop makes one pass and does
// not sleep. Started at 100 with 0.25 seconds, it may sleep until 100.25.
NSRunLoopRunResult NSRunLoop::runInMode(const std::string& mode, NSTimeInterval seconds,
                                        bool returnAfterSourceHandled) {
    const NSTimeInterval start = NSRunLoopClock::now();
    const NSTimeInterval deadline = (seconds > 0) ? start + seconds : start;  // not-a-number counts as 0
    return runUntilTime(mode, deadline, returnAfterSourceHandled);
}

namespace {

// Main thread only: the date less the run-loop clock at the main run loop's last pass.
void noticeClockJump() {
    // Not-a-number marks that no pass has been measured yet, so the first call just records the
    // offset. The offset stays steady while both clocks advance together; if it goes from 1000 to
    // 1060, the date moved by 60 against the run-loop clock.
    static double lastOffset = std::nan("");
    const double offset = NSRunLoopClock::dateNow() - NSRunLoopClock::now();
    const bool jumped = !std::isnan(lastOffset) && std::fabs(offset - lastOffset) > kNSSystemClockJumpThreshold;
    // Stored before posting: an observer that runs the loop again comes back here, and with the
    // old offset it would see the same jump and post once more.
    lastOffset = offset;
    if (jumped)
        NSNotificationCenter::defaultCenter()->postNotificationName(NSSystemClockDidChangeNotification, nullptr);
}

}  // namespace

// The common path of every run. A mode without items returns Finished before any pass; otherwise
// passes repeat until one of the checks after the timers returns. Callbacks may add or remove
// anything, including in this mode, so each stage looks at the lists afresh.
NSRunLoopRunResult NSRunLoop::runUntilTime(const std::string& mode, NSTimeInterval deadline,
                                           bool returnAfterSourceHandled) {
    checkOwnerThread("runInMode");
    // A callback may release the last reference to the NSRunLoop; this copy keeps the state valid,
    // and the code from here on uses it rather than the object.
    const auto core = core_;
    {
        std::lock_guard<std::mutex> guard(core->mutex);
        core->noteMode(mode);
        if (!core->hasItems(mode)) return NSRunLoopRunResult::Finished;
        core->modeStack.push_back(mode);
    }
    // Pops the mode on every return and also when a callback throws. It locks the mutex itself,
    // which works for the returns at the end of the loop because their lock is declared later and
    // is therefore released first.
    struct ModeScope {
        Core& core;
        ~ModeScope() {
            std::lock_guard<std::mutex> guard(core.mutex);
            core.modeStack.pop_back();
        }
    } modeScope{*core};

    for (;;) {
        bool handled = false;
        if (core->isMain) noticeClockJump();

        // Performed blocks queued for this mode before the pass, in order. They
        // are taken one at a time, so that a run loop run from inside one of
        // them (a nested run) sees the rest.
        {
            std::uint64_t limit;
            {
                std::lock_guard<std::mutex> guard(core->mutex);
                // With the next sequence at 7, this pass runs matching blocks up to 6. A block
                // that posts itself again gets 7 or more and waits for the next pass, so sources
                // and timers get their turn.
                limit = core->nextBlockSequence;
            }
            for (;;) {
                std::function<void()> run;
                {
                    std::lock_guard<std::mutex> guard(core->mutex);
                    // The search starts from the front each time, since the block just run may
                    // have changed the deque. Blocks for other modes are passed over and keep
                    // their place.
                    auto found = std::find_if(core->blocks.begin(), core->blocks.end(), [&](const Core::Block& block) {
                        return block.sequence < limit && core->matches(block.modes, mode);
                    });
                    if (found == core->blocks.end()) break;
                    // Moved out and erased first, so the block runs, and its captures are
                    // destroyed, with the mutex free, and a nested run cannot run it twice.
                    run = std::move(found->run);
                    core->blocks.erase(found);
                }
                handled = true;
                run();
            }
        }

        // The main queue: the blocks queued before this pass, in order, one at a time.
        if (core->isMain) {
            std::uint64_t limit;
            {
                std::lock_guard<std::mutex> guard(core->mutex);
                // Outside the common modes the limit is 0 and the loop below stops at once. With 9
                // pushed and 6 popped, three blocks run; if a nested run takes them first, the
                // popped count reaches 9 and this loop stops too.
                limit = core->drainsMainQueue(mode) ? core->mainQueuePushed : 0;
            }
            for (;;) {
                std::function<void()> run;
                {
                    std::lock_guard<std::mutex> guard(core->mutex);
                    if (core->mainQueuePopped >= limit || core->mainQueue.empty()) break;
                    run = std::move(core->mainQueue.front());
                    core->mainQueue.pop_front();
                    ++core->mainQueuePopped;
                }
                handled = true;
                run();
            }
        }

        // Signalled sources.
        {
            std::vector<std::shared_ptr<NSRunLoopSource>> signalled;
            {
                std::lock_guard<std::mutex> guard(core->mutex);
                for (auto& entry : core->sources) {
                    // takeSignal comes last on purpose: it consumes the signal, which must stay
                    // pending for a source that does not belong to the running mode.
                    if (entry.source->isValid() && core->matches(entry.modes, mode) && entry.source->takeSignal()) {
                        signalled.push_back(entry.source);
                    }
                }
            }
            handled = handled || !signalled.empty();
            for (auto& source : signalled) source->perform();
        }

        // The event pump's pending events, as one more signalled source.
        {
            std::shared_ptr<NSRunLoopEventPump> pump;
            {
                std::lock_guard<std::mutex> guard(core->mutex);
                if (core->pumpsIn(mode)) pump = core->pump;
            }
            // Called without the mutex, on a reference of its own, so that event handlers can post
            // to the loop or replace the pump.
            if (pump && pump->dispatchPending()) handled = true;
        }

        // Due timers, earliest first.
        {
            std::vector<std::shared_ptr<NSTimer>> due;
            // One reading serves the whole stage: a timer that falls due while others are firing
            // waits for the next pass.
            const NSTimeInterval now = NSRunLoopClock::now();
            {
                std::lock_guard<std::mutex> guard(core->mutex);
                for (auto& entry : core->timers) {
                    const auto& timer = entry.timer;
                    if (timer->isValid() && !timer->isFiring() && timer->fireTime() <= now &&
                        core->matches(entry.modes, mode)) {
                        due.push_back(timer);
                    }
                }
            }
            // Equal fire times are settled by order_, because std::sort alone gives no fixed order
            // for ties.
            std::sort(due.begin(), due.end(), [](const auto& a, const auto& b) {
                double fa = a->fireTime(), fb = b->fireTime();
                return fa < fb || (fa == fb && a->order_ < b->order_);
            });
            // Timers do not set handled, so firing one does not end a run that returns after a
            // handled source.
            for (auto& timer : due) timer->fireFromRunLoop(now);
        }

        // Held from here through the decision to sleep, so that nothing can be posted between the
        // checks and the wait without being noticed.
        std::unique_lock<std::mutex> lock(core->mutex);
        const NSTimeInterval now = NSRunLoopClock::now();
        // Tested before stopped: a stop() made during a pass that also handled a source stays
        // noted for the next run.
        if (returnAfterSourceHandled && handled) return NSRunLoopRunResult::HandledSource;
        if (core->stopped) {
            core->stopped = false;
            return NSRunLoopRunResult::Stopped;
        }
        // Tested before the mode's items, so a run with no time left reports TimedOut even if its
        // pass used up the last item.
        if (now >= deadline) return NSRunLoopRunResult::TimedOut;
        if (!core->hasItems(mode)) return NSRunLoopRunResult::Finished;
        if (!core->wakePending) {
            // Sleeps no longer than the next timer allows: with a deadline of 20 and a timer at
            // 12.5, the wait ends at 12.5 and the next pass fires the timer.
            const NSTimeInterval until = std::min(deadline, core->nextTimer(mode));
            if (core->pumpsIn(mode)) {
                // From here until the wait ends, every wake-up also wakes the pump. Under
                // a manual clock the pump gets no deadline: it must not sleep for virtual
                // time, and every move of the clock wakes it (pumpWatch).
                const auto pump = core->pump;
                core->waitingInPump = true;
                // Takes the mutex back before clearing the flag, even if the pump throws, and
                // leaves it locked for the code after the wait, which changes wakePending.
                struct PumpWait {
                    std::unique_lock<std::mutex>& lock;
                    Core& core;
                    ~PumpWait() {
                        lock.lock();
                        core.waitingInPump = false;
                    }
                } pumpWait{lock, *core};
                lock.unlock();
                pump->waitUntil(NSRunLoopClock::isManual() ? NSClockForever : until);
            } else {
                NSClockWaitUntil(core, lock, until, [&core] { return core->wakePending || core->stopped; });
            }
        }
        // Whatever was posted before this point is seen by the next pass.
        core->wakePending = false;
    }
}

// Repeats passes that do not sleep until nothing is due, since work may post more work: if block A
// posts block B, the first pass runs A and the second runs B.
void NSRunLoop::runPendingWork(const std::string& mode) {
    checkOwnerThread("runPendingWork");
    for (;;) {
        runInMode(mode, 0, false);
        std::lock_guard<std::mutex> guard(core_->mutex);
        if (!core_->hasWorkDue(mode, NSRunLoopClock::now())) return;
    }
}

NSTimeInterval NSRunLoop::nextTimerTime(const std::string& mode) const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    return core_->nextTimer(mode);
}

// MARK: - Blocks, timers, sources

void NSRunLoop::performBlock(std::function<void()> block) { performBlock({NSRunLoopCommonModes}, std::move(block)); }

void NSRunLoop::performBlock(const std::vector<std::string>& modes, std::function<void()> block) {
    enqueue(modes, std::move(block));
}

// A null block raises, whereas an empty mode list or a closed loop drops the block without an
// error. Destroying a block can run the destructors of its captures, which may call back into the
// loop and need the mutex.
void NSRunLoop::enqueue(std::vector<std::string> modes, std::function<void()> block) {
    if (!block) NSException::raise(NSInvalidArgumentException, "-[NSRunLoop performBlock:]: nil block");
    std::function<void()> dropped;  // destroyed outside the lock
    std::shared_ptr<NSRunLoopEventPump> waitingPump;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        if (core_->closed || modes.empty()) {
            dropped = std::move(block);
        } else {
            for (const auto& mode : modes) core_->noteMode(mode);
            // The modes are moved from here, so noteMode has to go through them first.
            core_->blocks.push_back(Core::Block{std::move(modes), std::move(block), core_->nextBlockSequence++});
            waitingPump = core_->noteWakeUp();
        }
    }
    core_->wake(waitingPump);
}

void NSRunLoop::enqueueMainQueueBlock(std::function<void()> block) {
    std::shared_ptr<NSRunLoopEventPump> waitingPump;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        core_->mainQueue.push_back(std::move(block));
        // Raised under the same lock as the push, so that pushed less popped equals the queue's
        // length, which the pass relies on for its limit.
        ++core_->mainQueuePushed;
        waitingPump = core_->noteWakeUp();
    }
    core_->wake(waitingPump);
}

void NSRunLoopEnqueueMainQueueBlock(std::function<void()> block) {
    NSRunLoop::mainRunLoop()->enqueueMainQueueBlock(std::move(block));
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer, const std::string& mode) {
    if (!timer || !timer->isValid()) return;
    auto me = std::static_pointer_cast<NSRunLoop>(self());
    // Attached before it is listed, so an invalidate() from another thread can already find this
    // loop; the validity check under the mutex then covers one that came too early. A refused
    // attach leaves the loop unchanged.
    if (!timer->attach(me)) return;
    std::shared_ptr<NSRunLoopEventPump> waitingPump;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        if (core_->closed) return;
        auto found = std::find_if(core_->timers.begin(), core_->timers.end(),
                                  [&](const Core::TimerEntry& entry) { return entry.timer == timer; });
        if (found == core_->timers.end()) {
            // An invalidate() that ran before this point has found nothing to remove.
            if (!timer->isValid()) return;
            core_->timers.push_back(Core::TimerEntry{timer, {mode}});
        } else if (!contains(found->modes, mode)) {
            found->modes.push_back(mode);
        }
        core_->noteMode(mode);
        waitingPump = core_->noteWakeUp();
    }
    core_->wake(waitingPump);
}

// Drops the timer from all its modes at once. The vector is declared before the guard and so
// destroyed after it, once the mutex is free.
void NSRunLoop::removeTimer(const NSTimer* timer) {
    std::vector<Core::TimerEntry> removed;  // released outside the lock
    std::lock_guard<std::mutex> guard(core_->mutex);
    auto end = std::stable_partition(core_->timers.begin(), core_->timers.end(),
                                     [&](const Core::TimerEntry& entry) { return entry.timer.get() != timer; });
    std::move(end, core_->timers.end(), std::back_inserter(removed));
    core_->timers.erase(end, core_->timers.end());
}

void NSRunLoop::addSource(const std::shared_ptr<NSRunLoopSource>& source, const std::string& mode) {
    if (!source || !source->isValid()) return;
    auto me = std::static_pointer_cast<NSRunLoop>(self());
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        if (core_->closed) return;
        auto found = std::find_if(core_->sources.begin(), core_->sources.end(),
                                  [&](const Core::SourceEntry& entry) { return entry.source == source; });
        if (found == core_->sources.end()) {
            core_->sources.push_back(Core::SourceEntry{source, {mode}});
        } else if (!contains(found->modes, mode)) {
            found->modes.push_back(mode);
        }
        core_->noteMode(mode);
    }
    // Unlike a timer, a source is listed first and attached afterwards, so validity is checked
    // again once both steps are done.
    source->attach(me);
    // An invalidate() that ran meanwhile may have missed this run loop.
    if (!source->isValid()) removeSourceEntirely(source.get());
    wakeUp();
}

// Takes the source out of every mode and, unlike removeSource, does not call detach on it.
void NSRunLoop::removeSourceEntirely(const NSRunLoopSource* source) {
    std::vector<Core::SourceEntry> removed;  // released outside the lock
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        auto end = std::stable_partition(core_->sources.begin(), core_->sources.end(),
                                         [&](const Core::SourceEntry& entry) { return entry.source.get() != source; });
        std::move(end, core_->sources.end(), std::back_inserter(removed));
        core_->sources.erase(end, core_->sources.end());
    }
    wakeUp();  // the mode may have become empty
}

void NSRunLoop::removeSource(const std::shared_ptr<NSRunLoopSource>& source, const std::string& mode) {
    if (!source) return;
    std::shared_ptr<NSRunLoopSource> detached;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        auto found = std::find_if(core_->sources.begin(), core_->sources.end(),
                                  [&](const Core::SourceEntry& entry) { return entry.source == source; });
        if (found == core_->sources.end()) return;
        // Modes are compared by name here, without expanding the common ones: a source added under
        // NSRunLoopCommonModes stays if NSDefaultRunLoopMode is removed. A source in two modes
        // keeps its entry after the first removal and is detached after the second.
        found->modes.erase(std::remove(found->modes.begin(), found->modes.end(), mode), found->modes.end());
        if (found->modes.empty()) {
            detached = std::move(found->source);
            core_->sources.erase(found);
        }
    }
    if (detached) detached->detach(this);
    wakeUp();  // the mode may have become empty
}

bool NSRunLoop::containsSource(const std::shared_ptr<NSRunLoopSource>& source, const std::string& mode) const {
    std::lock_guard<std::mutex> guard(core_->mutex);
    for (const auto& entry : core_->sources) {
        // Expands common modes, so a source added under NSRunLoopCommonModes is also reported for
        // NSDefaultRunLoopMode.
        if (entry.source == source) return core_->matches(entry.modes, mode);
    }
    return false;
}

// Sets closed and empties the lists in one locked step, so nothing can slip in between. Timers and
// sources are told afterwards with the mutex free, because their removal calls lock it again.
void NSRunLoop::close() {
    std::deque<Core::Block> blocks;
    std::deque<std::function<void()>> mainQueue;
    std::vector<Core::TimerEntry> timers;
    std::vector<Core::SourceEntry> sources;
    std::vector<Core::Delayed> delayed;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        core_->closed = true;
        blocks.swap(core_->blocks);
        mainQueue.swap(core_->mainQueue);
        // The swapped-out blocks will not be popped one by one; levelling the counts keeps them in
        // step with the empty queue.
        core_->mainQueuePopped = core_->mainQueuePushed;
        timers.swap(core_->timers);
        sources.swap(core_->sources);
        delayed.swap(core_->delayed);
    }
    for (auto& entry : timers) entry.timer->invalidate();
    for (auto& entry : sources) entry.source->detach(this);
    // Dropping the blocks lets anybody waiting for them go.
}

// MARK: - Delayed performs

void NSRunLoop::cancelDelayedPerforms(const NSObject* target, const std::string* name, const id& argument) {
    // Candidates by target and name; arguments are compared outside the lock.
    std::vector<std::pair<std::uint64_t, id>> candidates;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        for (const auto& record : core_->delayed) {
            // The target is matched by identity. Without a name, every request for the target
            // qualifies and the argument is ignored.
            if (record.target.get() == target && (!name || record.name == *name)) {
                candidates.emplace_back(record.identifier, record.argument);
            }
        }
    }
    std::vector<std::uint64_t> chosen;
    for (const auto& candidate : candidates) {
        // The comparison can run the objects' own code, which may use this run loop, hence the
        // copied candidates and the free mutex.
        if (!name || isEqualObjects(candidate.second, argument)) chosen.push_back(candidate.first);
    }
    std::vector<Core::Delayed> removed;
    {
        std::lock_guard<std::mutex> guard(core_->mutex);
        auto end =
            std::stable_partition(core_->delayed.begin(), core_->delayed.end(), [&](const Core::Delayed& record) {
                // Looked up again by identifier, because a request may have fired or been
                // cancelled while the mutex was free; such a record is simply no longer there.
                return std::find(chosen.begin(), chosen.end(), record.identifier) == chosen.end();
            });
        std::move(end, core_->delayed.end(), std::back_inserter(removed));
        core_->delayed.erase(end, core_->delayed.end());
    }
    for (auto& record : removed) record.timer->invalidate();
}

// Default mode alone: the request does not fire while the loop runs in UITrackingRunLoopMode, but
// waits for a run in the default mode.
void performAfterDelay(const id& target, NSSelector action, const id& argument, NSTimeInterval delay) {
    performAfterDelay(target, std::move(action), argument, delay, {NSDefaultRunLoopMode});
}

void performAfterDelay(const id& target, NSSelector action, const id& argument, NSTimeInterval delay,
                       const std::vector<std::string>& modes) {
    if (!target) return;
    if (!action.perform) {
        NSException::raise(NSInvalidArgumentException,
                           "performAfterDelay: the selector " + action.name + " has no code");
    }
    // Shared by all threads' loops and therefore atomic; the first request gets 1.
    static std::atomic<std::uint64_t> nextIdentifier{1};
    const std::uint64_t identifier = nextIdentifier.fetch_add(1);
    auto runLoop = NSRunLoop::currentRunLoop();
    // The loop holds the timer and the timer holds the callback, so a strong reference in the
    // callback would form a cycle and keep all of them alive.
    std::weak_ptr<NSRunLoop> weakRunLoop = runLoop;
    // A negative or not-a-number delay counts as 0. At 50, a delay of 1.5 fires at 51.5 and one of
    // -2 is due at 50, yet still runs from a pass of the loop and not inside this call.
    const NSTimeInterval fireTime = NSRunLoopClock::now() + (delay > 0 ? delay : 0);
    auto timer =
        NSTimer::timerWithFireTime(fireTime, 0, false, [weakRunLoop, identifier](const std::shared_ptr<NSTimer>&) {
            auto runLoop = weakRunLoop.lock();
            if (!runLoop) return;
            auto& core = *runLoop->core_;
            NSRunLoop::Core::Delayed record;
            {
                std::lock_guard<std::mutex> guard(core.mutex);
                auto found =
                    std::find_if(core.delayed.begin(), core.delayed.end(),
                                 [&](const NSRunLoop::Core::Delayed& r) { return r.identifier == identifier; });
                // No record means the request was cancelled or the loop closed after the timer had
                // been picked to fire.
                if (found == core.delayed.end()) return;
                // Taken out before it is performed, so the action can cancel or schedule requests
                // for the same target without meeting its own.
                record = std::move(*found);
                core.delayed.erase(found);
            }
            record.perform(record.target, record.argument);
        });
    {
        std::lock_guard<std::mutex> guard(runLoop->core_->mutex);
        if (runLoop->core_->closed) return;
        // Recorded before the timer is added, because a firing that finds no record does nothing.
        runLoop->core_->delayed.push_back(NSRunLoop::Core::Delayed{identifier, target, std::move(action.name), argument,
                                                                   std::move(action.perform), timer});
    }
    // The same timer goes into each mode, so whichever mode runs first at the due time fires it,
    // once.
    for (const auto& mode : modes) runLoop->addTimer(timer, mode);
}

// Reaches requests made on the calling thread, since they live in that thread's run loop; those of
// other threads stay.
void cancelPreviousPerformRequests(const id& target) {
    if (!target) return;
    NSRunLoop::currentRunLoop()->cancelDelayedPerforms(target.get(), nullptr, nullptr);
}

// Both the selector's name and the argument have to match; a request with the same name but a
// different argument stays.
void cancelPreviousPerformRequests(const id& target, const std::string& selectorName, const id& argument) {
    if (!target) return;
    NSRunLoop::currentRunLoop()->cancelDelayedPerforms(target.get(), &selectorName, argument);
}
