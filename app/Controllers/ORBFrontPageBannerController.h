// The base of every page the front page shows side by side: the promotional
// banner with its disk cache ("banner.png" in the caches folder) and its
// refresh when the remote configuration changes, the three main buttons (the
// reservation button only when the configuration enabled it at creation), a
// tap anywhere on the page, and a keyboard toolbar with Previous/Next/Done
// that walks through the page's input fields.
//
// Each banner shown after a load is also handed, as PNG, to the remote debug
// logger. The PNG is made and written on a background queue: images are
// immutable and usable from any thread, views are not, so the image view's
// bounds are read on the main thread before the hop.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Misc/ORBKeyboardToolbarState.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UITextViewDelegate.h"
#include "UIKit/UIViewController.h"

class CustomPageControl;
class NSNotification;
class NSNumber;
class NSString;
class ORBFrontPageBannerController;
class UIButton;
class UIGestureRecognizer;
class UIImage;
class UIImageView;
class UIScrollView;
class UISegmentedControl;
class UIToolbar;
class UIView;

class ORBFrontPageBannerControllerDelegate {
public:
    virtual ~ORBFrontPageBannerControllerDelegate() = default;
    // A tap anywhere on the page.
    virtual void userDidSelect(ORBFrontPageBannerController& controller) = 0;
    // One of the page's buttons pressed.
    virtual void userDidPressInBannerController(const id& sender, ORBFrontPageBannerController& controller) = 0;
};

class ORBFrontPageBannerController : public UIViewController, public UITextFieldDelegate, public UITextViewDelegate {
public:
    std::string className() const override { return "ORBFrontPageBannerController"; }

    // Reads once whether the reservation button shows.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    // "startreservationfrontpagebuttonenabled" of the stored configuration is exactly "true".
    static bool reservationButtonFromConfigurationStatus();
    bool reservationButtonEnabled() const { return reservationButtonEnabled_; }

    // Held weakly: the pager that hosts the page is its delegate and owns it.
    std::shared_ptr<ORBFrontPageBannerControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBFrontPageBannerControllerDelegate>& delegate) { delegate_ = delegate; }

    std::shared_ptr<UIView> buttonView() const { return buttonView_; }
    std::shared_ptr<UIButton> myTripsButton() const { return myTripsButton_; }
    std::shared_ptr<UIButton> addTrippButton() const { return addTrippButton_; }
    std::shared_ptr<UIButton> reservationButton() const { return reservationButton_.lock(); }
    std::shared_ptr<UIImageView> bannerImageView() const { return bannerImageView_; }
    std::shared_ptr<CustomPageControl> pageController() const { return pageController_; }
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_; }
    void setScrollView(const std::shared_ptr<UIScrollView>& scrollView) { scrollView_ = scrollView; }
    std::shared_ptr<UIToolbar> keyboardToolbar() const { return keyboard_.toolbar(); }
    std::shared_ptr<UISegmentedControl> nextPreviousControl() const { return keyboard_.nextPreviousControl(); }
    const std::vector<std::shared_ptr<UIView>>& inputFields() const { return keyboard_.inputFields(); }
    bool keyboardToolbarShouldHide() const { return keyboard_.shouldHide(); }
    void setKeyboardToolbarShouldHide(bool hide) { keyboard_.setShouldHide(hide); }
    bool hasBeenActivated() const { return keyboard_.isActive(); }

    // Observes configuration updates, adds the tap recogniser, shows the
    // current banner (loading banner1 when nothing is cached) and titles the
    // buttons.
    void viewDidLoad() override;
    void viewDidUnload() override;

    void handleTap(const id& sender);
    void handleButton(const id& sender);

    // The banner cache: the first caches folder + "/banner.png".
    static std::string imagePath();
    // The cached banner, else the placeholder image.
    static std::shared_ptr<UIImage> currentBanner();
    void updateBanner(const std::shared_ptr<NSNotification>& notification);
    // Loads the image at the address into the banner (30 s, default cache
    // policy); an empty or unusable address loads nothing.
    void loadBannerWithURL(const std::shared_ptr<NSString>& address);

    void activateKeyboardToolbarAndRegisterListening();
    void deactivateKeyboardToolbarAndRegisterListening();
    std::shared_ptr<UIToolbar> createAndAddToViewKeyboardToolbar();
    void nextPrevious(UISegmentedControl& control);
    std::shared_ptr<UIView> findFirstResponder();
    void scrollToElement(const std::shared_ptr<UIView>& view);
    void dismissKeyboard(const id& sender);
    void keyboardWillShow(const std::shared_ptr<NSNotification>& notification);
    void keyboardWillHide(const std::shared_ptr<NSNotification>& notification);

    // Hooks for the pages: their input fields in tab order (none here), and
    // scrolling a field into view (the y offset), when the page can.
    virtual std::vector<std::shared_ptr<UIView>> createInputFieldsArray();
    virtual bool respondsToScrollToYPosition() const { return false; }
    virtual void scrollToYPosition(const std::shared_ptr<NSNumber>& /*y*/) {}

    bool textFieldShouldBeginEditing(UITextField& textField) override;
    bool textFieldShouldEndEditing(UITextField& textField) override;
    bool textFieldShouldReturn(UITextField& textField) override;
    bool textViewShouldBeginEditing(UITextView& textView) override;
    bool textViewShouldEndEditing(UITextView& textView) override;

    static CGFloat viewsPaddingTopComparedToWindow();
    static CGFloat viewsPaddingBottomComparedToWindow();
    static CGFloat viewsPaddingComparedToWindow();

    // The page's view drawn into a new image of its size times the scale.
    std::shared_ptr<UIImage> screenshotWithScale(CGFloat scale);

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<ORBFrontPageBannerController> selfPage();
    // Fades the banner in and hands its PNG to the cache file (when asked) and the logger.
    void showLoadedBanner(bool writeCache);

    bool reservationButtonEnabled_ = false;
    std::weak_ptr<ORBFrontPageBannerControllerDelegate> delegate_;
    std::shared_ptr<UIView> buttonView_;
    std::shared_ptr<UIButton> myTripsButton_;
    std::shared_ptr<UIButton> addTrippButton_;
    std::weak_ptr<UIButton> reservationButton_;
    std::shared_ptr<UIImageView> bannerImageView_;
    std::shared_ptr<CustomPageControl> pageController_;
    std::shared_ptr<UIScrollView> scrollView_;
    ORBKeyboardToolbarState keyboard_;
    std::shared_ptr<UIGestureRecognizer> tap_;
};
