// The selectors of view animations' begin/commit blocks (UIView::setAnimationWillStartSelector,
// setAnimationDidStopSelector).
#pragma once

#include <functional>
#include <string>

#include "Foundation/NSForward.h"

// The selectors a begin/commit block sends its animation delegate: a name,
// with its colons, and the code that runs it with the delegate. As on the
// phone, each is handed every argument there is, whatever its name takes:
// will-start the block's animation ID and context, did-stop the ID, whether
// the block's animations finished, and the context.
struct UIViewAnimationWillStartSelector {
    std::string name;
    std::function<void(const id& delegate, const std::string& animationID, void* context)> perform;
};
struct UIViewAnimationDidStopSelector {
    std::string name;
    std::function<void(const id& delegate, const std::string& animationID, bool finished, void* context)> perform;
};
