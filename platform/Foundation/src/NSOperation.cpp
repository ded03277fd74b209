#include "Foundation/NSOperation.h"

#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSNumber.h"

namespace {
int ownFinishedContext;
int dependencyFinishedContext;
}  // namespace

// Follows the operation's own "isFinished" (for the completion block and the
// waiters) and that of its dependencies (for its readiness).
class NSOperation::Watcher : public NSKeyValueObserver {
public:
    explicit Watcher(NSOperation* operation) : operation_(operation) {}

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
            std::shared_ptr<NSOperation> owner;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                owner = owner_.lock();
            }
            if (!owner) return;
            auto prior = as<NSNumber>(change->objectForKey(NSKeyValueChangeNotificationIsPriorKey));
            owner->dependencyNotice(prior && prior->boolValue());
        }
    }

private:
    NSOperation* operation_;
    std::mutex mutex_;
    std::weak_ptr<NSOperation> owner_;
};

NSOperation::NSOperation() : watcher_(std::make_shared<Watcher>(this)) {
    addObserver(watcher_, "isFinished", 0, &ownFinishedContext);
}

NSOperation::~NSOperation() {
    for (const auto& dependency : dependencies_) {
        try {
            dependency->removeObserver(watcher_.get(), "isFinished", &dependencyFinishedContext);
        } catch (const NSExceptionError&) {}
    }
}

void NSOperation::start() {
    if (isFinished()) return;
    if (isExecuting() || started_.exchange(true))
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " start]: receiver is already executing");
    if (!isCancelled() && !isReady()) {
        started_ = false;
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " start]: receiver is not yet ready to execute");
    }
    if (isCancelled()) {
        willChangeValueForKey("isFinished");
        finished_ = true;
        didChangeValueForKey("isFinished");
        return;
    }
    willChangeValueForKey("isExecuting");
    executing_ = true;
    didChangeValueForKey("isExecuting");

    auto finish = [this] {
        willChangeValueForKey("isExecuting");
        willChangeValueForKey("isFinished");
        executing_ = false;
        finished_ = true;
        didChangeValueForKey("isExecuting");
        didChangeValueForKey("isFinished");
    };
    try {
        main();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void NSOperation::main() {}

void NSOperation::cancel() {
    if (isFinished() || cancelling_.exchange(true)) return;
    // A cancelled operation no longer waits for its dependencies.
    bool waiting = !isReady();
    willChangeValueForKey("isCancelled");
    if (waiting) willChangeValueForKey("isReady");
    cancelled_ = true;
    if (waiting) didChangeValueForKey("isReady");
    didChangeValueForKey("isCancelled");
}

bool NSOperation::isReady() const {
    if (cancelled_) return true;
    std::vector<std::shared_ptr<NSOperation>> dependencies;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dependencies = dependencies_;
    }
    for (const auto& dependency : dependencies)
        if (!dependency->isFinished()) return false;
    return true;
}

bool NSOperation::isExecuting() const { return executing_; }
bool NSOperation::isFinished() const { return finished_; }
bool NSOperation::isCancelled() const { return cancelled_; }
bool NSOperation::isConcurrent() const { return false; }

std::function<void()> NSOperation::completionBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return completionBlock_;
}

void NSOperation::setCompletionBlock(std::function<void()> block) {
    std::lock_guard<std::mutex> lock(mutex_);
    completionBlock_ = std::move(block);
}

void NSOperation::addDependency(const std::shared_ptr<NSOperation>& operation) {
    if (!operation)
        NSException::raise(NSInvalidArgumentException, "*** -[" + className() + " addDependency:]: operation is nil");
    if (operation.get() == this)
        NSException::raise(NSInvalidArgumentException,
                           "*** -[" + className() + " addDependency:]: an operation cannot depend on itself");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& d : dependencies_)
            if (d == operation) return;
    }
    if (auto owner = std::dynamic_pointer_cast<NSOperation>(weak_from_this().lock())) watcher_->setOwner(owner);
    willChangeValueForKey("isReady");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dependencies_.push_back(operation);
    }
    operation->addObserver(watcher_, "isFinished", NSKeyValueObservingOptionPrior, &dependencyFinishedContext);
    didChangeValueForKey("isReady");
}

void NSOperation::removeDependency(const std::shared_ptr<NSOperation>& operation) {
    if (!operation) return;
    bool found = false;
    willChangeValueForKey("isReady");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = dependencies_.begin(); it != dependencies_.end(); ++it) {
            if (*it == operation) {
                dependencies_.erase(it);
                found = true;
                break;
            }
        }
    }
    if (found) operation->removeObserver(watcher_.get(), "isFinished", &dependencyFinishedContext);
    didChangeValueForKey("isReady");
}

std::vector<std::shared_ptr<NSOperation>> NSOperation::dependencies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return dependencies_;
}

void NSOperation::waitUntilFinished() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Called from the completion block itself: the operation has finished.
    if (completing_ && completionThread_ == std::this_thread::get_id()) return;
    finishedCondition_.wait(lock, [this] { return completed_; });
}

void NSOperation::finishedNotice() {
    if (!isFinished()) return;
    std::function<void()> block;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (completed_ || completing_) return;
        completing_ = true;
        completionThread_ = std::this_thread::get_id();
        block = completionBlock_;
    }
    auto done = [this] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            completed_ = true;
            completing_ = false;
            completionThread_ = std::thread::id();
        }
        finishedCondition_.notify_all();
    };
    try {
        if (block) block();
    } catch (...) {
        done();
        throw;
    }
    done();
}

void NSOperation::dependencyNotice(bool prior) {
    if (prior)
        willChangeValueForKey("isReady");
    else
        didChangeValueForKey("isReady");
}

id NSOperation::valueForKey(const std::string& key) {
    if (key == "isReady") return NSBool(isReady());
    if (key == "isExecuting") return NSBool(isExecuting());
    if (key == "isFinished") return NSBool(isFinished());
    if (key == "isCancelled") return NSBool(isCancelled());
    if (key == "isConcurrent") return NSBool(isConcurrent());
    if (key == "isAsynchronous") return NSBool(isAsynchronous());
    return NSObject::valueForKey(key);
}

std::shared_ptr<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
    auto operation = std::make_shared<NSBlockOperation>();
    operation->addExecutionBlock(std::move(block));
    return operation;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block)
        NSException::raise(NSInvalidArgumentException, "*** -[NSBlockOperation addExecutionBlock:]: block is nil");
    if (isExecuting() || isFinished())
        NSException::raise(NSInvalidArgumentException,
                           "*** -[NSBlockOperation addExecutionBlock:]: blocks cannot be added after the operation has "
                           "started executing or finished");
    std::lock_guard<std::mutex> lock(blocksMutex_);
    blocks_.push_back(std::move(block));
}

std::vector<std::function<void()>> NSBlockOperation::executionBlocks() const {
    std::lock_guard<std::mutex> lock(blocksMutex_);
    return blocks_;
}

void NSBlockOperation::main() {
    for (const auto& block : executionBlocks()) block();
}
