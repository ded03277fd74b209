// The feedback compose screen as the feedback manager sees it. The screen
// itself lives in the kit's screens target, which a program may leave out: the
// manager makes it by name, "DKFeedbackComposeViewController", through the
// class registry, and talks to it through this interface only.
//
// The screens target registers the class with a factory that only constructs
// the screen (std::make_shared, no init step); the manager then runs
// initFeedbackComposeScreen, the second phase of creation, and sets the
// delegate.
#pragma once

#include <memory>

class DKFeedbackComposeViewControllerDelegate;

class DKFeedbackComposeScreen {
public:
    virtual ~DKFeedbackComposeScreen() = default;

    // The screen's init (its title, no prefilled text, not blocked).
    virtual void initFeedbackComposeScreen() = 0;

    // Told when the screen finishes; held weakly by the screen.
    virtual std::shared_ptr<DKFeedbackComposeViewControllerDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<DKFeedbackComposeViewControllerDelegate>& delegate) = 0;
};
