// One page of the tutorial, loaded from "ORBTutorialPageView": a picture, a
// heading and a text, which the tutorial fills. On the 4-inch screen the three
// move down to use the taller page.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIViewController.h"

class UIImageView;
class UILabel;

class ORBTutorialPageViewController : public UIViewController {
public:
    std::string className() const override { return "ORBTutorialPageViewController"; }

    std::shared_ptr<UIImageView> imageView() const { return imageView_.lock(); }
    std::shared_ptr<UILabel> headerLabel() const { return headerLabel_.lock(); }
    std::shared_ptr<UILabel> textLabel() const { return textLabel_.lock(); }

    // setupForLargeScreen on the 4-inch screen.
    void viewDidLoad() override;
    // The picture at y 33, the heading at 332 and the text at 355.
    void setupForLargeScreen();
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<UIImageView> imageView_;
    std::weak_ptr<UILabel> headerLabel_;
    std::weak_ptr<UILabel> textLabel_;
};
