// Dispatch queues, groups, semaphores and once-only initialisation, in the
// platform's vocabulary with C++ types: queues, groups and semaphores are
// shared_ptr handles, blocks are std::function.
//
// - The main queue is run by the main run loop, in order, whenever it runs in
//   one of its common modes. Calling dispatch_sync on the main queue from the
//   main thread would wait for itself; it raises NSInternalInconsistencyException
//   instead of deadlocking. The same goes for dispatch_sync on a serial queue
//   from a block running on that queue.
// - Serial queues run one block at a time, in the order submitted; concurrent
//   queues and the global queues run blocks side by side. All of them run on one
//   shared pool of worker threads, which takes higher priorities first and starts
//   another worker when one blocks in a wait of this layer.
// - Times (dispatch_time_t) are nanoseconds on the run-loop clock
//   (NSRunLoopClock), so dispatch_after and the timeouts of dispatch_group_wait
//   and dispatch_semaphore_wait follow a test's manual clock.
// - A nil queue, group, semaphore or block raises NSInvalidArgumentException.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

class dispatch_queue_s;
class dispatch_group_s;
class dispatch_semaphore_s;

using dispatch_queue_t = std::shared_ptr<dispatch_queue_s>;
using dispatch_group_t = std::shared_ptr<dispatch_group_s>;
using dispatch_semaphore_t = std::shared_ptr<dispatch_semaphore_s>;
using dispatch_block_t = std::function<void()>;
using dispatch_time_t = std::uint64_t;
using dispatch_once_t = std::once_flag;

enum dispatch_queue_attr_t { DISPATCH_QUEUE_SERIAL, DISPATCH_QUEUE_CONCURRENT };

constexpr long DISPATCH_QUEUE_PRIORITY_HIGH = 2;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;
constexpr long DISPATCH_QUEUE_PRIORITY_LOW = -2;
constexpr long DISPATCH_QUEUE_PRIORITY_BACKGROUND = -32768;

constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
constexpr std::uint64_t NSEC_PER_SEC = 1000000000ull;
constexpr std::uint64_t NSEC_PER_MSEC = 1000000ull;
constexpr std::uint64_t NSEC_PER_USEC = 1000ull;
constexpr std::uint64_t USEC_PER_SEC = 1000000ull;

// The queue the main run loop runs.
dispatch_queue_t dispatch_get_main_queue();
// A new queue; the label may be null (empty label).
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr = DISPATCH_QUEUE_SERIAL);
// The global concurrent queue of a priority (high, default, low, background);
// nil for any other value. The flags must be 0.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags = 0);
const char* dispatch_queue_get_label(const dispatch_queue_t& queue);

// Runs the block on the queue later; returns at once.
void dispatch_async(const dispatch_queue_t& queue, dispatch_block_t block);
// Runs the block on the queue and waits for it. On a serial queue the block runs
// on the calling thread once the blocks submitted before it are done; on a
// concurrent queue it runs at once on the calling thread; on the main queue it
// runs on the main thread.
void dispatch_sync(const dispatch_queue_t& queue, const dispatch_block_t& block);

// `when` plus `delta` nanoseconds (DISPATCH_TIME_NOW means now); FOREVER stays FOREVER.
dispatch_time_t dispatch_time(dispatch_time_t when, std::int64_t delta);
// Submits the block to the queue when the run-loop clock reaches `when`
// (DISPATCH_TIME_FOREVER: never). For the main queue this is a timer of the main
// run loop in its common modes.
void dispatch_after(dispatch_time_t when, const dispatch_queue_t& queue, dispatch_block_t block);

// Runs the block exactly once per predicate, however many threads race; the
// others wait until it has run. For process-wide singletons.
template <class Block>
inline void dispatch_once(dispatch_once_t* predicate, Block&& block) {
    std::call_once(*predicate, std::forward<Block>(block));
}

// Groups: a count of unfinished work. dispatch_group_leave without a matching
// enter raises NSInternalInconsistencyException.
dispatch_group_t dispatch_group_create();
void dispatch_group_enter(const dispatch_group_t& group);
void dispatch_group_leave(const dispatch_group_t& group);
void dispatch_group_async(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block);
// Submits the block to the queue once the group is empty (at once when it is).
void dispatch_group_notify(const dispatch_group_t& group, const dispatch_queue_t& queue, dispatch_block_t block);
// 0 when the group became empty before `timeout`, non-zero when the time ran out.
long dispatch_group_wait(const dispatch_group_t& group, dispatch_time_t timeout);

// Counting semaphores. Creating one with a negative value gives nil.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// Non-zero when a waiting thread was woken.
long dispatch_semaphore_signal(const dispatch_semaphore_t& semaphore);
// 0 when the semaphore was taken before `timeout`, non-zero when the time ran out.
long dispatch_semaphore_wait(const dispatch_semaphore_t& semaphore, dispatch_time_t timeout);
