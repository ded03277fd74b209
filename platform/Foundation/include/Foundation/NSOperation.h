// A unit of work with a life cycle that observers follow by key-value
// observation of "isReady", "isExecuting", "isFinished" and "isCancelled".
//
// A plain (non-concurrent) operation does its work in main(); start() runs it
// on the calling thread and announces executing, then finished. A concurrent
// operation overrides start() and the state accessors, keeps its own state and
// announces every change of it with willChangeValueForKey /
// didChangeValueForKey; queues and dependent operations learn of the changes
// only through those notices.
//
// The completion block runs once, on the thread that announces the operation
// finished, as the first observer of that notice: before the operation leaves
// its queue and before waitUntilFinished returns. An operation is ready when all its
// dependencies have finished, or as soon as it is cancelled.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Foundation/NSObject.h"

class NSOperation : public NSObject {
public:
    NSOperation();
    ~NSOperation() override;

    // Runs main() unless cancelled, announcing the state changes. Raises
    // NSInvalidArgumentException when the operation is executing, or not ready
    // and not cancelled; does nothing once finished.
    virtual void start();
    // The work of a plain operation; nothing by default.
    virtual void main();
    // Marks the operation cancelled (once, and not after it finished); work in
    // main() should look at isCancelled() and stop early.
    virtual void cancel();

    virtual bool isReady() const;
    virtual bool isExecuting() const;
    virtual bool isFinished() const;
    virtual bool isCancelled() const;
    // False unless a subclass manages its own execution.
    virtual bool isConcurrent() const;
    virtual bool isAsynchronous() const { return isConcurrent(); }

    std::function<void()> completionBlock() const;
    virtual void setCompletionBlock(std::function<void()> block);

    // The operation waits for the dependency to finish before it is ready.
    // Raises NSInvalidArgumentException for nil or the operation itself.
    void addDependency(const std::shared_ptr<NSOperation>& operation);
    void removeDependency(const std::shared_ptr<NSOperation>& operation);
    std::vector<std::shared_ptr<NSOperation>> dependencies() const;

    // Blocks until the operation has finished and its completion block has run.
    void waitUntilFinished();

    // "isReady", "isExecuting", "isFinished", "isCancelled", "isConcurrent" and
    // "isAsynchronous" read the state accessors.
    id valueForKey(const std::string& key) override;
    std::string className() const override { return "NSOperation"; }

    class Watcher;

private:
    friend class NSOperationQueue;
    // The state flags, the lock and what it guards (NSOperation.cpp).
    struct Core;

    void finishedNotice();
    void dependencyNotice(bool prior);
    // Marks the operation as added to a queue; false when it already was (once in its life).
    bool markEnqueued();

    std::shared_ptr<Watcher> watcher_;
    const std::unique_ptr<Core> core_;
};

// Runs its blocks, in the order added, as its main().
class NSBlockOperation : public NSOperation {
public:
    // Raises NSInvalidArgumentException for an empty block.
    static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
    // Raises NSInvalidArgumentException for an empty block or once the
    // operation has started.
    void addExecutionBlock(std::function<void()> block);
    std::vector<std::function<void()>> executionBlocks() const;

    NSBlockOperation();
    ~NSBlockOperation() override;

    void main() override;
    std::string className() const override { return "NSBlockOperation"; }

private:
    // The blocks and their lock (NSOperation.cpp).
    struct Blocks;
    const std::unique_ptr<Blocks> blocks_;
};
