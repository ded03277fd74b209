// The tutorial: six fixed pages swiped horizontally, each a picture, a
// heading and a text, with the page dots below and a close button in the
// navigation bar. Loaded from "ORBTutorialView"; it is pushed over the welcome
// and settings screens and closes by popping itself.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBViewController.h"
#include "UIKit/UIScrollViewDelegate.h"

class CustomPageControl;
class ORBTutorialPageViewController;
class UILabel;
class UINavigationBar;
class UINavigationItem;

class ORBTutorialViewController : public ORBViewController, public UIScrollViewDelegate {
public:
    // The logo title and a back button that never shows.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    std::string className() const override { return "ORBTutorialViewController"; }

    std::shared_ptr<UIScrollView> tutorialScrollView() const { return tutorialScrollView_.lock(); }
    std::shared_ptr<CustomPageControl> customPageControl() const { return customPageControl_.lock(); }
    std::shared_ptr<UINavigationBar> fakeNavigationBar() const { return fakeNavigationBar_.lock(); }
    std::shared_ptr<UINavigationItem> navigationbarTitle() const { return navigationbarTitle_.lock(); }
    // The page controllers, which the tutorial owns, in page order.
    const std::vector<std::shared_ptr<ORBTutorialPageViewController>>& tutorialPages() const { return tutorialPages_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    // The logo as title and the close button on the right.
    void customizeNavBar();
    // The six pages side by side in the scroll view.
    void setupScrollView();
    // The slanted intro line of the first page.
    std::shared_ptr<UILabel> makeIntroLabel() const;
    // The dot of the page nearest to the offset, in screen widths.
    void scrollViewDidScroll(UIScrollView& scrollView) override;
    // Pops the tutorial, animated.
    void dismissView(const id& sender);
    void viewDidUnload() override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<UIScrollView> tutorialScrollView_;
    std::weak_ptr<CustomPageControl> customPageControl_;
    std::weak_ptr<UINavigationBar> fakeNavigationBar_;
    std::weak_ptr<UINavigationItem> navigationbarTitle_;
    std::vector<std::shared_ptr<ORBTutorialPageViewController>> tutorialPages_;
};
