/*
 * Runs a unit of work once and announces each state change through key-value observing. An
 * operation observes its own finish, which runs the completion block and then releases waiters,
 * and the finish of its dependencies, which it re-announces as a change of its own readiness.
 * State flags are atomics, while dependencies and completion data share a mutex that is released
 * before observers or blocks run, since these may call back into the operation. The block-based
 * variant supplies its work as a list of functions run in order.
 */
#include "Foundation/NSOperation.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNumber.h"

namespace {
// Only the addresses of these two matter: passed as observation contexts, they tell the two kinds
// of notice apart.
int ownFinishedContext;
int dependencyFinishedContext;
}  // namespace

// Follows the operation's own "isFinished" (for the completion block and the
// waiters) and that of its dependencies (for its readiness).
class NSOperation::Watcher : public NSKeyValueObserver {
public:
    explicit Watcher(NSOperation* operation) : operation_(operation) {}

    // The owner is held weakly, so the watcher does not keep the operation alive. A live owner is
    // not replaced.
    void setOwner(const std::shared_ptr<NSOperation>& owner) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (owner_.expired()) owner_ = owner;
    }

    void observeValueForKeyPath(const std::string&, const id&, const std::shared_ptr<NSDictionary>& change,
                                void* context) override {
        if (context == &ownFinishedContext) {
            // Announced by the operation itself, which is alive while it announces.
            operation_->finishedNotice();
        } else if (context == &dependencyFinishedContext) {
            // A dependency may finish on another thread while this operation is being released.
            // The strong reference keeps it alive during the notice; if it is already gone, the
            // notice is dropped.
            std::shared_ptr<NSOperation> owner;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                owner = owner_.lock();
            }
            if (!owner) return;
            // Dependencies are observed with the prior option, so each finish arrives twice:
            // before the change, with this flag, and after it.
            auto prior = as<NSNumber>(change->objectForKey(NSKeyValueChangeNotificationIsPriorKey));
            owner->dependencyNotice(prior && prior->boolValue());
        }
    }

private:
    NSOperation* operation_;
    std::mutex mutex_;
    std::weak_ptr<NSOperation> owner_;
};

struct NSOperation::Core {
    std::atomic<bool> executing{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
    // Claims the right to start: of two simultaneous callers, only one sees false in the exchange.
    std::atomic<bool> started{false};
    // Claims the cancellation, before cancelled itself changes, so that its notices are sent once.
    std::atomic<bool> cancelling{false};
    std::atomic<bool> enqueued{false};  // added to a queue (once in its life)

    mutable std::mutex mutex;  // guards the fields below
    std::condition_variable finishedCondition;
    std::function<void()> completionBlock;
    std::vector<std::shared_ptr<NSOperation>> dependencies;
    // Differs from finished: it becomes true only after the completion block has returned or
    // thrown.
    bool completed = false;  // the finished notice was handled
    bool completing = false;
    std::thread::id completionThread;
};

NSOperation::NSOperation() : watcher_(std::make_shared<Watcher>(this)), core_(std::make_unique<Core>()) {
    // The constructor cannot obtain a shared reference to the object, so the watcher starts with
    // the raw pointer and gets its weak owner in addDependency().
    addObserver(watcher_, "isFinished", 0, &ownFinishedContext);
}

NSOperation::~NSOperation() {
    // Dependencies can outlive this operation and would keep its watcher registered. The exception
    // is swallowed because a destructor must not let it escape.
    for (const auto& dependency : core_->dependencies) {
        try {
            dependency->removeObserver(watcher_.get(), "isFinished", &dependencyFinishedContext);
        } catch (const NSExceptionError&) {}
    }
}

// Runs main() on the calling thread and returns once the operation has finished. A finished
// operation is left alone, and one already started raises.
void NSOperation::start() {
    if (isFinished()) return;
    if (isExecuting() || core_->started.exchange(true))
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " start]: receiver is already executing");
    if (!isCancelled() && !isReady()) {
        // Gives the claim back, so that a later start() can succeed once the dependencies have
        // finished.
        core_->started = false;
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " start]: receiver is not yet ready to execute");
    }
    // A cancelled operation still has to finish, or its waiters and dependents would wait forever.
    // It does so without running main() or becoming executing.
    if (isCancelled()) {
        willChangeValueForKey("isFinished");
        core_->finished = true;
        didChangeValueForKey("isFinished");
        return;
    }
    willChangeValueForKey("isExecuting");
    core_->executing = true;
    didChangeValueForKey("isExecuting");

    // Both announcements open before either flag changes and close after both have, so no observer
    // notified at the end sees one flag updated without the other.
    auto finish = [this] {
        willChangeValueForKey("isExecuting");
        willChangeValueForKey("isFinished");
        core_->executing = false;
        core_->finished = true;
        didChangeValueForKey("isExecuting");
        didChangeValueForKey("isFinished");
    };
    try {
        main();
    } catch (...) {
        // An exception from main() also counts as finishing, which releases waiters before it
        // travels on to the caller.
        finish();
        throw;
    }
    finish();
}

void NSOperation::main() {}

// Only sets a flag and announces it; a main() already running is not interrupted and has to check
// isCancelled() itself.
void NSOperation::cancel() {
    if (isFinished() || core_->cancelling.exchange(true)) return;
    // A cancelled operation no longer waits for its dependencies.
    bool waiting = !isReady();
    willChangeValueForKey("isCancelled");
    if (waiting) willChangeValueForKey("isReady");
    core_->cancelled = true;
    if (waiting) didChangeValueForKey("isReady");
    didChangeValueForKey("isCancelled");
}

bool NSOperation::isReady() const {
    if (core_->cancelled) return true;
    std::vector<std::shared_ptr<NSOperation>> dependencies;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // Copied so that the dependencies are queried without holding this operation's mutex. An
        // empty list means ready.
        dependencies = core_->dependencies;
    }
    for (const auto& dependency : dependencies)
        if (!dependency->isFinished()) return false;
    return true;
}

bool NSOperation::isExecuting() const { return core_->executing; }
bool NSOperation::isFinished() const { return core_->finished; }
bool NSOperation::isCancelled() const { return core_->cancelled; }
bool NSOperation::isConcurrent() const { return false; }

std::function<void()> NSOperation::completionBlock() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->completionBlock;
}

void NSOperation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard<std::mutex> lock(core_->mutex);
    core_->completionBlock = std::move(block);
}

void NSOperation::addDependency(const std::shared_ptr<NSOperation>& operation) {
    if (!operation)
        NSException::raise(NSInvalidArgumentException, "*** -[" + className() + " addDependency:]: operation is nil");
    if (operation.get() == this)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " addDependency:]: an operation cannot depend on itself");
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        for (const auto& d : core_->dependencies)
            if (d == operation) return;
    }
    // The owner must be known before the dependency is observed, or a finish arriving in between
    // would be dropped. A dependency that has already finished needs no notice, since isReady()
    // asks it directly.
    if (auto owner = std::dynamic_pointer_cast<NSOperation>(weak_from_this().lock())) watcher_->setOwner(owner);
    willChangeValueForKey("isReady");
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        core_->dependencies.push_back(operation);
    }
    operation->addObserver(watcher_, "isFinished", NSKeyValueObservingOptionPrior, &dependencyFinishedContext);
    didChangeValueForKey("isReady");
}

// Removing an operation that is not listed changes nothing, though the readiness notices are still
// sent.
void NSOperation::removeDependency(const std::shared_ptr<NSOperation>& operation) {
    if (!operation) return;
    bool found = false;
    willChangeValueForKey("isReady");
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        for (auto it = core_->dependencies.begin(); it != core_->dependencies.end(); ++it) {
            if (*it == operation) {
                core_->dependencies.erase(it);
                found = true;
                break;
            }
        }
    }
    // Done only if it was listed, because only listed dependencies were given the observer, and
    // outside the mutex.
    if (found) operation->removeObserver(watcher_.get(), "isFinished", &dependencyFinishedContext);
    didChangeValueForKey("isReady");
}

std::vector<std::shared_ptr<NSOperation>> NSOperation::dependencies() const {
    std::lock_guard<std::mutex> lock(core_->mutex);
    return core_->dependencies;
}

void NSOperation::waitUntilFinished() {
    std::unique_lock<std::mutex> lock(core_->mutex);
    // Called from the completion block itself: the operation has finished.
    if (core_->completing && core_->completionThread == std::this_thread::get_id()) return;
    // Waits for completed rather than finished, so callers return after the completion block. It
    // stays true, so later calls return at once.
    core_->finishedCondition.wait(lock, [this] { return core_->completed; });
}

// Reached through the watcher on the thread that announces the finish.
void NSOperation::finishedNotice() {
    if (!isFinished()) return;
    std::function<void()> block;
    {
        std::lock_guard<std::mutex> lock(core_->mutex);
        // Lets the block run once, even if another finish notice arrives during or after it.
        if (core_->completed || core_->completing) return;
        core_->completing = true;
        core_->completionThread = std::this_thread::get_id();
        // Copied so that it runs unlocked: it may then call waitUntilFinished() or
        // setCompletionBlock() without deadlock.
        block = core_->completionBlock;
    }
    auto done = [this] {
        {
            std::lock_guard<std::mutex> lock(core_->mutex);
            core_->completed = true;
            core_->completing = false;
            core_->completionThread = std::thread::id();
        }
        core_->finishedCondition.notify_all();
    };
    try {
        if (block) block();
    } catch (...) {
        // Waiters are released even if the block throws.
        done();
        throw;
    }
    done();
}

// If A depends on B, B's two finish notices open and close a change of A's isReady, so B's flag
// flips between them. The pairing must stay balanced.
void NSOperation::dependencyNotice(bool prior) {
    if (prior)
        willChangeValueForKey("isReady");
    else
        didChangeValueForKey("isReady");
}

// Serves the state keys that observers use; any other key goes to the base class, which raises.
id NSOperation::valueForKey(const std::string& key) {
    if (key == "isReady") return NSBool(isReady());
    if (key == "isExecuting") return NSBool(isExecuting());
    if (key == "isFinished") return NSBool(isFinished());
    if (key == "isCancelled") return NSBool(isCancelled());
    if (key == "isConcurrent") return NSBool(isConcurrent());
    if (key == "isAsynchronous") return NSBool(isAsynchronous());
    return NSObject::valueForKey(key);
}

// The exchange returns the old value, so only the first call yields true. The mark is never
// cleared, so an operation cannot be queued again.
bool NSOperation::markEnqueued() { return !core_->enqueued.exchange(true); }

struct NSBlockOperation::Blocks {
    mutable std::mutex mutex;
    std::vector<std::function<void()>> list;
};

NSBlockOperation::NSBlockOperation() : blocks_(std::make_unique<Blocks>()) {}

NSBlockOperation::~NSBlockOperation() = default;

std::shared_ptr<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
    auto operation = std::make_shared<NSBlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block)
        NSException::raise(NSInvalidArgumentException, "*** -[NSBlockOperation addExecutionBlock:]: block is nil");
    // main() works on a copy of the list, so a block added after it began would not run.
    if (isExecuting() || isFinished())
        NSException::raise(NSInvalidArgumentException,
                           "*** -[NSBlockOperation addExecutionBlock:]: blocks cannot be added after the operation has "
                           "started executing or finished");
    std::lock_guard<std::mutex> lock(blocks_->mutex);
    blocks_->list.push_back(std::move(block));
}

std::vector<std::function<void()>> NSBlockOperation::executionBlocks() const {
    std::lock_guard<std::mutex> lock(blocks_->mutex);
    return blocks_->list;
}

// Blocks run one after another on the calling thread, in the order they were added. If one throws,
// the rest are skipped and start() still marks the operation finished.
void NSBlockOperation::main() {
    for (const auto& block : executionBlocks()) block();
}
