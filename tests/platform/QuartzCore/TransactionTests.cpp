/*
 * Checks how transactions nest, when they commit and what they refuse, and that media time follows
 * the run loop's clock. Settings and completion blocks belong to the innermost open transaction,
 * and a setting made with none open starts an implicit one that lasts until the next run loop pass
 * or a flush. The open transactions are reached through static calls and so outlive a test body:
 * each test closes what it opens, since others begin by expecting the defaults or no transaction
 * at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "QuartzCore/CABase.h"
#include "QuartzCore/CATransaction.h"

namespace transaction_tests {

namespace {

// One pass of the main run loop, as the app's loop would make between events.
void runOnePass() { NSRunLoop::mainRunLoop()->runInMode(std::string(NSDefaultRunLoopMode), 0, false); }

TEST(CATransaction, NestedTransactionsReadTheirOwnSettingsThenTheEnclosingOnes) {
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);
    EXPECT_FALSE(CATransaction::animationTimingFunction());

    const auto easeIn = CAMediaTimingFunction::functionWithName("easeIn");
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    CATransaction::setAnimationDuration(1.5);
    CATransaction::begin();
    EXPECT_TRUE(CATransaction::disableActions());  // inherited
    EXPECT_EQ(CATransaction::animationDuration(), 1.5);
    // An explicit false has to count as set, or the lookup would fall through to the outer true.
    CATransaction::setDisableActions(false);
    CATransaction::setAnimationTimingFunction(easeIn);
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_EQ(CATransaction::animationTimingFunction(), easeIn);
    CATransaction::commit();
    EXPECT_TRUE(CATransaction::disableActions());
    EXPECT_FALSE(CATransaction::animationTimingFunction());
    CATransaction::commit();
    EXPECT_FALSE(CATransaction::disableActions());
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);
}

TEST(CATransaction, CompletionBlocksOfTransactionsWithoutAnimationsRunAtTheirCommit) {
    std::vector<std::string> order;
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { order.push_back("outer"); });
    CATransaction::begin();
    CATransaction::setCompletionBlock([&] { order.push_back("inner"); });
    CATransaction::commit();
    // The inner block does not wait for the enclosing transaction, which is still open here.
    EXPECT_EQ(order, std::vector<std::string>{"inner"});
    CATransaction::commit();
    EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer"}));
}

TEST(CATransaction, TheImplicitTransactionCommitsAtTheNextPass) {
    int completions = 0;
    // A setting outside any transaction opens the implicit one.
    CATransaction::setCompletionBlock([&] { ++completions; });
    CATransaction::setAnimationDuration(2);
    EXPECT_EQ(CATransaction::animationDuration(), 2);
    // An explicit transaction nests in it, and commits without committing it.
    CATransaction::begin();
    CATransaction::commit();
    EXPECT_EQ(completions, 0);
    runOnePass();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);  // gone with its settings

    // flush() commits it at once; the next change opens a new one.
    CATransaction::setCompletionBlock([&] { ++completions; });
    CATransaction::flush();
    EXPECT_EQ(completions, 2);
    // Adding 10 tells the blocks apart: 2 + 10 = 12 shows that the new block ran once and the
    // flushed one did not run again, which would give 13.
    CATransaction::setCompletionBlock([&] { completions += 10; });
    EXPECT_EQ(completions, 2);
    runOnePass();
    EXPECT_EQ(completions, 12);
}

TEST(CATransaction, BadUseIsRefused) {
    // Relies on no transaction being open at this point; otherwise there would be something to
    // commit.
    EXPECT_THROW(CATransaction::commit(), NSExceptionError);
    CATransaction::begin();
    EXPECT_THROW(CATransaction::setAnimationDuration(-1), NSExceptionError);
    // The refused value is not stored, so the read still gives the default.
    EXPECT_EQ(CATransaction::animationDuration(), 0.25);
    CATransaction::commit();
    // Off the main thread.
    bool raised = false;
    std::thread other([&] {
        // An exception leaving a thread's function would end the whole process, so it is caught
        // here and passed on through the flag, which is read only after join().
        try {
            CATransaction::begin();
        } catch (const NSExceptionError&) {
            raised = true;
        }
    });
    other.join();
    EXPECT_TRUE(raised);
}

TEST(CATransaction, MediaTimeIsTheRunLoopClock) {
    // Time stands still between calls to advance(), so the exact comparisons below hold.
    NSManualClock clock;
    const CFTimeInterval start = CACurrentMediaTime();
    EXPECT_EQ(start, NSRunLoopClock::now());
    clock.advance(1.5);
    EXPECT_EQ(CACurrentMediaTime(), start + 1.5);
}

}  // namespace

}  // namespace transaction_tests
