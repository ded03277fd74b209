// The kit's table screens' base. showView sets modalAnimated: true when the
// screen is presented by a parent controller, false when its navigation
// controller's view was added straight to a window (the screen then closes by
// removing that view).
#pragma once

#include <string>

#include "UIKit/UITableViewController.h"

class DKKitBaseViewController : public UITableViewController {
public:
    std::string className() const override { return "DKKitBaseViewController"; }

    bool modalAnimated() const { return modalAnimated_; }
    void setModalAnimated(bool modalAnimated) { modalAnimated_ = modalAnimated; }

private:
    bool modalAnimated_ = false;
};
