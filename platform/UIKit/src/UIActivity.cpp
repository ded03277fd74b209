/*
 * Supplies the do-nothing defaults an activity starts from and the common ending for all of them.
 * The defaults give no type, title, image or controller and refuse every list of items, so a
 * subclass has to override what it needs. activityDidFinish closes the activity's controller if it
 * is on screen, then reports the result once.
 */
#include "UIKit/UIActivity.h"

#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "UIKit/UIViewController.h"

std::shared_ptr<NSString> UIActivity::activityType() { return nullptr; }

std::shared_ptr<NSString> UIActivity::activityTitle() { return nullptr; }

std::shared_ptr<UIImage> UIActivity::activityImage() { return nullptr; }

bool UIActivity::canPerformWithActivityItems(const std::shared_ptr<NSArray>&) { return false; }

void UIActivity::prepareWithActivityItems(const std::shared_ptr<NSArray>&) {}

std::shared_ptr<UIViewController> UIActivity::activityViewController() { return nullptr; }

void UIActivity::performActivity() {}

void UIActivity::activityDidFinish(bool completed) {
    // The closure owns a strong reference, so the activity outlives the dismissal animation.
    auto self = std::static_pointer_cast<UIActivity>(this->self());
    auto tell = [self, completed] {
        // Taken out first: the handler may start the activity again and set a new one.
        auto handler = std::move(self->finishHandler_);
        // A move need not leave its source empty, so the field is cleared explicitly.
        self->finishHandler_ = nullptr;
        if (handler) handler(self, completed);
    };
    auto controller = activityViewController();
    auto presenter = controller ? controller->presentingViewController() : nullptr;
    // Without a presented controller, or with one already on its way out, the handler runs at
    // once.
    if (presenter && !controller->isBeingDismissed())
        presenter->dismissViewControllerAnimated(true, tell);
    else
        tell();
}
