// The feedback list screen as the feedback manager sees it. The screen itself
// lives in the kit's screens target, which a program may leave out: the manager
// makes it by name, "DKFeedbackListViewController", through the class registry,
// and talks to it through this interface only.
//
// The screens target registers the class with a factory that only constructs
// the screen (std::make_shared, no init step); the manager then runs
// initFeedbackListScreen, the second phase of creation.
#pragma once

#include "UIKit/UITableView.h"

class DKFeedbackListScreen {
public:
    virtual ~DKFeedbackListScreen() = default;

    // The screen's init: the kit screen base's initWithStyle:modal: with this table style, which
    // runs the screen's own initWithStyle step (its manager and formatters come from the shared
    // kit manager).
    virtual void initFeedbackListScreen(UITableViewStyle style, bool modal) = 0;
};
