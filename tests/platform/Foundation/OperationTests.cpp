#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSOperation.h"

namespace {
class StateLog : public NSObject, public NSKeyValueObserver {
public:
    std::vector<std::string> lines;
    void observeValueForKeyPath(const std::string& keyPath, const id&, const std::shared_ptr<NSDictionary>& change,
                                void*) override {
        auto prior = as<NSNumber>(change->objectForKey(NSKeyValueChangeNotificationIsPriorKey));
        std::string line = (prior && prior->boolValue()) ? "prior " + keyPath : keyPath;
        if (auto old = as<NSNumber>(change->objectForKey(NSKeyValueChangeOldKey)))
            line += " " + std::to_string(old->intValue());
        if (auto now = as<NSNumber>(change->objectForKey(NSKeyValueChangeNewKey)))
            line += "->" + std::to_string(now->intValue());
        lines.push_back(line);
    }
    void watch(const std::shared_ptr<NSOperation>& operation, std::initializer_list<const char*> keys,
               unsigned options) {
        for (const char* key : keys)
            operation->addObserver(std::static_pointer_cast<StateLog>(self()), key, options, nullptr);
    }
};

constexpr unsigned kOldNew = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;

// A concurrent operation that keeps its own state, as a network request does:
// started by start(), finished later by finish().
class Request : public NSOperation {
public:
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_; }
    bool isFinished() const override { return finished_; }
    void start() override {
        if (isCancelled()) {
            finish();
            return;
        }
        willChangeValueForKey("isExecuting");
        executing_ = true;
        didChangeValueForKey("isExecuting");
    }
    void finish() {
        willChangeValueForKey("isExecuting");
        willChangeValueForKey("isFinished");
        executing_ = false;
        finished_ = true;
        didChangeValueForKey("isExecuting");
        didChangeValueForKey("isFinished");
    }

private:
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

void expectRaises(const std::function<void()>& call, const std::string& name, const std::string& text = "") {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError& e) {
        EXPECT_EQ(e.name(), name);
        EXPECT_NE(e.reason().find(text), std::string::npos) << e.reason();
    }
}
}  // namespace

TEST(Operation, StartRunsMainBetweenExecutingAndFinishedThenTheCompletionBlock) {
    auto log = std::make_shared<StateLog>();
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { log->lines.push_back("main"); });
    operation->setCompletionBlock([&] { log->lines.push_back("completion"); });
    log->watch(operation, {"isExecuting", "isFinished"}, kOldNew | NSKeyValueObservingOptionPrior);
    EXPECT_TRUE(operation->isReady());
    operation->start();
    EXPECT_EQ(log->lines, (std::vector<std::string>{
                              "prior isExecuting 0",
                              "isExecuting 0->1",
                              "main",
                              "prior isExecuting 1",
                              "prior isFinished 0",
                              "isExecuting 1->0",
                              "completion",
                              "isFinished 0->1",
                          }));
    EXPECT_TRUE(operation->isFinished());
    EXPECT_FALSE(operation->isExecuting());
    operation->waitUntilFinished();  // already finished: returns at once

    log->lines.clear();
    operation->start();  // a finished operation does nothing
    EXPECT_TRUE(log->lines.empty());
}

TEST(Operation, ACancelledOperationFinishesWithoutRunning) {
    auto log = std::make_shared<StateLog>();
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { log->lines.push_back("main"); });
    log->watch(operation, {"isCancelled", "isExecuting", "isFinished"}, kOldNew);
    operation->cancel();
    operation->cancel();  // once only
    operation->start();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"isCancelled 0->1", "isFinished 0->1"}));
    EXPECT_TRUE(operation->isCancelled());
    log->lines.clear();
    operation->cancel();  // finished: nothing to announce
    EXPECT_TRUE(log->lines.empty());
}

TEST(Operation, DependenciesDecideReadinessAndAnnounceIt) {
    auto log = std::make_shared<StateLog>();
    auto first = std::make_shared<NSBlockOperation>();
    first->addExecutionBlock([] {});
    auto second = NSBlockOperation::blockOperationWithBlock([] {});
    log->watch(second, {"isReady"}, kOldNew);
    second->addDependency(first);
    second->addDependency(first);  // once only
    EXPECT_EQ(second->dependencies().size(), 1u);
    EXPECT_FALSE(second->isReady());
    expectRaises([&] { second->start(); }, NSInvalidArgumentException, "receiver is not yet ready to execute");

    first->start();
    EXPECT_TRUE(second->isReady());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"isReady 1->0", "isReady 0->1"}));

    // Cancelling an operation that waits makes it ready.
    auto blocker = std::make_shared<NSBlockOperation>();
    auto waiting = std::make_shared<NSBlockOperation>();
    waiting->addDependency(blocker);
    log->lines.clear();
    log->watch(waiting, {"isReady"}, kOldNew);
    waiting->cancel();
    EXPECT_EQ(log->lines, (std::vector<std::string>{"isReady 0->1"}));
    waiting->start();
    EXPECT_TRUE(waiting->isFinished());

    auto removable = std::make_shared<NSBlockOperation>();
    removable->addDependency(blocker);
    removable->removeDependency(blocker);
    EXPECT_TRUE(removable->isReady());
    EXPECT_TRUE(removable->dependencies().empty());

    expectRaises([&] { removable->addDependency(nullptr); }, NSInvalidArgumentException);
    expectRaises([&] { removable->addDependency(removable); }, NSInvalidArgumentException);
}

TEST(Operation, AConcurrentOperationFinishesWhenItSaysSo) {
    auto log = std::make_shared<StateLog>();
    auto request = std::make_shared<Request>();
    auto after = NSBlockOperation::blockOperationWithBlock([] {});
    after->addDependency(request);
    int completions = 0;
    request->setCompletionBlock([&] { ++completions; });
    log->watch(request, {"isExecuting", "isFinished"}, NSKeyValueObservingOptionNew);

    request->start();
    EXPECT_TRUE(request->isExecuting());
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(after->isReady());

    request->finish();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(after->isReady());
    EXPECT_EQ(log->lines, (std::vector<std::string>{"isExecuting->1", "isExecuting->0", "isFinished->1"}));

    request->finish();  // announced twice: the completion block still runs once
    EXPECT_EQ(completions, 1);
}

TEST(Operation, TheCompletionBlockMayWaitForItsOwnOperation) {
    auto operation = NSBlockOperation::blockOperationWithBlock([] {});
    bool waited = false;
    operation->setCompletionBlock([&] {
        operation->waitUntilFinished();
        waited = true;
    });
    operation->start();
    EXPECT_TRUE(waited);
    operation->setCompletionBlock(nullptr);  // drops the cycle through the block
}

TEST(Operation, BlockOperationsRunTheirBlocksInOrder) {
    std::vector<int> order;
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { order.push_back(1); });
    operation->addExecutionBlock([&] { order.push_back(2); });
    operation->addExecutionBlock([&] { order.push_back(3); });
    EXPECT_EQ(operation->executionBlocks().size(), 3u);
    operation->start();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    expectRaises([&] { operation->addExecutionBlock([] {}); }, NSInvalidArgumentException, "cannot be added");
    expectRaises([&] { NSBlockOperation::blockOperationWithBlock(nullptr); }, NSInvalidArgumentException);
}

TEST(Operation, StartingAnExecutingOperationRaises) {
    std::shared_ptr<NSBlockOperation> operation;
    bool raised = false;
    operation = NSBlockOperation::blockOperationWithBlock([&] {
        try {
            operation->start();
        } catch (const NSExceptionError& e) {
            raised = e.name() == NSInvalidArgumentException;
        }
    });
    operation->start();
    EXPECT_TRUE(raised);
    EXPECT_TRUE(operation->isFinished());
    operation.reset();
}

TEST(Operation, StateIsReadableByKeyValueCoding) {
    auto operation = std::make_shared<Request>();
    EXPECT_TRUE(as<NSNumber>(operation->valueForKey("isReady"))->boolValue());
    EXPECT_TRUE(as<NSNumber>(operation->valueForKey("isConcurrent"))->boolValue());
    EXPECT_TRUE(as<NSNumber>(operation->valueForKey("isAsynchronous"))->boolValue());
    EXPECT_FALSE(as<NSNumber>(operation->valueForKey("isExecuting"))->boolValue());
    expectRaises([&] { operation->valueForKey("bogus"); }, NSUndefinedKeyException);
}
