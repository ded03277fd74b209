// A share service that sends the shared texts and links to the developers:
// its controller is the feedback compose screen, prefilled with the items, in
// the kit's navigation container (form sheet, cross dissolve). The activity is
// its compose screen's delegate: Send finishes it as completed, Cancel as not.
// It is not offered while feedback is disabled on the kit, nor for items
// without a text or a URL.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "DistKit/DKFeedbackManager.h"
#include "Foundation/NSForward.h"
#include "UIKit/UIActivity.h"

class UINavigationController;

inline constexpr char DKFeedbackActivityType[] = "UIActivityTypePostToDistKitFeedback";

class DKFeedbackActivity : public UIActivity, public DKFeedbackComposeViewControllerDelegate {
public:
    DKFeedbackActivity();
    std::string className() const override { return "DKFeedbackActivity"; }

    // DKFeedbackActivityType.
    std::shared_ptr<NSString> activityType() override;
    // The custom title, else the kit's title text filled with the app's display name.
    std::shared_ptr<NSString> activityTitle() override;
    // The custom image, else the kit bundle's "feedbackActiviy.png".
    std::shared_ptr<UIImage> activityImage() override;
    // Not while feedback is disabled on the kit; else when an item is a string or a URL.
    bool canPerformWithActivityItems(const std::shared_ptr<NSArray>& activityItems) override;
    // Keeps the strings and URLs in order; other items are skipped with a debug line.
    void prepareWithActivityItems(const std::shared_ptr<NSArray>& activityItems) override;
    // Made once: the manager's compose screen, delegate this activity, prefilled with the items,
    // in the manager's navigation container.
    std::shared_ptr<UIViewController> activityViewController() override;

    // Finishes the activity, completed exactly when the message was submitted.
    bool feedbackComposeViewControllerDidFinishWithResult(DKFeedbackComposeViewController& controller,
                                                          long result) override;

    std::shared_ptr<UIImage> customActivityImage() const { return customActivityImage_; }
    void setCustomActivityImage(const std::shared_ptr<UIImage>& image) { customActivityImage_ = image; }
    std::shared_ptr<NSString> customActivityTitle() const { return customActivityTitle_; }
    void setCustomActivityTitle(const std::shared_ptr<NSString>& title) { customActivityTitle_ = title; }
    const std::shared_ptr<NSMutableArray>& items() const { return items_; }
    void setItems(const std::shared_ptr<NSMutableArray>& items) { items_ = items; }

private:
    std::shared_ptr<UIImage> customActivityImage_;
    std::shared_ptr<NSString> customActivityTitle_;
    std::shared_ptr<NSMutableArray> items_;
    std::shared_ptr<UINavigationController> activityViewController_;
};
