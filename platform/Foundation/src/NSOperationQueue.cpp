#include "Foundation/NSOperationQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "Foundation/Dispatch.h"
#include "Foundation/NSAwaitedWork.h"
#include "Foundation/NSException.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSThread.h"

namespace {
// Most operations an ordinary queue runs at once, and most worker threads it keeps.
constexpr long kMaxWorkers = 64;
// A worker with nothing to do waits this long for more before it ends, so that
// operations added one after another reuse it instead of starting a thread each.
constexpr std::chrono::seconds kIdleWorkerLifetime{5};

thread_local std::weak_ptr<NSOperationQueue> currentQueueOfThread;

class CurrentQueueScope {
public:
    explicit CurrentQueueScope(std::weak_ptr<NSOperationQueue> queue) : previous_(std::move(currentQueueOfThread)) {
        currentQueueOfThread = std::move(queue);
    }
    ~CurrentQueueScope() { currentQueueOfThread = std::move(previous_); }

private:
    std::weak_ptr<NSOperationQueue> previous_;
};
}  // namespace

struct NSOperationQueue::State : std::enable_shared_from_this<State> {
    struct Item {
        std::shared_ptr<NSOperation> operation;
        bool started;  // counted in running
    };

    // Receives the state notices of the operations in the queue.
    class Watcher : public NSKeyValueObserver {
    public:
        explicit Watcher(std::weak_ptr<State> state) : state_(std::move(state)) {}
        void observeValueForKeyPath(const std::string& keyPath, const id& object, const std::shared_ptr<NSDictionary>&,
                                    void*) override {
            auto state = state_.lock();
            auto operation = std::dynamic_pointer_cast<NSOperation>(object);
            if (!state || !operation) return;
            if (keyPath == "isFinished")
                state->finished(operation);
            else if (keyPath == "isExecuting")
                state->executing(operation);
            else
                state->wake();
        }

    private:
        std::weak_ptr<State> state_;
    };

    explicit State(bool main) : isMain(main), maxCount(main ? 1 : NSOperationQueueDefaultMaxConcurrentOperationCount) {}

    const bool isMain;
    std::shared_ptr<Watcher> watcher;

    mutable std::mutex mutex;  // guards everything below
    std::condition_variable emptied;
    std::condition_variable workArrived;  // idle workers wait on it
    std::vector<Item> items;
    std::deque<std::shared_ptr<NSOperation>> toStart;
    long running = 0;
    long maxCount;
    bool suspended = false;
    std::string name;
    bool passRequested = false;
    bool drainPosted = false;  // main queue: a drain is queued on the main queue
    long workers = 0;
    long busyWorkers = 0;
    long idleWorkers = 0;  // waiting on workArrived
    std::weak_ptr<NSOperationQueue> owner;
    std::shared_ptr<NSOperationQueue> keepAlive;  // set while items is not empty

    long limit() const { return maxCount < 0 ? kMaxWorkers : maxCount; }

    // Asks for another look at which operations can start.
    void wake() {
        std::unique_lock<std::mutex> lock(mutex);
        passRequested = true;
        if (isMain) {
            if (drainPosted) return;
            drainPosted = true;
            lock.unlock();
            dispatch_async(dispatch_get_main_queue(), [self = shared_from_this()] { self->drainOnMainThread(); });
            return;
        }
        // A pass only starts operations that wait for a place: without one (a running operation
        // announcing its own state change) a new thread would find nothing to do. The busy workers
        // look again (passRequested) when their operations return.
        if (!hasOperationWaitingForPlace()) return;
        const bool wakeIdle = spawnWorkers(1);
        lock.unlock();
        // Signalled after the unlock: a worker woken under the lock would only block on it again.
        if (wakeIdle) workArrived.notify_one();
    }

    // An operation not started yet while there is room to start it (mutex held).
    bool hasOperationWaitingForPlace() const {
        if (suspended || running >= limit()) return false;
        return std::any_of(items.begin(), items.end(), [](const Item& item) { return !item.started; });
    }

    // Makes sure `wanted` workers are free to take work (mutex held). Idle workers count as
    // free; returns whether one waits on workArrived, which the caller signals after unlocking.
    bool spawnWorkers(std::size_t wanted) {
        while (static_cast<std::size_t>(workers - busyWorkers) < wanted && workers < kMaxWorkers) {
            ++workers;
            std::thread([self = shared_from_this()] { self->work(); }).detach();
        }
        return wanted > 0 && idleWorkers > 0;
    }

    // Work for a free worker: a pass asked for, or an operation claimed and not taken yet.
    bool hasWorkForWorker() const { return passRequested || !toStart.empty(); }

    void work() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (passRequested) {
                passRequested = false;
                lock.unlock();
                pass();
                lock.lock();
                // This worker takes one of the claimed operations itself.
                if (spawnWorkers(toStart.size()) && toStart.size() > 1) {
                    lock.unlock();
                    workArrived.notify_all();
                    lock.lock();
                }
                continue;
            }
            if (!toStart.empty()) {
                auto operation = std::move(toStart.front());
                toStart.pop_front();
                ++busyWorkers;
                lock.unlock();
                // Awaited work while it runs (NSAwaitedWorkCount); the loads of one that goes on
                // after its start are counted by themselves.
                NSAwaitedWorkBegin();
                run(operation);
                lock.lock();
                --busyWorkers;
                // Released without the mutex (its destructor may reach the queue), once this
                // worker counts as free again: who sees it go may add work it takes.
                lock.unlock();
                operation.reset();
                NSAwaitedWorkEnd();
                lock.lock();
                continue;
            }
            ++idleWorkers;
            const bool more = workArrived.wait_for(lock, kIdleWorkerLifetime, [this] { return hasWorkForWorker(); });
            --idleWorkers;
            if (!more) break;
        }
        --workers;
    }

    void drainOnMainThread() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            if (passRequested) {
                passRequested = false;
                lock.unlock();
                pass();
                lock.lock();
                continue;
            }
            if (!toStart.empty()) {
                auto operation = std::move(toStart.front());
                toStart.pop_front();
                lock.unlock();
                run(operation);
                operation.reset();
                lock.lock();
                continue;
            }
            drainPosted = false;
            break;
        }
    }

    void run(const std::shared_ptr<NSOperation>& operation) {
        std::weak_ptr<NSOperationQueue> queue;
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue = owner;
        }
        CurrentQueueScope scope(std::move(queue));
        operation->start();
    }

    // Claims the ready operations there is room for, in queue order. Readiness
    // is asked without holding the mutex: operations take their own locks.
    void pass() {
        std::vector<std::shared_ptr<NSOperation>> candidates;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (suspended || running >= limit()) return;
            for (const auto& item : items)
                if (!item.started) candidates.push_back(item.operation);
        }
        for (const auto& operation : candidates) {
            if (!operation->isReady()) continue;
            std::lock_guard<std::mutex> lock(mutex);
            if (suspended || running >= limit()) break;
            auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.operation == operation; });
            if (it == items.end() || it->started) continue;
            it->started = true;
            ++running;
            toStart.push_back(operation);
        }
    }

    void executing(const std::shared_ptr<NSOperation>& operation) {
        if (!operation->isExecuting()) return;
        // Started by someone else: it takes a place all the same.
        std::lock_guard<std::mutex> lock(mutex);
        auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.operation == operation; });
        if (it == items.end() || it->started) return;
        it->started = true;
        ++running;
    }

    void finished(const std::shared_ptr<NSOperation>& operation) {
        if (!operation->isFinished()) return;
        std::shared_ptr<NSOperationQueue> released;  // may be the last reference to the queue
        bool more;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = std::find_if(items.begin(), items.end(), [&](const Item& i) { return i.operation == operation; });
            if (it == items.end()) return;
            if (it->started) --running;
            items.erase(it);
            more = !items.empty();
            if (!more) {
                released = std::move(keepAlive);
                emptied.notify_all();
            }
        }
        for (const char* key : {"isReady", "isExecuting", "isFinished"}) {
            try {
                operation->removeObserver(watcher.get(), key);
            } catch (const NSExceptionError&) {}
        }
        if (more) wake();
    }
};

NSOperationQueue::NSOperationQueue() : NSOperationQueue(false) {}

NSOperationQueue::NSOperationQueue(bool main) : state_(std::make_shared<State>(main)) {
    state_->watcher = std::make_shared<State::Watcher>(state_);
    if (main) {
        state_->name = "NSOperationQueue Main Queue";
    } else {
        char address[32];
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
        state_->name = std::string("NSOperationQueue ") + address;
    }
}

NSOperationQueue::~NSOperationQueue() = default;

std::shared_ptr<NSOperationQueue> NSOperationQueue::mainQueue() {
    static auto* queue = new std::shared_ptr<NSOperationQueue>(new NSOperationQueue(true));
    return *queue;
}

std::shared_ptr<NSOperationQueue> NSOperationQueue::currentQueue() {
    if (auto queue = currentQueueOfThread.lock()) return queue;
    if (NSThread::isMainThread()) return mainQueue();
    return nullptr;
}

void NSOperationQueue::addOperation(const std::shared_ptr<NSOperation>& operation) {
    const std::string where = "-[" + className() + " addOperation:]: ";
    if (!operation) NSException::raise(NSInvalidArgumentException, where + "operation is nil");
    if (operation->isFinished())
        NSException::raise(NSInvalidArgumentException, where + "operation is finished and cannot be enqueued");
    if (operation->isExecuting())
        NSException::raise(NSInvalidArgumentException, where + "operation is executing and cannot be enqueued");
    if (!operation->markEnqueued())
        NSException::raise(NSInvalidArgumentException, where + "operation is already enqueued on a queue");

    auto self = std::dynamic_pointer_cast<NSOperationQueue>(weak_from_this().lock());
    for (const char* key : {"isFinished", "isReady", "isExecuting"})
        operation->addObserver(state_->watcher, key, 0, nullptr);
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (self) {
            state_->owner = self;
            if (!state_->keepAlive) state_->keepAlive = self;
        }
        state_->items.push_back({operation, false});
    }
    if (operation->isFinished()) state_->finished(operation);
    state_->wake();
}

void NSOperationQueue::addOperations(const std::vector<std::shared_ptr<NSOperation>>& operations,
                                     bool waitUntilFinished) {
    if (waitUntilFinished && isMainQueueOnMainThread())
        NSException::raise(NSInternalInconsistencyException,
                           "-[NSOperationQueue addOperations:waitUntilFinished:]: the main queue cannot be waited for "
                           "on the main thread");
    for (const auto& operation : operations) addOperation(operation);
    if (!waitUntilFinished) return;
    for (const auto& operation : operations) operation->waitUntilFinished();
}

// Waiting for the main queue on the main thread could never end: its operations run there.
bool NSOperationQueue::isMainQueueOnMainThread() const { return state_->isMain && NSThread::isMainThread(); }

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

std::vector<std::shared_ptr<NSOperation>> NSOperationQueue::operations() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    std::vector<std::shared_ptr<NSOperation>> result;
    result.reserve(state_->items.size());
    for (const auto& item : state_->items) result.push_back(item.operation);
    return result;
}

std::size_t NSOperationQueue::operationCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->items.size();
}

void NSOperationQueue::cancelAllOperations() {
    for (const auto& operation : operations()) operation->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock<std::mutex> lock(state_->mutex);
    if (state_->items.empty()) return;
    if (isMainQueueOnMainThread())
        NSException::raise(NSInternalInconsistencyException,
                           "-[NSOperationQueue waitUntilAllOperationsAreFinished]: the main queue cannot be waited for "
                           "on the main thread");
    state_->emptied.wait(lock, [this] { return state_->items.empty(); });
}

long NSOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->maxCount;
}

void NSOperationQueue::setMaxConcurrentOperationCount(long count) {
    if (count < NSOperationQueueDefaultMaxConcurrentOperationCount)
        NSException::raise(NSInvalidArgumentException, "-[NSOperationQueue setMaxConcurrentOperationCount:]: count (" +
                                                           std::to_string(count) + ") cannot be negative");
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->isMain) return;
        state_->maxCount = count;
    }
    state_->wake();
}

bool NSOperationQueue::isSuspended() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->suspended;
}

void NSOperationQueue::setSuspended(bool suspended) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->suspended = suspended;
    }
    if (!suspended) state_->wake();
}

std::string NSOperationQueue::name() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->name;
}

void NSOperationQueue::setName(std::string name) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->name = std::move(name);
}
