// What the feedback manager tells the app.
#pragma once

#include "DistKit/DKFeedbackComposeViewControllerDelegate.h"

class DKFeedbackManager;

// The feedback manager's delegate (also the compose screen's). Optional: a delegate that does
// not override it hears nothing.
class DKFeedbackManagerDelegate : public DKFeedbackComposeViewControllerDelegate {
public:
    ~DKFeedbackManagerDelegate() override = default;
    virtual void feedbackManagerDidReceiveNewFeedback(DKFeedbackManager& /*manager*/) {}
};
