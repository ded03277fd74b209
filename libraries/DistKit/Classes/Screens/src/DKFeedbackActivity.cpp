/*
 * Offers feedback as an entry of the system share sheet. canPerformWithActivityItems decides
 * whether the entry applies, prepareWithActivityItems collects the usable items in items_, and
 * activityViewController then wraps a compose screen prefilled with them. The items must be
 * collected before the first request for the controller, because the controller is built once,
 * kept and handed out again. The activity is the compose screen's delegate, and the result
 * reported there ends the activity.
 */
#include "DistKitScreens/DKFeedbackActivity.h"

#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKFeedbackComposeViewController.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UINavigationController.h"

DKFeedbackActivity::DKFeedbackActivity() : items_(NSMutableArray::array()) {}

std::shared_ptr<NSString> DKFeedbackActivity::activityType() {
    return NSString::stringWithText(DKFeedbackActivityType);
}

std::shared_ptr<NSString> DKFeedbackActivity::activityTitle() {
    if (customActivityTitle_) return customActivityTitle_;
    const std::string appName = dk_appName(DKKitLocalizedString("KitFeedbackActivityAppPlaceholder"));
    return NSString::stringWithFormat(DKKitLocalizedString("KitFeedbackActivityButtonTitle"), appName);
}

std::shared_ptr<UIImage> DKFeedbackActivity::activityImage() {
    if (customActivityImage_) return customActivityImage_;
    return dk_imageNamed("feedbackActiviy.png", DKKitResourcesBundleName);
}

bool DKFeedbackActivity::canPerformWithActivityItems(const std::shared_ptr<NSArray>& activityItems) {
    if (DKKitManager::sharedKitManager()->isFeedbackManagerDisabled()) {
        DKKitLog("WARNING", "Feedback is disabled on the kit: the activity cannot be performed");
        return false;
    }
    if (!activityItems) return false;
    // One string or URL is enough: an image together with a URL passes, and
    // prepareWithActivityItems later keeps the URL and logs the image.
    for (std::size_t index = 0; index < activityItems->count(); ++index) {
        const id item = activityItems->objectAtIndex(index);
        if (as<NSString>(item) || as<NSURL>(item)) return true;
    }
    return false;
}

void DKFeedbackActivity::prepareWithActivityItems(const std::shared_ptr<NSArray>& activityItems) {
    if (!activityItems) return;
    for (std::size_t index = 0; index < activityItems->count(); ++index) {
        const id item = activityItems->objectAtIndex(index);
        if (as<NSString>(item) || as<NSURL>(item)) {
            items_->addObject(item);
        } else {
            DKKitLog("INFO", "Unknown item type %@", item);
        }
    }
}

std::shared_ptr<UIViewController> DKFeedbackActivity::activityViewController() {
    if (activityViewController_) return activityViewController_;
    const auto manager = DKKitManager::sharedKitManager()->feedbackManager();
    // The manager's compose screen; one made here when the kit has no feedback manager.
    auto compose =
        manager ? std::dynamic_pointer_cast<DKFeedbackComposeViewController>(manager->feedbackComposeViewController())
                : nullptr;
    if (!compose) compose = UIViewController::make<DKFeedbackComposeViewController>();
    // With the activity as delegate, Cancel and Send in the compose screen end in
    // feedbackComposeViewControllerDidFinishWithResult below instead of a plain dismissal.
    compose->setDelegate(std::static_pointer_cast<DKFeedbackActivity>(self()));
    compose->prepareWithItems(items_);
    if (manager) {
        activityViewController_ =
            manager->customNavigationControllerWithRootViewController(compose, UIModalPresentationStyle::FormSheet);
    } else {
        // Without a manager the form sheet style has to be set by hand here; the other branch
        // passes it as an argument.
        activityViewController_ = UINavigationController::makeWithRootViewController(compose);
        activityViewController_->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    }
    activityViewController_->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    return activityViewController_;
}

bool DKFeedbackActivity::feedbackComposeViewControllerDidFinishWithResult(DKFeedbackComposeViewController&,
                                                                          long result) {
    activityDidFinish(result == DKFeedbackComposeResultSubmitted);
    // True tells the compose screen that the closing is taken care of, so it neither calls the
    // second delegate operation nor dismisses itself.
    return true;
}
