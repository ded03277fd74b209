// What layers tell the transactions: that they change, and which animations
// they add (so that those begin at the commit and hold back completion blocks).
#pragma once

#include <functional>
#include <memory>

#include "QuartzCore/CABase.h"

struct CATransactionGroup;

// Makes sure a transaction is open, opening the implicit one if none is.
void CATransactionNoteChange();

// Runs handler with the media time of the commit of the outermost open transaction.
void CATransactionOnCommit(std::function<void(CFTimeInterval)> handler);

// Registers an animation added now: onCommit runs with the media time of the
// commit of the outermost open transaction. The token given back is handed to
// CATransactionAnimationStopped when the animation stops (finished or not).
std::shared_ptr<CATransactionGroup> CATransactionAddAnimation(std::function<void(CFTimeInterval)> onCommit);
void CATransactionAnimationStopped(const std::shared_ptr<CATransactionGroup>& token);
