// What the feedback compose screen tells the object that presented it.
#pragma once

class DKFeedbackComposeViewController;

// Told when the compose screen finishes. Both operations are optional: they answer false for
// "not implemented", and the screen then does what it does without them.
class DKFeedbackComposeViewControllerDelegate {
public:
    virtual ~DKFeedbackComposeViewControllerDelegate() = default;
    virtual bool feedbackComposeViewControllerDidFinishWithResult(DKFeedbackComposeViewController& /*controller*/,
                                                                  long /*result*/) {
        return false;
    }
    virtual bool feedbackComposeViewControllerDidFinish(DKFeedbackComposeViewController& /*controller*/) {
        return false;
    }
};
