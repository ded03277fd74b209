/*
 * Keeps a stack of open transactions, each with its own settings, commit handlers and a group
 * counting its running animations. A change made while the stack is empty opens an implicit
 * transaction, which a run-loop block commits later; begin and commit add and remove explicit ones
 * above it. Handlers move outward at each nested commit and run together, with one common time,
 * when the outermost transaction commits. A group can outlive its transaction: whoever adds an
 * animation holds it as a token, and its completion block waits until the group is committed and
 * its count is zero.
 */
#include "QuartzCore/CATransaction.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "CATransactionInternal.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"

// What waits for a transaction's animations: its completion block, run when
// the transaction is committed and no animation added in it runs any longer.
struct CATransactionGroup {
    // The group of the transaction that was open when this one began; it is counted up and down
    // along with this one.
    std::shared_ptr<CATransactionGroup> parent;
    std::function<void()> completion;
    std::size_t running = 0;
    bool committed = false;
};

namespace {

struct Transaction {
    bool implicit = false;
    bool commitDue = false;
    std::uint64_t serial = 0;  // the implicit one: which run-loop block commits it  // the implicit one: its run-loop
                               // pass came while explicit ones were open
    std::optional<bool> disableActions;
    std::optional<CFTimeInterval> duration;
    // The outer optional tells "not set here" from "set to null": a null function set in an inner
    // transaction hides one set further out.
    std::optional<std::shared_ptr<CAMediaTimingFunction>> timingFunction;
    std::shared_ptr<CATransactionGroup> group = std::make_shared<CATransactionGroup>();
    std::vector<std::function<void(CFTimeInterval)>> onCommit;
};

// The open transactions, outermost first (main thread only).
std::vector<Transaction>& stack() {
    static std::vector<Transaction> transactions;
    return transactions;
}

void checkThread(const char* what) {
    if (!NSThread::isMainThread()) {
        NSException::raise(NSInternalInconsistencyException,
                           std::string("CATransaction ") + what + " off the main thread");
    }
}

void finishIfDone(const std::shared_ptr<CATransactionGroup>& group) {
    if (!group->committed || group->running > 0 || !group->completion) return;
    // The block is taken out of the group before it is called, so it runs once even if it leads
    // back here for the same group.
    auto completion = std::move(group->completion);
    group->completion = nullptr;
    completion();
}

void commitTop() {
    auto& transactions = stack();
    // The transaction leaves the stack before its handlers and completion block run, so a change
    // they make goes to another transaction and not to the one being committed.
    Transaction top = std::move(transactions.back());
    transactions.pop_back();
    if (!transactions.empty()) {
        // A nested commit: its animations begin with the enclosing transaction's.
        auto& handlers = transactions.back().onCommit;
        for (auto& handler : top.onCommit) handlers.push_back(std::move(handler));
    } else {
        const CFTimeInterval now = CACurrentMediaTime();
        for (auto& handler : top.onCommit) handler(now);
    }
    // Set only after the handlers have run: if one of them stops the last animation, the
    // completion block still waits for the call below.
    top.group->committed = true;
    finishIfDone(top.group);
    // The implicit transaction whose pass came while explicit ones were open.
    if (transactions.size() == 1 && transactions.back().implicit && transactions.back().commitDue) commitTop();
}

void commitImplicit(std::uint64_t serial) {
    auto& transactions = stack();
    // Gone already (flushed) when its block comes, or another one opened since.
    if (transactions.empty() || !transactions.front().implicit) return;
    // Serials start at 1, which leaves 0 for flush to mean whichever implicit transaction is open.
    // A block whose transaction was already flushed finds another serial and leaves the newer
    // transaction to its own block.
    if (serial != 0 && transactions.front().serial != serial) return;
    // An explicit transaction still open above it (a nested run of the loop)
    // keeps it open until that one is committed.
    if (transactions.size() == 1) {
        commitTop();
    } else {
        transactions.front().commitDue = true;
    }
}

void openImplicit() {
    static std::uint64_t serials = 0;
    const std::uint64_t serial = ++serials;
    Transaction& transaction = stack().emplace_back();
    transaction.implicit = true;
    transaction.serial = serial;
    NSRunLoop::mainRunLoop()->performBlock({std::string(NSRunLoopCommonModes)}, [serial] { commitImplicit(serial); });
}

template <class T>
std::optional<T> lookUp(std::optional<T> Transaction::*member) {
    const auto& transactions = stack();
    // Searches from the innermost transaction outwards, so the nearest one that sets the value
    // wins. With a duration of 1 outside and none inside, the inner transaction sees 1.
    for (auto it = transactions.rbegin(); it != transactions.rend(); ++it) {
        if ((*it).*member) return (*it).*member;
    }
    return std::nullopt;
}

Transaction& current(const char* what) {
    checkThread(what);
    if (stack().empty()) openImplicit();
    return stack().back();
}

}  // namespace

void CATransaction::begin() {
    checkThread("begin");
    // Read before the new entry is added; afterwards back() would be the new transaction, and its
    // group would become its own parent.
    auto parent = stack().empty() ? nullptr : stack().back().group;
    stack().emplace_back().group->parent = std::move(parent);
}

void CATransaction::commit() {
    checkThread("commit");
    // An implicit transaction on top means that no begin is waiting for a commit; it is ended by
    // its run-loop block or by flush instead.
    if (stack().empty() || stack().back().implicit) {
        NSException::raise(NSInternalInconsistencyException, "CATransaction commit without a matching begin");
    }
    commitTop();
}

void CATransaction::flush() {
    checkThread("flush");
    commitImplicit(0);
}

bool CATransaction::disableActions() {
    checkThread("disableActions");
    return lookUp(&Transaction::disableActions).value_or(false);
}

void CATransaction::setDisableActions(bool disable) { current("setDisableActions").disableActions = disable; }

CFTimeInterval CATransaction::animationDuration() {
    checkThread("animationDuration");
    return lookUp(&Transaction::duration).value_or(0.25);
}

void CATransaction::setAnimationDuration(CFTimeInterval duration) {
    if (!std::isfinite(duration) || duration < 0) {
        NSException::raise(NSInvalidArgumentException, "CATransaction: invalid animation duration");
    }
    current("setAnimationDuration").duration = duration;
}

std::shared_ptr<CAMediaTimingFunction> CATransaction::animationTimingFunction() {
    checkThread("animationTimingFunction");
    return lookUp(&Transaction::timingFunction).value_or(nullptr);
}

void CATransaction::setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> function) {
    current("setAnimationTimingFunction").timingFunction = std::move(function);
}

std::function<void()> CATransaction::completionBlock() {
    checkThread("completionBlock");
    // Unlike the settings above, the block is not looked up in enclosing transactions.
    return stack().empty() ? nullptr : stack().back().group->completion;
}

void CATransaction::setCompletionBlock(std::function<void()> block) {
    current("setCompletionBlock").group->completion = std::move(block);
}

void CATransactionNoteChange() { current("change"); }

void CATransactionOnCommit(std::function<void(CFTimeInterval)> handler) {
    current("change").onCommit.push_back(std::move(handler));
}

std::shared_ptr<CATransactionGroup> CATransactionAddAnimation(std::function<void(CFTimeInterval)> onCommit) {
    Transaction& transaction = current("addAnimation");
    transaction.onCommit.push_back(std::move(onCommit));
    // Every enclosing group is counted too, so an outer completion block also waits for animations
    // added in nested transactions. One animation added two levels deep raises both counts to 1.
    for (auto* group = transaction.group.get(); group; group = group->parent.get()) ++group->running;
    return transaction.group;
}

void CATransactionAnimationStopped(const std::shared_ptr<CATransactionGroup>& token) {
    // Walks the same chain that was counted up, innermost first, so an inner completion block runs
    // before an outer one that was waiting for the same animation. Call it once for each animation
    // added, or a block may run too early.
    for (auto group = token; group; group = group->parent) {
        if (group->running > 0) --group->running;
        finishIfDone(group);
    }
}
