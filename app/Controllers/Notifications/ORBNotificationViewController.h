// The in-app notification list, the side-menu container's right panel: the
// container places its view under its own.
//
// This is the first form of the screen: an empty panel loaded from its
// interface file (named after the class). Later work grows it in place into
// the list of stored notifications.
#pragma once

#include <string>

#include "UIKit/UIViewController.h"

class ORBNotificationViewController : public UIViewController {
public:
    // Made with UIViewController::make<ORBNotificationViewController>().
    std::string className() const override { return "ORBNotificationViewController"; }
};
