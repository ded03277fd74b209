#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"

#include "Foundation/NSArray.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIView.h"

void ORBNotificationDropdownViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                            const std::shared_ptr<NSBundle>& bundle) {
    UIViewController::initWithNibName(nibName, bundle);
    notifications_ = NSMutableArray::array();
}

void ORBNotificationDropdownViewController::loadView() {
    const CGFloat width = UIScreen::mainScreen()->applicationFrame().size.width;
    auto banner = UIView::make<UIView>(CGRectMake(0, 0, width, 0));
    banner->setBackgroundColor(UIColor::clearColor());
    banner->setUserInteractionEnabled(false);
    setView(banner);
}

void ORBNotificationDropdownViewController::addNotifications(const std::shared_ptr<NSArray>& notifications) {
    if (notifications) notifications_->addObjectsFromArray(*notifications);
}
