/*
 * Checks the life of an operation from ready through executing to finished, mostly by recording
 * its key-value notices. A KeyValueRecorder turns each notice into a line through stateLine, and
 * the blocks add their own lines to the same log, so one comparison covers state changes and
 * callbacks in their exact order. The observer has to be attached before the action under test,
 * since earlier changes leave no line. Blocks capture local variables by reference and run while
 * the test is still on the stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Foundation.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSOperation.h"
#include "TestSupport/KeyValueRecorder.h"
#include "TestSupport/Raises.h"
#include "TestSupport/TestOperation.h"

namespace {
// An operation's notice as "isExecuting 0->1", "prior isExecuting 0", ...
std::string stateLine(const KeyValueRecorder::Notice& notice) {
    // The key is looked up and may be missing, so an ordinary notice gives a null prior and prints
    // just the key path.
    auto prior = as<NSNumber>(notice.change->objectForKey(NSKeyValueChangeNotificationIsPriorKey));
    std::string line = (prior && prior->boolValue()) ? "prior " + notice.keyPath : notice.keyPath;
    // Old and new values are added only if the notice carries them: with the new value alone the
    // line reads "isExecuting->1", and a prior notice, which has no new value yet, ends after the
    // old one.
    if (auto old = as<NSNumber>(notice.change->objectForKey(NSKeyValueChangeOldKey)))
        line += " " + std::to_string(old->intValue());
    if (auto now = as<NSNumber>(notice.change->objectForKey(NSKeyValueChangeNewKey)))
        line += "->" + std::to_string(now->intValue());
    return line;
}

// The returned log also takes free text through add(), which is how "main" and "completion" land
// among the notices.
std::shared_ptr<KeyValueRecorder> stateLog() { return std::make_shared<KeyValueRecorder>(stateLine); }

constexpr unsigned kOldNew = NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew;

}  // namespace

TEST(Operation, StartRunsMainBetweenExecutingAndFinishedThenTheCompletionBlock) {
    auto log = stateLog();
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { log->add("main"); });
    operation->setCompletionBlock([&] { log->add("completion"); });
    // The prior option asks for an extra notice ahead of the change, so the log shows where a
    // change is announced as well as where it is done.
    log->observe(operation, {"isExecuting", "isFinished"}, kOldNew | NSKeyValueObservingOptionPrior);
    EXPECT_TRUE(operation->isReady());
    operation->start();
    // When main returns, both changes are announced before either is reported, hence two prior
    // lines in a row. The completion block then runs between the isExecuting notice and the
    // isFinished notice, an order this comparison fixes.
    EXPECT_EQ(log->lines(), (std::vector<std::string>{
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

    log->clear();
    operation->start();  // a finished operation does nothing
    // An empty log means that neither main nor the completion block ran a second time and no state
    // was announced.
    EXPECT_TRUE(log->lines().empty());
}

TEST(Operation, ACancelledOperationFinishesWithoutRunning) {
    auto log = stateLog();
    auto operation = NSBlockOperation::blockOperationWithBlock([&] { log->add("main"); });
    log->observe(operation, {"isCancelled", "isExecuting", "isFinished"}, kOldNew);
    operation->cancel();
    operation->cancel();  // once only
    operation->start();
    // There is no isExecuting line and no "main": start takes a cancelled operation straight to
    // finished. The single isCancelled line shows that the second cancel was silent.
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"isCancelled 0->1", "isFinished 0->1"}));
    EXPECT_TRUE(operation->isCancelled());
    log->clear();
    operation->cancel();  // finished: nothing to announce
    EXPECT_TRUE(log->lines().empty());
}

TEST(Operation, DependenciesDecideReadinessAndAnnounceIt) {
    auto log = stateLog();
    auto first = std::make_shared<NSBlockOperation>();
    first->addExecutionBlock([] {});
    auto second = NSBlockOperation::blockOperationWithBlock([] {});
    // Observed before the dependency is added, so that both the loss and the return of readiness
    // are logged.
    log->observe(second, {"isReady"}, kOldNew);
    second->addDependency(first);
    second->addDependency(first);  // once only
    EXPECT_EQ(second->dependencies().size(), 1u);
    EXPECT_FALSE(second->isReady());
    EXPECT_RAISES_REASON(NSInvalidArgumentException, ::testing::HasSubstr("receiver is not yet ready to execute"),
                         second->start());

    // Finishing the dependency is what makes second ready; nothing is called on second itself.
    first->start();
    EXPECT_TRUE(second->isReady());
    // Exactly one drop and one return: adding the same dependency again announced nothing.
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"isReady 1->0", "isReady 0->1"}));

    // Cancelling an operation that waits makes it ready.
    auto blocker = std::make_shared<NSBlockOperation>();
    // Its blocker is never started, so the cancel below is the one thing that can make this
    // operation ready.
    auto waiting = std::make_shared<NSBlockOperation>();
    waiting->addDependency(blocker);
    log->clear();
    // Observing starts after the dependency was added, so the log has no 1->0 line.
    log->observe(waiting, {"isReady"}, kOldNew);
    waiting->cancel();
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"isReady 0->1"}));
    // Accepted although the blocker has not finished, because cancelling already made the
    // operation ready.
    waiting->start();
    EXPECT_TRUE(waiting->isFinished());

    auto removable = std::make_shared<NSBlockOperation>();
    removable->addDependency(blocker);
    removable->removeDependency(blocker);
    EXPECT_TRUE(removable->isReady());
    EXPECT_TRUE(removable->dependencies().empty());

    EXPECT_RAISES(NSInvalidArgumentException, removable->addDependency(nullptr));
    // An operation that waited for itself could never become ready, so this is refused when it is
    // added.
    EXPECT_RAISES(NSInvalidArgumentException, removable->addDependency(removable));
}

TEST(Operation, AConcurrentOperationFinishesWhenItSaysSo) {
    auto log = stateLog();
    auto request = std::make_shared<TestOperation>();
    auto after = NSBlockOperation::blockOperationWithBlock([] {});
    after->addDependency(request);
    int completions = 0;
    request->setCompletionBlock([&] { ++completions; });
    // New values alone are requested, which is why the expected lines have nothing before the
    // arrow.
    log->observe(request, {"isExecuting", "isFinished"}, NSKeyValueObservingOptionNew);

    // Returns with the operation still executing; the completion block and the dependent operation
    // have to wait for finish().
    request->start();
    EXPECT_TRUE(request->isExecuting());
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(after->isReady());

    request->finish();
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(after->isReady());
    EXPECT_EQ(log->lines(), (std::vector<std::string>{"isExecuting->1", "isExecuting->0", "isFinished->1"}));

    // The log is not compared again after this call; what must hold is that the count stays at 1.
    request->finish();  // announced twice: the completion block still runs once
    EXPECT_EQ(completions, 1);
}

TEST(Operation, TheCompletionBlockMayWaitForItsOwnOperation) {
    auto operation = NSBlockOperation::blockOperationWithBlock([] {});
    bool waited = false;
    operation->setCompletionBlock([&] {
        // This returns only if the operation already counts as finished when its completion block
        // runs; otherwise the block would wait for itself forever.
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
    // By now the operation has finished, and a block added this late would never run, so it is
    // refused.
    EXPECT_RAISES_REASON(NSInvalidArgumentException, ::testing::HasSubstr("cannot be added"),
                         operation->addExecutionBlock([] {}));
    EXPECT_RAISES(NSInvalidArgumentException, NSBlockOperation::blockOperationWithBlock(nullptr));
}

TEST(Operation, StartingAnExecutingOperationRaises) {
    // Declared ahead of the assignment so that the block can refer to the variable and reach its
    // own operation.
    std::shared_ptr<NSBlockOperation> operation;
    bool raised = false;
    operation = NSBlockOperation::blockOperationWithBlock([&] {
        // Caught inside the block, so the exception does not leave main and the outer start can
        // carry on to finished.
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
    auto operation = std::make_shared<TestOperation>();
    // The key-value answers are NSNumber objects, so they are unwrapped before the check. The
    // operation has not been started, hence ready but not executing.
    EXPECT_TRUE(as<NSNumber>(operation->valueForKey("isReady"))->boolValue());
    EXPECT_TRUE(as<NSNumber>(operation->valueForKey("isConcurrent"))->boolValue());
    EXPECT_TRUE(as<NSNumber>(operation->valueForKey("isAsynchronous"))->boolValue());
    EXPECT_FALSE(as<NSNumber>(operation->valueForKey("isExecuting"))->boolValue());
    EXPECT_RAISES(NSUndefinedKeyException, operation->valueForKey("bogus"));
}
