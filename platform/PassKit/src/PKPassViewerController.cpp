/*
 * Builds the viewer's sheet and wires its one button to dismiss the controller.
 */
#include "PKPassViewerController.h"

#include "PKPassCard.h"
#include "UIKit/UIButton.h"

void PKPassViewerController::loadView() {
    auto sheet = PKPassMakeSheet(*pass_, "", "Done");
    // The handler holds the controller weakly, so the button does not keep it alive.
    const std::weak_ptr<UIViewController> weakSelf = selfController();
    sheet.rightButton->addTarget(
        self(), "doneTapped", UIControlEventTouchUpInside, [weakSelf](const id&, const id&, const id&) {
            auto controller = weakSelf.lock();
            // A second tap during the dismissal does nothing.
            if (controller && !controller->isBeingDismissed() && controller->presentingViewController())
                controller->dismissViewControllerAnimated(true, nullptr);
        });
    setView(sheet.view);
}
