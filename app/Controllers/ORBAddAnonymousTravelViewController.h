// The front page's last page, where a traveller adds a booking to the device
// by its reservation reference.
//
// A first form: a page of the banner base, made with UIViewController::make
// (its interface file is named after the class), with its heading, its text
// and a back button that takes the front page back to its first page. The
// form (the two fields, their checks and the request) grows this class in
// place. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBFrontPageBannerController.h"

class ORBAddAnonymousTravelViewControllerDelegate;
class UILabel;

class ORBAddAnonymousTravelViewController : public ORBFrontPageBannerController {
public:
    std::string className() const override { return "ORBAddAnonymousTravelViewController"; }

    // The base's set-up, then the heading (upper case), the text and the back
    // button's title.
    void viewDidLoad() override;
    void viewDidUnload() override;

    // Held weakly: the front page owns this page through its pager.
    std::shared_ptr<ORBAddAnonymousTravelViewControllerDelegate> anonymousDelegate() const {
        return anonymousDelegate_.lock();
    }
    void setAnonymousDelegate(const std::shared_ptr<ORBAddAnonymousTravelViewControllerDelegate>& delegate) {
        anonymousDelegate_ = delegate;
    }
    // The front page's page indicator, which the grown page moves while the
    // keyboard is up.
    void setPageController(const std::shared_ptr<CustomPageControl>& pageControl);

    std::shared_ptr<UILabel> addBookingLabel() const { return addBookingLabel_; }
    std::shared_ptr<UILabel> addBookingDescription() const { return addBookingDescription_; }
    std::shared_ptr<UIButton> backButton() const { return backButton_; }

    // The back button's action: the side-menu container's top screen, when it
    // is a front page, goes to its first page (with this page as sender).
    void back(const id& sender);
    // Ends any editing on the page; the notification may be nil (a tap on the
    // page). Hides the base's handler of the keyboard notice for callers that
    // hold this page.
    void keyboardWillHide(const std::shared_ptr<NSNotification>& notification);

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<ORBAddAnonymousTravelViewControllerDelegate> anonymousDelegate_;
    std::shared_ptr<UILabel> addBookingLabel_;
    std::shared_ptr<UILabel> addBookingDescription_;
    std::shared_ptr<UIButton> backButton_;
};
