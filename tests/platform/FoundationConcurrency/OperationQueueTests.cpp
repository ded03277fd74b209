/*
 * Checks how an operation queue orders, limits, cancels and finishes its work, on worker threads
 * and on the main queue. Tests hold operations back with a gate or a suspended queue, look at the
 * queue in that fixed state, then let go and wait for the end before reading results. Small
 * helpers record peaks, events and state notices across threads. A later group uses an operation
 * with its own lock and state, which announces changes while holding that lock, to show that the
 * queue follows such notices and does not deadlock on them. Tests that could hang are put under a
 * watchdog.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "Foundation/Foundation.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "TestSupport/KeyValueRecorder.h"
#include "TestSupport/Raises.h"
#include "TestSupport/TestOperation.h"
#include "TestSupport/Watchdog.h"

namespace {

// Records the highest count seen, whichever thread sees it.
void raisePeak(std::atomic<int>& peak, int now) {
    int seen = peak.load();
    // A failed exchange reloads seen, so the loop ends once the peak is high enough. With peak 2
    // and now 3, if another thread stores 4 first, the exchange fails, seen becomes 4 and nothing
    // is written.
    while (seen < now && !peak.compare_exchange_weak(seen, now)) {}
}

// A thread-safe list of events, and a way to wait for one to appear.
class Events {
public:
    void add(std::string event) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(event));
        }
        condition_.notify_all();
    }
    // Returns a copy, so the caller can compare or search it without the lock while other threads
    // go on adding.
    std::vector<std::string> list() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Returns at once if that many events are already there, since the count is tested before
    // sleeping. It has no time limit of its own.
    void waitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        condition_.wait(lock, [&] { return events_.size() >= count; });
    }
    std::size_t indexOf(const std::string& event) const {
        auto all = list();
        return static_cast<std::size_t>(std::find(all.begin(), all.end(), event) - all.begin());
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::vector<std::string> events_;
};

// An operation's state notice: "<name> <key>=1" or "=0".
std::string stateLine(const KeyValueRecorder::Notice& notice) {
    // A change without a new value reads as 0. A notice named "request" for isFinished with a true
    // value gives "request isFinished=1".
    auto value = as<NSNumber>(notice.change->objectForKey(NSKeyValueChangeNewKey));
    return notice.name + " " + notice.keyPath + "=" + (value && value->boolValue() ? "1" : "0");
}

// Notes the kernel's id of the thread it runs on, and counts its own end: an
// operation is let go of by the worker that ran it once the worker is done with it.
// It shares the list it counts in, which the last end may still be signalling when
// the test has seen it.
class ThreadNotingOperation : public NSOperation {
public:
    ThreadNotingOperation(pid_t& thread, std::shared_ptr<Events> ends) : thread_(thread), ends_(std::move(ends)) {}
    ~ThreadNotingOperation() override { ends_->add("released"); }
    void main() override { thread_ = gettid(); }

private:
    // Refers to a variable of the test, which must stay alive until main has run. The test waits
    // for the operation to finish before that variable leaves scope.
    pid_t& thread_;
    std::shared_ptr<Events> ends_;
};

class OperationQueueTest : public ::testing::Test {
protected:
    // The main run loop is shared by all tests in the process, so work left on it is run off
    // before and after each one.
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
};

}  // namespace

TEST_F(OperationQueueTest, ASerialQueueRunsOneOperationAtATimeInOrder) {
    Watchdog watchdog("serial queue");
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0}, peak{0};
    for (int i = 0; i < 40; ++i) {
        queue->addOperationWithBlock([&, i] {
            int now = ++running;
            raisePeak(peak, now);
            {
                std::lock_guard<std::mutex> lock(mutex);
                order.push_back(i);
            }
            // Gives another worker a chance to overlap while this block still counts as running,
            // so a queue that ran two at once would be likely to raise the peak to 2.
            std::this_thread::yield();
            --running;
        });
    }
    // The blocks refer to locals of the test, so the wait is also what keeps those alive long
    // enough. After it, order can be read without the mutex.
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(peak.load(), 1);
    ASSERT_EQ(order.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST_F(OperationQueueTest, AtMostMaxConcurrentOperationsRunAtOnce) {
    Watchdog watchdog("max concurrent");
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(3);
    // Holds each started block inside its operation, so the running count can only climb until the
    // gate is opened.
    Gate gate;
    std::atomic<int> running{0}, peak{0}, started{0};
    std::mutex mutex;
    std::condition_variable threeRunning;
    for (int i = 0; i < 12; ++i) {
        queue->addOperationWithBlock([&] {
            int now = ++running;
            ++started;
            raisePeak(peak, now);
            {
                std::lock_guard<std::mutex> lock(mutex);  // the waiter cannot miss the notice
                threeRunning.notify_all();
            }
            gate.pass();
            --running;
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        // No block can leave before the gate opens, so once three are running the count cannot
        // drop below 3 and the wait does not miss the moment.
        threeRunning.wait(lock, [&] { return running.load() == 3; });
    }
    // Operations that are running still count: 3 held at the gate and 9 not yet started.
    EXPECT_EQ(queue->operationCount(), 12u);
    gate.open();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(started.load(), 12);
    // Equality checks both sides: no more than three ran together, and the queue did use all three
    // places.
    EXPECT_EQ(peak.load(), 3);
}

TEST_F(OperationQueueTest, DependenciesOrderOperationsAcrossQueues) {
    Watchdog watchdog("dependencies");
    auto first = std::make_shared<NSOperationQueue>();
    auto second = std::make_shared<NSOperationQueue>();
    Events events;
    auto a = NSBlockOperation::blockOperationWithBlock([&] { events.add("a"); });
    auto b = NSBlockOperation::blockOperationWithBlock([&] { events.add("b"); });
    auto c = NSBlockOperation::blockOperationWithBlock([&] { events.add("c"); });
    c->addDependency(b);
    b->addDependency(a);
    // Keeps a and b from starting, so c, which is alone on a running queue, is certain to be still
    // waiting for b when isReady is checked.
    first->setSuspended(true);
    second->addOperation(c);
    // b is added before a on purpose: the order must come from the dependencies and not from the
    // order of adding.
    first->addOperation(b);
    first->addOperation(a);
    EXPECT_FALSE(c->isReady());
    first->setSuspended(false);
    c->waitUntilFinished();
    EXPECT_EQ(events.list(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(OperationQueueTest, AConcurrentOperationHoldsItsPlaceUntilItAnnouncesFinished) {
    Watchdog watchdog("concurrent operation");
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    auto recorder = std::make_shared<KeyValueRecorder>(stateLine);
    auto request = std::make_shared<TestOperation>(TestOperation::Finishing::InBackground);
    // Writes into the same list as the state notices, so the final comparison also fixes where the
    // body runs between them.
    auto next = NSBlockOperation::blockOperationWithBlock([&] { recorder->add("next main"); });
    recorder->observe(request, {"isExecuting", "isFinished"}, NSKeyValueObservingOptionNew, "request");
    recorder->observe(next, {"isExecuting", "isFinished"}, NSKeyValueObservingOptionNew, "next");
    std::atomic<int> completions{0};
    request->setCompletionBlock([&] { ++completions; });

    queue->addOperation(request);
    queue->addOperation(next);
    recorder->waitForLines(1);  // the request is executing
    // With one place in the queue, the executing request and the waiting block both still count as
    // unfinished.
    EXPECT_EQ(queue->operationCount(), 2u);
    request->gate.open();
    queue->waitUntilAllOperationsAreFinished();

    // The request's isExecuting=0 does not free the place. The next operation may start only after
    // isFinished=1, so its first line has to come after that one.
    EXPECT_EQ(recorder->lines(), (std::vector<std::string>{
                                     "request isExecuting=1",
                                     "request isExecuting=0",
                                     "request isFinished=1",
                                     "next isExecuting=1",
                                     "next main",
                                     "next isExecuting=0",
                                     "next isFinished=1",
                                 }));
    // Read right after the wait returns, so the completion block must have run by then, and only
    // once.
    EXPECT_EQ(completions.load(), 1);
}

TEST_F(OperationQueueTest, CancelAllFinishesEveryOperationWithoutRunningIt) {
    Watchdog watchdog("cancel all");
    auto queue = std::make_shared<NSOperationQueue>();
    // Suspended so that none of the operations can start before they are cancelled.
    queue->setSuspended(true);
    std::atomic<int> ran{0}, completions{0};
    std::vector<std::shared_ptr<NSOperation>> operations;
    for (int i = 0; i < 5; ++i) {
        auto operation = NSBlockOperation::blockOperationWithBlock([&] { ++ran; });
        operation->setCompletionBlock([&] { ++completions; });
        operations.push_back(operation);
    }
    auto request = std::make_shared<TestOperation>(TestOperation::Finishing::InBackground);
    operations.push_back(request);
    // False means the call does not wait for the operations. Waiting here would block, because the
    // suspended queue starts nothing.
    queue->addOperations(operations, false);
    EXPECT_EQ(queue->operations(), operations);
    queue->cancelAllOperations();
    for (const auto& operation : operations) EXPECT_TRUE(operation->isCancelled());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 0);
    // Only the five block operations carry a completion block, and cancelling must not skip it.
    // The request has none, so its end is checked through isFinished.
    EXPECT_EQ(completions.load(), 5);
    EXPECT_TRUE(request->isFinished());
}

TEST_F(OperationQueueTest, OperationsRunOnWorkerThreadsThatKnowTheirQueue) {
    Watchdog watchdog("current queue");
    auto queue = std::make_shared<NSOperationQueue>();
    std::shared_ptr<NSOperationQueue> seen;
    bool onMain = true;
    // The final true makes the call wait for the block, so seen and onMain can be plain variables
    // read straight afterwards.
    queue->addOperations({NSBlockOperation::blockOperationWithBlock([&] {
                             seen = NSOperationQueue::currentQueue();
                             onMain = NSThread::isMainThread();
                         })},
                         true);
    EXPECT_EQ(seen, queue);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(NSOperationQueue::currentQueue(), NSOperationQueue::mainQueue()) << "on the main thread";
    // Starts out non-null, so the check below passes only if the other thread really stored an
    // empty result.
    std::shared_ptr<NSOperationQueue> elsewhere = queue;
    std::thread([&] { elsewhere = NSOperationQueue::currentQueue(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST_F(OperationQueueTest, OperationsAddedOneAfterAnotherReuseTheIdleWorker) {
    Watchdog watchdog("idle worker");
    auto queue = std::make_shared<NSOperationQueue>();
    auto ends = std::make_shared<Events>();
    std::vector<pid_t> threads;
    for (std::size_t i = 1; i <= 4; ++i) {
        pid_t thread = 0;
        {
            // The inner scope drops the test's own reference. What then keeps the operation alive
            // is the queue's side, and the destructor's "released" event tells when that has let
            // go as well.
            auto operation = std::make_shared<ThreadNotingOperation>(thread, ends);
            queue->addOperation(operation);
            operation->waitUntilFinished();
        }
        // Finishing is not enough to wait for: the worker may still be busy with the old operation
        // when waitUntilFinished returns, and an addition at that moment could rightly start a
        // second thread. Event number i belongs to operation number i, since one is released per
        // turn.
        ends->waitFor(i);  // the worker has returned from it and is free for the next one
        threads.push_back(thread);
    }
    // Shows that the shared thread is a worker and not the test's own thread, which would make the
    // ids equal too.
    EXPECT_NE(threads[0], gettid());
    for (std::size_t i = 1; i < threads.size(); ++i)
        EXPECT_EQ(threads[i], threads[0]) << "operation " << i + 1 << " started a thread of its own";
}

TEST_F(OperationQueueTest, AQueueLetGoOfWithWorkInItStillFinishesTheWork) {
    Watchdog watchdog("dropped queue");
    Gate gate;
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { gate.pass(); });
    std::weak_ptr<NSOperationQueue> watch;
    {
        auto queue = std::make_shared<NSOperationQueue>();
        watch = queue;
        queue->addOperation(operation);
    }
    // The gate still holds the operation, so the queue has unfinished work and must stay alive
    // although the test has dropped its only strong reference.
    EXPECT_FALSE(watch.expired());
    gate.open();
    operation->waitUntilFinished();
    EXPECT_TRUE(operation->isFinished());
}

TEST_F(OperationQueueTest, BadAdditionsRaise) {
    auto queue = std::make_shared<NSOperationQueue>();
    // Keeps the queued operation unfinished, so that adding it again is refused for being enqueued
    // and not for being finished.
    queue->setSuspended(true);
    auto queued = NSBlockOperation::blockOperationWithBlock([] {});
    queue->addOperation(queued);
    auto finished = NSBlockOperation::blockOperationWithBlock([] {});
    // Runs the block directly on this thread without a queue, which leaves the operation finished.
    finished->start();
    struct Case {
        std::shared_ptr<NSOperation> operation;
        const char* reason;
    } cases[] = {
        {nullptr, "nil"},
        {queued, "already enqueued on a queue"},
        {finished, "finished and cannot be enqueued"},
    };
    // Each case gets a fresh queue, so the refusal can come only from the state of the operation
    // itself.
    for (const auto& c : cases)
        EXPECT_RAISES_REASON(NSInvalidArgumentException, ::testing::HasSubstr(c.reason),
                             std::make_shared<NSOperationQueue>()->addOperation(c.operation));
    // Foundation uses -1 as the constant for the default limit, so -2 is the nearest negative
    // value that has to be refused.
    EXPECT_THROW(queue->setMaxConcurrentOperationCount(-2), NSExceptionError);
    // Takes the one queued operation off again: cancelled first, then the queue is released so it
    // can finish and the wait can end.
    queue->cancelAllOperations();
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
}

TEST_F(OperationQueueTest, TheMainQueueRunsOperationsOnTheMainThreadWhenTheMainRunLoopRuns) {
    auto main = NSOperationQueue::mainQueue();
    EXPECT_EQ(main->maxConcurrentOperationCount(), 1);
    // Needs no lock: the operations append on the main thread, and the test reads it there too.
    std::vector<int> order;
    std::atomic<bool> added{false};
    bool allOnMain = true;
    std::thread([&] {
        for (int i = 0; i < 5; ++i)
            main->addOperationWithBlock([&, i] {
                order.push_back(i);
                allOnMain = allOnMain && NSThread::isMainThread() &&
                            NSOperationQueue::currentQueue() == NSOperationQueue::mainQueue();
            });
        added = true;
    }).join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the main run loop does";
    // Waiting for the main queue on the main thread, or adding to it and waiting there.
    EXPECT_RAISES(NSInternalInconsistencyException, main->waitUntilAllOperationsAreFinished());
    // If the refused call had enqueued this block, 99 would appear in the order or the operation
    // count would stay above 0.
    auto refused = NSBlockOperation::blockOperationWithBlock([&] { order.push_back(99); });
    EXPECT_RAISES(NSInternalInconsistencyException, main->addOperations({refused}, true));
    runCurrentLoopUntil([&] { return order.size() == 5; }, "main queue operations");
    EXPECT_EQ(main->operationCount(), 0u) << "a refused call enqueues nothing";
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(allOnMain);
}

TEST_F(OperationQueueTest, ManyThreadsAddToOneQueue) {
    Watchdog watchdog("many producers");
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(4);
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t)
        producers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) queue->addOperationWithBlock([&] { ++done; });
        });
    // The producers must be done before the wait, or the queue could be empty for a moment between
    // two additions and the wait would return early. The total is then 4 times 50.
    for (auto& p : producers) p.join();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done.load(), 200);
}

namespace {
// An operation that keeps one state value under its own recursive lock and,
// still holding the lock, announces each change for the key of the new state
// and the key of the old one, nested; it can be paused while waiting.
class StatefulOperation : public NSOperation {
public:
    // The values are what state_ holds and what keyFor turns into the key to announce.
    enum State { Paused = -1, Ready = 1, Executing = 2, Finished = 3 };

    // Called by start() with lock_ held, on the thread that starts the operation. It may call
    // finish() on the same operation because the lock is recursive. If it returns without doing
    // so, the operation stays executing until someone else finishes it.
    std::function<void(StatefulOperation&)> onStart;

    bool isConcurrent() const override { return true; }
    bool isReady() const override {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // Both must hold: the operation's own state and the base class's view, which covers
        // dependencies. A paused operation is therefore not ready even when nothing blocks it.
        return state_ == Ready && NSOperation::isReady();
    }
    bool isExecuting() const override {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        return state_ == Executing;
    }
    bool isFinished() const override {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        return state_ == Finished;
    }
    void start() override {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // A start while paused, already running or finished does nothing and announces nothing.
        if (!isReady()) return;
        setState(Executing);
        // A cancelled operation still passes through Executing, so its observers see the same
        // sequence of keys, but onStart is skipped.
        if (isCancelled()) {
            setState(Finished);
            return;
        }
        if (onStart) onStart(*this);
    }
    void pause() {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // Only an operation that has not started can be paused. In other states the call has no
        // effect.
        if (state_ == Ready) setState(Paused);
    }
    void resume() {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        if (state_ == Paused) setState(Ready);
    }
    void finish() {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        // Taking the lock makes a finish from another thread wait until a start() in progress has
        // returned.
        setState(Finished);
    }

private:
    static std::string keyFor(int state) {
        switch (state) {
            case Paused:
                return "isPaused";
            case Ready:
                return "isReady";
            case Executing:
                return "isExecuting";
            case Finished:
                return "isFinished";
            default:
                return "state";
        }
    }
    void setState(int state) {
        std::lock_guard<std::recursive_mutex> lock(lock_);
        std::string newKey = keyFor(state), oldKey = keyFor(state_);
        // From Ready to Executing the order is: will isExecuting, will isReady, store, did
        // isReady, did isExecuting. Both did-calls come after the store, so an observer that asks
        // the operation back sees the new state. These calls run with lock_ held, and observers
        // asking on this thread get in only because the lock is recursive.
        willChangeValueForKey(newKey);
        willChangeValueForKey(oldKey);
        state_ = state;
        didChangeValueForKey(oldKey);
        didChangeValueForKey(newKey);
    }

    // Mutable so that the const state queries can lock it.
    mutable std::recursive_mutex lock_;
    int state_ = Ready;
};
}  // namespace

TEST_F(OperationQueueTest, TheQueueFollowsPauseAndResumeOfAnOperationByItsNotices) {
    Watchdog watchdog("paused operation");
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(1);
    // Lets both operations be added and the first one paused before the queue can start anything.
    queue->setSuspended(true);
    Events events;
    auto paused = std::make_shared<StatefulOperation>();
    auto other = std::make_shared<StatefulOperation>();
    paused->onStart = [&](StatefulOperation&) { events.add("paused one started"); };
    other->onStart = [&](StatefulOperation& self) {
        events.add("other started");
        self.finish();
    };
    queue->addOperation(paused);
    queue->addOperation(other);
    paused->pause();
    queue->setSuspended(false);
    events.waitFor(1);
    other->waitUntilFinished();
    auto waiting = queue->operations();
    // The queue has a single place, yet the paused operation ahead in line did not use it up: the
    // other one ran to its end, and the paused one is still listed.
    EXPECT_NE(std::find(waiting.begin(), waiting.end(), paused), waiting.end());
    EXPECT_FALSE(paused->isExecuting());
    EXPECT_EQ(events.list(), (std::vector<std::string>{"other started"}));

    paused->resume();  // announced as isReady: the queue starts it
    events.waitFor(2);
    EXPECT_EQ(events.list(), (std::vector<std::string>{"other started", "paused one started"}));
    // The event is added inside onStart, so start() may still hold the operation's lock on the
    // worker. The finish from this new thread waits for it and then ends the operation.
    std::thread([&] { paused->finish(); }).join();
    queue->waitUntilAllOperationsAreFinished();
}

TEST_F(OperationQueueTest, OperationsThatAnnounceUnderTheirOwnLocksDoNotDeadlockTheQueue) {
    Watchdog watchdog("operations announcing under their locks");
    auto queue = std::make_shared<NSOperationQueue>();
    queue->setMaxConcurrentOperationCount(4);
    std::mutex mutex;
    std::vector<std::shared_ptr<StatefulOperation>> started;
    std::condition_variable startedChanged;
    constexpr int kCount = 24;
    std::vector<std::shared_ptr<StatefulOperation>> operations;
    for (int i = 0; i < kCount; ++i) {
        auto operation = std::make_shared<StatefulOperation>();
        operation->onStart = [&](StatefulOperation& self) {
            // Runs inside start(), so the operation's lock is held when this mutex is taken. The
            // order is operation lock first, mutex second.
            std::lock_guard<std::mutex> lock(mutex);
            // Stores an owning pointer, so the operation stays alive until a finisher has taken
            // it.
            started.push_back(std::static_pointer_cast<StatefulOperation>(self.NSObject::self()));
            startedChanged.notify_all();
        };
        // Builds four chains of six: operation 9 waits for 5, which waits for 1. Each finish can
        // thus make another operation ready while the other chains are moving.
        if (i >= 4) operation->addDependency(operations[i - 4]);
        operations.push_back(operation);
    }
    for (const auto& operation : operations) queue->addOperation(operation);
    // Three threads finish whatever has started, each finishing under the
    // operation's lock while the queue asks the others whether they are ready.
    std::atomic<int> finished{0};
    std::vector<std::thread> finishers;
    for (int t = 0; t < 3; ++t)
        finishers.emplace_back([&] {
            for (;;) {
                std::shared_ptr<StatefulOperation> next;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    startedChanged.wait(lock, [&] { return !started.empty() || finished.load() == kCount; });
                    // The wait ended with nothing to take, so all 24 are finished and this thread
                    // can leave.
                    if (started.empty()) return;
                    next = std::move(started.back());
                    started.pop_back();
                }
                // Called after the mutex is released. With it held, this thread would wait for the
                // operation's lock while a worker in onStart holds that lock and waits for the
                // mutex.
                next->finish();
                // Only the thread that brings the count to 24 wakes the rest. It then goes round
                // once more and leaves by the empty list itself.
                if (++finished == kCount) {
                    std::lock_guard<std::mutex> lock(mutex);  // a finisher about to wait cannot miss it
                    startedChanged.notify_all();
                }
            }
        });
    for (auto& f : finishers) f.join();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(finished.load(), kCount);
}
