// A screen that sends a screen view ("appview" hit) each time it has come on
// screen, under its screenName.
#pragma once

#include <memory>

#include "AnalyticsKit/ATKTracker.h"
#include "UIKit/UIViewController.h"

class ATKTrackedViewController : public UIViewController {
public:
    // The tracker the screen views go to; not owned. Without one the facade's
    // default tracker at the time of the appearance.
    std::shared_ptr<ATKTracker> tracker() const { return tracker_.lock(); }
    void setTracker(const std::shared_ptr<ATKTracker>& tracker) { tracker_ = tracker; }

    std::shared_ptr<NSString> screenName() const { return screenName_; }
    void setScreenName(const std::shared_ptr<NSString>& screenName);

    // After the base class: with a screen name, stores it under "&cd" in the
    // tracker's values (later hits of the tracker carry it too) and sends
    // {"&t": "appview"}; without one, logs at info level and sends nothing.
    void viewDidAppear(bool animated) override;

    std::string className() const override { return "ATKTrackedViewController"; }

private:
    std::weak_ptr<ATKTracker> tracker_;
    std::shared_ptr<NSString> screenName_;
};
