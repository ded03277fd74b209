// A service offered for shared items (texts, URLs, images): the base class that an app's own
// services derive from. A subclass names itself (type, title, image), says whether it can act on
// the items, keeps what it needs of them, then either hands out a controller of its own to be
// presented or performs at once; either way it calls activityDidFinish when it is done.
//
// There is no share sheet here: whoever starts an activity (the code that presents its
// controller or calls performActivity) learns of its end through the finish handler.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"
#include "UIKit/UIKitForward.h"

class UIViewController;

class UIActivity : public NSObject {
public:
    // The base answers nil for the type, title, image and controller, NO for canPerform, and
    // does nothing to prepare or perform.
    virtual std::shared_ptr<NSString> activityType();
    virtual std::shared_ptr<NSString> activityTitle();
    virtual std::shared_ptr<UIImage> activityImage();
    virtual bool canPerformWithActivityItems(const std::shared_ptr<NSArray>& activityItems);
    virtual void prepareWithActivityItems(const std::shared_ptr<NSArray>& activityItems);
    // A controller that does the work; nil when performActivity does it.
    virtual std::shared_ptr<UIViewController> activityViewController();
    virtual void performActivity();

    // Called by the activity when it is done (completed: it did what it offers). When its
    // controller is presented it is dismissed (animated, with any controller it presents) and the
    // finish handler is told when the dismissal ends; otherwise it is told at once. The handler
    // is told once and dropped, so a second call tells nobody.
    void activityDidFinish(bool completed);

    // Set by whoever starts the activity.
    using FinishHandler = std::function<void(const std::shared_ptr<UIActivity>& activity, bool completed)>;
    void setFinishHandler(FinishHandler handler) { finishHandler_ = std::move(handler); }

    std::string className() const override { return "UIActivity"; }

private:
    FinishHandler finishHandler_;
};
