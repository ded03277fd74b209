/*
 * Implements dispatch queues, delayed blocks, groups and semaphores on one shared worker pool and
 * the run-loop clock. dispatch_async sends main-queue blocks to the main run loop, concurrent ones
 * straight to the pool, and serial ones to the queue's own list, which one owner at a time works
 * off. That owner is a drain on a worker or a dispatch_sync caller, which runs its block on its
 * own thread. Delayed blocks, group blocks and group notifications all end up in dispatch_async.
 * Groups and semaphores keep their state in a shared Core that a waiter or signaller holds on to
 * while using it.
 */
#include "Foundation/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "NSConcurrencyInternal.h"

namespace {

// MARK: - The worker pool

constexpr int kLaneCount = 4;  // high, default, low, background
// An index into WorkerPool::lanes_, where a lower index is served first.
constexpr int kDefaultLane = 1;
// Caps all pool threads, idle and blocked ones included.
constexpr int kMaximumWorkers = 64;
// A worker with nothing to do for this long ends.
constexpr std::chrono::seconds kIdleWorkerLifetime{10};
// A serial queue gives its worker back after this many blocks, so that one busy
// queue does not keep the others waiting.
constexpr int kSerialBatch = 64;

// Set once at the start of WorkerPool::work() and read by NSDispatchBlockingScope, so waits on
// other threads leave the pool's counts alone.
thread_local bool isWorkerThread = false;

// An exception that escapes a job ends in the uncaught-exception handler here instead of unwinding
// through the worker loop, whose counters would then be wrong.
void runJob(const std::function<void()>& job) {
    try {
        job();
    } catch (...) {
        NSTerminateForUncaughtException();
    }
}

// One pool of worker threads for every queue but the main one. It keeps up to
// (hardware threads) workers running; a worker that blocks in a wait of this
// layer does not count, so blocked work never starves the rest (up to
// kMaximumWorkers threads in all).
class WorkerPool {
public:
    static WorkerPool& shared() {
        static auto* pool = new WorkerPool;  // lives as long as the process
        return *pool;
    }

    void submit(int lane, std::function<void()> job) {
        bool wakeIdle;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            lanes_[lane].push_back(std::move(job));
            ++queued_;
            // Read under the lock; a worker that goes idle later checks queued_ before it sleeps,
            // so it finds the job without a signal.
            wakeIdle = idle_ > 0;
            startWorkerIfNeeded();
        }
        // Signalled after the unlock: a worker woken under the lock would only block on it
        // again, a second thread switch for every job when the cores are busy.
        if (wakeIdle) condition_.notify_one();
    }

    // Must be paired with didUnblock(). Raising blocked_ lowers the running count, so a
    // replacement worker can start at once if jobs are queued.
    void willBlock() {
        std::lock_guard<std::mutex> guard(mutex_);
        ++blocked_;
        startWorkerIfNeeded();
    }

    // No worker is stopped here, so more than width_ may run for a while, until some of them find
    // nothing to do.
    void didUnblock() {
        std::lock_guard<std::mutex> guard(mutex_);
        --blocked_;
    }

private:
    // hardware_concurrency() may return 0 when the count is unknown; the pool is then two workers
    // wide.
    WorkerPool() : width_(std::max(2, static_cast<int>(std::thread::hardware_concurrency()))) {}

    // Call with mutex_ held. Starts at most one worker, and only when there are more jobs than
    // idle workers to take them. With width_ 8, 8 workers, none idle and 3 blocked, running is 5,
    // so a queued job gets a ninth thread.
    void startWorkerIfNeeded() {
        const int running = workers_ - idle_ - blocked_;
        if (queued_ > static_cast<std::size_t>(idle_) && running < width_ && workers_ < kMaximumWorkers) {
            // Counted only once it exists (the new worker needs the lock held here to run).
            std::thread worker([this] { work(); });
            ++workers_;
            worker.detach();
        }
    }

    // The body of each worker thread. mutex_ is held except while a job runs or the thread sleeps,
    // so the counters change only under the lock.
    void work() {
        isWorkerThread = true;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (queued_ > 0) {
                std::function<void()> job;
                // Scans from lane 0 upward, so a lower-priority job is taken only when the lanes
                // before it are empty; within a lane the order is first in, first out.
                for (auto& lane : lanes_) {
                    if (!lane.empty()) {
                        job = std::move(lane.front());
                        lane.pop_front();
                        break;
                    }
                }
                --queued_;
                lock.unlock();
                runJob(job);
                // Destroys the job's captures before locking again. Their destructors can leave a
                // group and so submit new work, which would deadlock on mutex_ if it were held.
                job = nullptr;
                lock.lock();
                continue;
            }
            ++idle_;
            // The predicate is checked once more on timeout, so a job that arrives at the last
            // moment is still taken and the worker does not end.
            bool hasWork = condition_.wait_for(lock, kIdleWorkerLifetime, [this] { return queued_ > 0; });
            --idle_;
            if (!hasWork) {
                --workers_;
                return;
            }
        }
    }

    const int width_;
    std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<std::function<void()>> lanes_[kLaneCount];
    // The total over all lanes, kept in step with them under mutex_.
    std::size_t queued_ = 0;
    int workers_ = 0;
    int idle_ = 0;
    int blocked_ = 0;
};

// MARK: - Time

NSTimeInterval deadlineFor(dispatch_time_t when) {
    if (when == DISPATCH_TIME_FOREVER) return NSClockForever;
    if (when == DISPATCH_TIME_NOW) return NSRunLoopClock::now();
    return static_cast<double>(when) / static_cast<double>(NSEC_PER_SEC);
}

}  // namespace

// active_ remembers the decision, so the destructor undoes exactly what the constructor did.
NSDispatchBlockingScope::NSDispatchBlockingScope() : active_(isWorkerThread) {
    if (active_) WorkerPool::shared().willBlock();
}

NSDispatchBlockingScope::~NSDispatchBlockingScope() {
    if (active_) WorkerPool::shared().didUnblock();
}

// MARK: - Queues

class dispatch_queue_s : public std::enable_shared_from_this<dispatch_queue_s> {
public:
    enum class Kind { main, serial, concurrent };

    dispatch_queue_s(Kind kind, std::string label, int lane) : kind(kind), label(std::move(label)), lane(lane) {}

    // A dispatch_sync caller waiting for its turn on a serial queue.
    struct SyncTicket : NSClockWaitable {
        // Guarded by the ticket's own mutex, not the queue's.
        bool granted = false;
    };
    // Holds either a block to run or the ticket of a waiting dispatch_sync caller, never both.
    // Keeping both in one list gives them a common first-in, first-out order.
    struct Item {
        dispatch_block_t block;
        std::shared_ptr<SyncTicket> ticket;
    };

    const Kind kind;
    const std::string label;
    const int lane;

    // Serial queues: the blocks not yet run, and whether somebody (a drain on a
    // worker, or a dispatch_sync caller) owns the queue. Items imply an owner.
    std::mutex mutex;
    std::deque<Item> items;
    bool owned = false;

    // The job captures a strong reference, so a queue dropped by its users lives until its blocks
    // have been drained.
    void scheduleDrain() {
        auto queue = shared_from_this();
        WorkerPool::shared().submit(lane, [queue] { queue->drain(); });
    }

    void drain();
    // Called by a dispatch_sync caller when its block is done. With items left, owned stays true
    // and passes to a new drain; clearing it first would let another caller start a second owner.
    void releaseOwnership() {
        bool more;
        {
            std::lock_guard<std::mutex> guard(mutex);
            more = !items.empty();
            if (!more) owned = false;
        }
        if (more) scheduleDrain();
    }
};

namespace {

// The queues whose blocks the calling thread runs now, innermost last.
thread_local std::vector<const dispatch_queue_s*> runningQueues;

class RunningQueueScope {
public:
    explicit RunningQueueScope(const dispatch_queue_s* queue) { runningQueues.push_back(queue); }
    ~RunningQueueScope() { runningQueues.pop_back(); }
    RunningQueueScope(const RunningQueueScope&) = delete;
    RunningQueueScope& operator=(const RunningQueueScope&) = delete;
};

// Searches the whole stack, not just the top: a block on queue A that syncs onto B and from there
// onto A again is caught too.
bool isRunning(const dispatch_queue_s* queue) {
    return std::find(runningQueues.begin(), runningQueues.end(), queue) != runningQueues.end();
}

// raise throws, so callers may dereference the queue after this check.
void requireQueue(const dispatch_queue_t& queue, const char* function) {
    if (!queue) NSException::raise(NSInvalidArgumentException, std::string(function) + ": nil queue");
}

void requireBlock(const dispatch_block_t& block, const char* function) {
    if (!block) NSException::raise(NSInvalidArgumentException, std::string(function) + ": nil block");
}

// The worker of dispatch_after for every queue but the main one: one thread
// that sleeps on the run-loop clock until the next block is due.
class AfterThread {
public:
    static AfterThread& shared() {
        static auto* thread = new AfterThread;  // lives as long as the process
        return *thread;
    }

    void schedule(NSTimeInterval time, dispatch_queue_t queue, dispatch_block_t block) {
        {
            std::lock_guard<std::mutex> guard(core_->mutex);
            // The key pairs the time with a running number, so blocks due at the same moment are
            // handed over in the order they were scheduled and never collide in the map.
            entries_.emplace(std::make_pair(time, next_++), Entry{std::move(queue), std::move(block)});
            changed_ = true;
            // The thread starts with the first delayed block, so a process without any never has
            // it.
            if (!started_) {
                started_ = true;
                std::thread([this] { run(); }).detach();
            }
        }
        core_->condition.notify_all();
    }

private:
    struct Entry {
        dispatch_queue_t queue;
        dispatch_block_t block;
    };

    void run() {
        std::unique_lock<std::mutex> lock(core_->mutex);
        for (;;) {
            while (!entries_.empty() && entries_.begin()->first.first <= NSRunLoopClock::now()) {
                Entry entry = std::move(entries_.begin()->second);
                entries_.erase(entries_.begin());
                // Unlocked for the hand-over, so other threads can schedule meanwhile; the loop
                // reads the first entry afresh after locking again.
                lock.unlock();
                dispatch_async(entry.queue, std::move(entry.block));
                // Drops the queue reference while the lock is released, since it may be the last
                // one.
                entry = Entry{};
                lock.lock();
            }
            const NSTimeInterval next = entries_.empty() ? NSClockForever : entries_.begin()->first.first;
            // Reset under the same lock hold in which next was computed. A schedule() after this
            // point sets it again and ends the wait, so an earlier deadline is not slept through.
            changed_ = false;
            NSClockWaitUntil(core_, lock, next, [this] { return changed_; });
        }
    }

    std::shared_ptr<NSClockWaitable> core_ = std::make_shared<NSClockWaitable>();
    std::map<std::pair<NSTimeInterval, std::uint64_t>, Entry> entries_;
    std::uint64_t next_ = 0;
    bool changed_ = false;
    bool started_ = false;
};

}  // namespace

// Runs on a pool worker that owns the queue. It leaves in one of three ways: the list is empty and
// ownership ends, a sync caller takes ownership over, or the batch is used up and a new drain is
// submitted with owned still true.
void dispatch_queue_s::drain() {
    for (int n = 0; n < kSerialBatch; ++n) {
        Item item;
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Tested and cleared under the same lock that dispatch_async takes to append, so a
            // block added at this moment either is seen here or finds owned false and starts a new
            // drain.
            if (items.empty()) {
                owned = false;
                return;
            }
            item = std::move(items.front());
            items.pop_front();
        }
        if (item.ticket) {
            // The waiting dispatch_sync caller owns the queue from here on.
            {
                std::lock_guard<std::mutex> guard(item.ticket->mutex);
                item.ticket->granted = true;
            }
            item.ticket->condition.notify_all();
            // Leaves without clearing owned: the sync caller releases it after its block, and
            // touching the list here would make two owners.
            return;
        }
        RunningQueueScope running(this);
        item.block();
    }
    scheduleDrain();
}

dispatch_queue_t dispatch_get_main_queue() {
    // The handle is allocated once and never freed, so the queue stays valid while static objects
    // are destroyed at exit.
    static const auto* queue = new dispatch_queue_t(
        std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::main, "main-thread", kDefaultLane));
    return *queue;
}

dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr) {
    // Any attribute other than DISPATCH_QUEUE_CONCURRENT gives a serial queue.
    auto kind = attr == DISPATCH_QUEUE_CONCURRENT ? dispatch_queue_s::Kind::concurrent : dispatch_queue_s::Kind::serial;
    return std::make_shared<dispatch_queue_s>(kind, label ? label : "", kDefaultLane);
}

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags) {
    // Nonzero flags and unknown priorities both give nil, which the dispatch functions then reject
    // with an exception.
    if (flags != 0) return nullptr;
    static const auto* queues = new std::vector<dispatch_queue_t>{
        std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::concurrent, "global.high-priority", 0),
        std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::concurrent, "global.default-priority", 1),
        std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::concurrent, "global.low-priority", 2),
        std::make_shared<dispatch_queue_s>(dispatch_queue_s::Kind::concurrent, "global.background-priority", 3),
    };
    switch (priority) {
        case DISPATCH_QUEUE_PRIORITY_HIGH:
            return (*queues)[0];
        case DISPATCH_QUEUE_PRIORITY_DEFAULT:
            return (*queues)[1];
        case DISPATCH_QUEUE_PRIORITY_LOW:
            return (*queues)[2];
        case DISPATCH_QUEUE_PRIORITY_BACKGROUND:
            return (*queues)[3];
        default:
            return nullptr;
    }
}

const char* dispatch_queue_get_label(const dispatch_queue_t& queue) {
    requireQueue(queue, "dispatch_queue_get_label");
    // The pointer belongs to the queue and is valid only as long as the queue lives.
    return queue->label.c_str();
}

void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block) {
    requireQueue(queue, "dispatch_async");
    requireBlock(block, "dispatch_async");
    if (queue->kind != dispatch_queue_s::Kind::main) {
        // Awaited work from here until the block has run and gone (NSAwaitedWorkCount).
        struct AwaitedBlock {
            AwaitedBlock() { NSAwaitedWorkBegin(); }
            ~AwaitedBlock() { NSAwaitedWorkEnd(); }
            AwaitedBlock(const AwaitedBlock&) = delete;
            AwaitedBlock& operator=(const AwaitedBlock&) = delete;
        };
        // The wrapper may be copied along with the function object, so the marker sits in a
        // shared_ptr: begin and end are counted once each, however many copies exist.
        block = [block = std::move(block), awaited = std::make_shared<AwaitedBlock>()] { block(); };
    }
    switch (queue->kind) {
        case dispatch_queue_s::Kind::main:
            NSRunLoopEnqueueMainQueueBlock(std::move(block));
            return;
        case dispatch_queue_s::Kind::concurrent:
            WorkerPool::shared().submit(queue->lane, [queue, block = std::move(block)] {
                RunningQueueScope running(queue.get());
                block();
            });
            return;
        case dispatch_queue_s::Kind::serial: {
            bool start = false;
            {
                std::lock_guard<std::mutex> guard(queue->mutex);
                queue->items.push_back(dispatch_queue_s::Item{std::move(block), nullptr});
                // Only the call that finds the queue without an owner schedules a drain; later
                // blocks are picked up by the owner already at work.
                if (!queue->owned) start = queue->owned = true;
            }
            if (start) queue->scheduleDrain();
            return;
        }
    }
}

void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block) {
    requireQueue(queue, "dispatch_sync");
    requireBlock(block, "dispatch_sync");
    switch (queue->kind) {
        case dispatch_queue_s::Kind::main: {
            if (NSThread::isMainThread()) {
                NSException::raise(
                    NSInternalInconsistencyException,
                    "dispatch_sync: called on the main queue from the main thread, which would wait for itself");
            }
            // The block is captured by reference, so this call must not return before the block
            // has run.
            NSClockEnqueueAndWait(
                [](std::function<void()> wrapped) { NSRunLoopEnqueueMainQueueBlock(std::move(wrapped)); },
                [&block] { block(); });
            return;
        }
        case dispatch_queue_s::Kind::concurrent: {
            // A concurrent queue has no order to wait for, so the block runs at once on the
            // calling thread, without the pool.
            RunningQueueScope running(queue.get());
            block();
            return;
        }
        case dispatch_queue_s::Kind::serial: {
            if (isRunning(queue.get())) {
                NSException::raise(NSInternalInconsistencyException,
                                   "dispatch_sync: called on the serial queue \"" + queue->label +
                                       "\" from a block running on it, which would wait for itself");
            }
            std::shared_ptr<dispatch_queue_s::SyncTicket> ticket;
            {
                std::lock_guard<std::mutex> guard(queue->mutex);
                // An owned queue makes the caller line up behind the blocks already queued; a free
                // one is taken on the spot, without a thread switch.
                if (queue->owned) {
                    ticket = std::make_shared<dispatch_queue_s::SyncTicket>();
                    queue->items.push_back(dispatch_queue_s::Item{nullptr, ticket});
                } else {
                    queue->owned = true;
                }
            }
            if (ticket) {
                std::unique_lock<std::mutex> lock(ticket->mutex);
                // Once granted is true, this thread owns the queue just as if it had set owned
                // itself.
                NSClockWaitUntil(ticket, lock, NSClockForever, [&] { return ticket->granted; });
            }
            // Gives the queue back even when the block throws. It is declared before the running
            // scope, so the scope is popped first and ownership is released last.
            struct Release {
                dispatch_queue_s& queue;
                ~Release() { queue.releaseOwnership(); }
            } release{*queue};
            RunningQueueScope running(queue.get());
            block();
            return;
        }
    }
}

// MARK: - Time and dispatch_after

dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t delta) {
    if (when == DISPATCH_TIME_FOREVER) return DISPATCH_TIME_FOREVER;
    dispatch_time_t base = when;
    if (base == DISPATCH_TIME_NOW) {
        base = static_cast<dispatch_time_t>(std::llround(NSRunLoopClock::now() * static_cast<double>(NSEC_PER_SEC)));
    }
    if (delta >= 0) {
        auto add = static_cast<dispatch_time_t>(delta);
        // Compares against the room left above base, so the sum itself cannot wrap around.
        return add >= DISPATCH_TIME_FOREVER - base ? DISPATCH_TIME_FOREVER : base + add;
    }
    // Negative deltas (as unsigned magnitude, so INT64_MIN works too).
    auto subtract = static_cast<dispatch_time_t>(-(delta + 1)) + 1;
    // With base 5 and delta -5, subtract is 4 + 1 = 5, which reaches base, so the result is 1;
    // with delta -3 it is 2.
    return subtract >= base ? 1 : base - subtract;  // 1: the earliest time that is not "now"
}

void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block) {
    requireQueue(queue, "dispatch_after");
    requireBlock(block, "dispatch_after");
    // A block due at FOREVER is dropped and never runs.
    if (when == DISPATCH_TIME_FOREVER) return;
    const NSTimeInterval time = deadlineFor(when);
    if (queue->kind == dispatch_queue_s::Kind::main) {
        auto timer =
            NSTimer::timerWithFireTime(time, 0, false, [block = std::move(block)](const std::shared_ptr<NSTimer>&) {
                // Goes through the main queue instead of running in the timer callback, so the
                // block takes its place behind main-queue blocks already waiting.
                dispatch_async(dispatch_get_main_queue(), block);
            });
        NSRunLoop::mainRunLoop()->addTimer(timer, NSRunLoopCommonModes);
        return;
    }
    // The block counts as awaited work only once the AfterThread passes it to dispatch_async, not
    // while it waits for its time.
    AfterThread::shared().schedule(time, queue, std::move(block));
}

// MARK: - Groups

class dispatch_group_s {
public:
    struct Core : NSClockWaitable {
        long count = 0;
        // Non-empty only while count is above zero; the leave that brings the count to zero takes
        // them all.
        std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notifications;
    };
    std::shared_ptr<Core> core = std::make_shared<Core>();
};

namespace {
void requireGroup(const dispatch_group_t& group, const char* function) {
    if (!group) NSException::raise(NSInvalidArgumentException, std::string(function) + ": nil group");
}
}  // namespace

dispatch_group_t dispatch_group_create() { return std::make_shared<dispatch_group_s>(); }

void dispatch_group_enter(const dispatch_group_t& group) {
    requireGroup(group, "dispatch_group_enter");
    std::lock_guard<std::mutex> guard(group->core->mutex);
    ++group->core->count;
}

void dispatch_group_leave(const dispatch_group_t& group) {
    requireGroup(group, "dispatch_group_leave");
    // A strong reference: a woken waiter may drop the group before notify_all returns.
    auto core = group->core;
    std::vector<std::pair<dispatch_queue_t, dispatch_block_t>> notifications;
    {
        std::lock_guard<std::mutex> guard(core->mutex);
        if (core->count == 0) {
            NSException::raise(NSInternalInconsistencyException,
                               "dispatch_group_leave: unbalanced call (no matching enter)");
        }
        if (--core->count > 0) return;
        // Moved out under the lock, so each notification is sent once and the group can be used
        // again at once. The dispatching happens after the unlock.
        notifications.swap(core->notifications);
    }
    core->condition.notify_all();
    for (auto& notification : notifications) dispatch_async(notification.first, std::move(notification.second));
}

void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block) {
    requireGroup(group, "dispatch_group_async");
    requireQueue(queue, "dispatch_group_async");
    requireBlock(block, "dispatch_group_async");
    // Entered before the block is queued, so a wait or notify straight after this call already
    // sees it.
    dispatch_group_enter(group);
    // Leaves the group when the block is done (or dropped).
    struct Leave {
        dispatch_group_t group;
        ~Leave() {
            if (group) dispatch_group_leave(group);
        }
    };
    auto leave = std::make_shared<Leave>();
    leave->group = group;
    dispatch_async(queue, [block = std::move(block), leave = std::move(leave)]() mutable {
        block();
        // Leaves as soon as the block returns, without waiting for the wrapper itself to be
        // destroyed.
        leave.reset();
    });
}

void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block) {
    requireGroup(group, "dispatch_group_notify");
    requireQueue(queue, "dispatch_group_notify");
    requireBlock(block, "dispatch_group_notify");
    {
        std::lock_guard<std::mutex> guard(group->core->mutex);
        // The check and the append share one lock hold, so the last leave cannot slip in between
        // and miss the notification. An empty group dispatches the block right away.
        if (group->core->count > 0) {
            group->core->notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    dispatch_async(queue, std::move(block));
}

long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout) {
    requireGroup(group, "dispatch_group_wait");
    auto core = group->core;
    std::unique_lock<std::mutex> lock(core->mutex);
    // Returns 0 when the group emptied in time and 1 on timeout. The local core keeps the mutex
    // and condition alive if the group is dropped during the wait.
    return NSClockWaitUntil(core, lock, deadlineFor(timeout), [&core] { return core->count == 0; }) ? 0 : 1;
}

// MARK: - Semaphores

class dispatch_semaphore_s {
public:
    struct Core : NSClockWaitable {
        // Never negative: waiters are counted separately, and a wait takes a unit only when there
        // is one.
        long value = 0;
        long waiters = 0;
    };
    std::shared_ptr<Core> core = std::make_shared<Core>();
};

namespace {
void requireSemaphore(const dispatch_semaphore_t& semaphore, const char* function) {
    if (!semaphore) NSException::raise(NSInvalidArgumentException, std::string(function) + ": nil semaphore");
}
}  // namespace

dispatch_semaphore_t dispatch_semaphore_create(long value) {
    if (value < 0) return nullptr;
    auto semaphore = std::make_shared<dispatch_semaphore_s>();
    semaphore->core->value = value;
    return semaphore;
}

long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore) {
    requireSemaphore(semaphore, "dispatch_semaphore_signal");
    // A strong reference: the woken waiter may drop the semaphore before notify_one returns.
    auto core = semaphore->core;
    bool woke;
    {
        std::lock_guard<std::mutex> guard(core->mutex);
        ++core->value;
        // Signals without waiters skip the notification; the raised value is enough for the next
        // wait to succeed at once.
        woke = core->waiters > 0;
    }
    if (woke) core->condition.notify_one();
    return woke ? 1 : 0;
}

long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout) {
    requireSemaphore(semaphore, "dispatch_semaphore_wait");
    auto core = semaphore->core;
    std::unique_lock<std::mutex> lock(core->mutex);
    ++core->waiters;
    bool taken = NSClockWaitUntil(core, lock, deadlineFor(timeout), [&core] { return core->value > 0; });
    // Undone on success and on timeout alike, or later signals would report a waiter that is gone.
    --core->waiters;
    if (!taken) return 1;
    // Taken under the same lock hold that saw a positive value, so two waiters cannot use up one
    // signal.
    --core->value;
    return 0;
}
