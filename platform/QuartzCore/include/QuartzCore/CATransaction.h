// Transactions group changes of layers. An explicit one runs from begin() to
// commit() and may nest; the implicit one is opened by the first change of a
// layer outside any transaction and committed by one block that the main run
// loop runs in its common modes at its next pass. Animations added during a
// transaction begin at the commit of its outermost transaction (when their
// begin time is 0).
//
// The settings (whether actions are disabled, the duration and timing function
// of implicit animations, the completion block) belong to the innermost open
// transaction; one that does not set a value reads its enclosing
// transaction's. The completion block of a transaction runs once it has been
// committed and every animation added while it was open (nested transactions
// included) has stopped, at once at its commit when there were none.
//
// Main thread only: anything else raises NSInternalInconsistencyException.
#pragma once

#include <functional>
#include <memory>

#include "QuartzCore/CABase.h"
#include "QuartzCore/CAMediaTimingFunction.h"

class CATransaction {
public:
    CATransaction() = delete;

    static void begin();
    // Raises NSInternalInconsistencyException when no explicit transaction is open.
    static void commit();
    // Commits the implicit transaction now, when it is open and no explicit one is.
    static void flush();

    static bool disableActions();
    static void setDisableActions(bool disable);
    // 0.25 s unless set; a negative or not-finite duration raises NSInvalidArgumentException.
    static CFTimeInterval animationDuration();
    static void setAnimationDuration(CFTimeInterval duration);
    // nil unless set: implicit animations then use the default timing function.
    static std::shared_ptr<CAMediaTimingFunction> animationTimingFunction();
    static void setAnimationTimingFunction(std::shared_ptr<CAMediaTimingFunction> function);
    static std::function<void()> completionBlock();
    static void setCompletionBlock(std::function<void()> block);
};
