// Runs operations when they are ready, at most maxConcurrentOperationCount at
// a time, in the order they were added among those ready.
//
// - The queue follows each operation's "isReady", "isExecuting" and
//   "isFinished" notices; an operation leaves the queue when it announces that
//   it has finished (a concurrent operation may do so long after start()
//   returned, from any thread).
// - Operations of an ordinary queue start on the queue's own worker threads;
//   those of the main queue on the main thread, when the main run loop runs.
// - A queue that still holds operations keeps itself alive until they have
//   finished, so dropping the last reference to a queue with cancelled
//   operations in it still lets them finish.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSOperation.h"

// maxConcurrentOperationCount of a new queue: as many as the system allows.
inline constexpr long NSOperationQueueDefaultMaxConcurrentOperationCount = -1;

class NSOperationQueue : public NSObject {
public:
    NSOperationQueue();
    ~NSOperationQueue() override;

    // The queue of the main thread (one at a time), made once for the process.
    static std::shared_ptr<NSOperationQueue> mainQueue();
    // The queue running the calling operation; the main queue on the main
    // thread; nil elsewhere.
    static std::shared_ptr<NSOperationQueue> currentQueue();

    // Raises NSInvalidArgumentException for nil, and for an operation that is
    // already in a queue, executing or finished.
    void addOperation(const std::shared_ptr<NSOperation>& operation);
    void addOperations(const std::vector<std::shared_ptr<NSOperation>>& operations, bool waitUntilFinished);
    void addOperationWithBlock(std::function<void()> block);

    // The operations that have not finished yet, in the order added.
    std::vector<std::shared_ptr<NSOperation>> operations() const;
    std::size_t operationCount() const;

    void cancelAllOperations();
    // Blocks until the queue is empty. On the main queue from the main thread
    // this could never return and raises NSInternalInconsistencyException.
    void waitUntilAllOperationsAreFinished();

    long maxConcurrentOperationCount() const;
    // 1 runs the operations one after the other; -1 (the default) as many as
    // the system allows. Raises NSInvalidArgumentException below -1. The main
    // queue stays at 1.
    void setMaxConcurrentOperationCount(long count);
    bool isSuspended() const;
    // A suspended queue starts no further operations; those running go on.
    void setSuspended(bool suspended);
    std::string name() const;
    void setName(std::string name);

    std::string className() const override { return "NSOperationQueue"; }

    struct State;

private:
    explicit NSOperationQueue(bool main);
    bool isMainQueueOnMainThread() const;

    std::shared_ptr<State> state_;
};
