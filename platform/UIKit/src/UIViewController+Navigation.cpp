// The navigation half of view controllers: the item a navigation bar shows
// for a controller, and the navigation controller it is in.
#include "Foundation/NSString.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIViewController.h"
#include "UIKitMainThread.h"

std::shared_ptr<UINavigationItem> UIViewController::navigationItem() {
    UIKitCheckMainThread("UIViewController navigationItem");
    if (!navigationItem_) {
        navigationItem_ = std::make_shared<UINavigationItem>();
        if (title_) navigationItem_->setTitle(title_);
    }
    return navigationItem_;
}

std::shared_ptr<UINavigationController> UIViewController::navigationController() const {
    for (auto controller = std::static_pointer_cast<const UIViewController>(shared_from_this()); controller;
         controller = controller->parentViewController()) {
        if (auto navigation = std::dynamic_pointer_cast<const UINavigationController>(controller)) {
            return std::const_pointer_cast<UINavigationController>(navigation);
        }
    }
    return nullptr;
}
