// What the side-menu container tells its delegate. The delegate is also the
// container's navigation delegate, so it derives from that protocol.
#pragma once

#include <memory>

#include "UIKit/UINavigationControllerDelegate.h"

class SMMenuController;
class UIViewController;

class SMMenuControllerDelegate : public UINavigationControllerDelegate {
public:
    // Before a side panel slides open: the container and the panel's
    // controller. Optional: sent only when respondsToMenuControllerWillShow
    // answers true, which an override of both says.
    virtual void menuControllerWillShowViewController(SMMenuController& menuController,
                                                      const std::shared_ptr<UIViewController>& controller);
    // Whether menuControllerWillShowViewController is implemented; false by default.
    virtual bool respondsToMenuControllerWillShowViewController() const;
};
