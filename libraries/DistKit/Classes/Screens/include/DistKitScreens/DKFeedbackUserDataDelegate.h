// What the user-data form tells the screen that opened it: the user saved the
// form (the manager holds the new name and e-mail) or cancelled it. Both are
// required of a delegate. Main thread only.
#pragma once

class DKFeedbackUserDataDelegate {
public:
    virtual ~DKFeedbackUserDataDelegate() = default;
    virtual void userDataUpdateCancelled() = 0;
    virtual void userDataUpdateFinished() = 0;
};
