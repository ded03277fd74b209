// The drop-down banner of in-app notifications not yet shown, which the
// side-menu container lays at the top of its content and feeds with
// addNotifications().
//
// This is the first form of the banner: it only queues what it is handed.
// Its view is zero points high, at the top of the content, and takes no
// touches, so it hides and blocks nothing. Later work grows it in place into
// the banner that slides down and flips through the queued titles.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSForward.h"
#include "UIKit/UIViewController.h"

class ORBNotificationDropdownViewController : public UIViewController {
public:
    // Made with UIViewController::make<ORBNotificationDropdownViewController>():
    // the queue starts empty.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    void loadView() override;

    // Appends the notifications (NotificationMO), in order, to the queue; nil adds nothing.
    void addNotifications(const std::shared_ptr<NSArray>& notifications);
    // The queue, in the order handed over.
    std::shared_ptr<NSMutableArray> notifications() const { return notifications_; }

    std::string className() const override { return "ORBNotificationDropdownViewController"; }

private:
    std::shared_ptr<NSMutableArray> notifications_;
};
