/*
 * Builds a row of page views from a fixed table and keeps the page dots in step with the
 * scrolling. Loading the view makes one page controller per table entry, places its view at the
 * entry's x in the scroll view and fills in its localized texts and picture; the controllers stay
 * in a vector while the scroll view gets only their views. Scrolling then comes back through the
 * delegate call, which turns the offset into a page number. The navigation bar is set up again at
 * each appearance, and its close button pops the screen.
 */
#include "Controllers/ORBTutorialViewController.h"

#include <cmath>

#include "Controllers/ORBTutorialPageViewController.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Misc/CustomPageControl.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UILabel+VerticalAlign.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"

namespace {

// One page: its x in the scroll view's content, the localization keys of its heading and text, and
// its image name.
struct Page {
    CGFloat x;
    const char* heading;
    const char* text;
    const char* image;
};
constexpr Page kPages[] = {
    {0, "A_1A_HEADER", "A_1A_TEXT", "page1.png"},    {320, "A_1B_HEADER", "A_1B_TEXT", "page2.png"},
    {640, "A_1C_HEADER", "A_1C_TEXT", "page3.png"},  {960, "A_1D_HEADER", "A_1D_TEXT", "page4.png"},
    {1280, "A_1E_HEADER", "A_1E_TEXT", "page5.png"}, {1600, "A_1F_HEADER", "A_1F_TEXT", "page6.png"}};
// The width must cover the whole table: 6 pages of 320 points make 1920, and the last page starts
// at 1600. A page added to the table needs 320 more here, or it cannot be scrolled to.
constexpr CGSize kContentSize{1920, 385};
// In radians, about -43.5 degrees; the negative sign turns the label counterclockwise, so its text
// climbs to the right.
constexpr CGFloat kIntroAngle = -0.76;

bool isLargeScreen() { return resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall; }

}  // namespace

void ORBTutorialViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    tutorialPages_.clear();
    setTitleType(ORBTitleTypeLogo);
    forceBackButtonToHide(*navigationItem());
}

void ORBTutorialViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    setupScrollView();
}

void ORBTutorialViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    customizeNavBar();
}

void ORBTutorialViewController::customizeNavBar() {
    auto item = navigationItem();
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close.png"));
    button->setBackgroundImage(ORBImageNamed("button_close_s.png"), UIControlStateHighlighted);
    button->addTarget(self(), "dismissView:", UIControlEventTouchUpInside);
    item->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    item->setLeftBarButtonItem(nullptr);
}

// Without a connected scroll view no page is made and the page vector stays as it was.
void ORBTutorialViewController::setupScrollView() {
    auto scrollView = tutorialScrollView();
    if (!scrollView) return;
    // The interface file cannot name its owner as the scroll view's delegate.
    scrollView->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(self()));
    scrollView->setContentSize(kContentSize);
    for (const auto& page : kPages) {
        auto controller =
            UIViewController::makeWithNib<ORBTutorialPageViewController>(NSStr("ORBTutorialPageView"), nullptr);
        tutorialPages_.push_back(controller);
        // Asking for the view loads it and connects the outlets, so this has to come before the
        // labels and the picture are used below; earlier they would be null and the page would
        // stay unfilled.
        auto view = controller->view();
        CGRect frame = view->frame();
        frame.origin.x = page.x;
        view->setFrame(frame);
        scrollView->addSubview(view);
        if (auto label = controller->headerLabel()) label->setText(NSLocalizedString(page.heading, ""));
        if (auto label = controller->textLabel()) {
            label->setText(NSLocalizedString(page.text, ""));
            alignTop(*label);
        }
        if (auto imageView = controller->imageView()) imageView->setImage(ORBImageNamed(page.image));
        // Comparing addresses finds the first page only because the loop variable is a reference
        // into the table; with a copy the test would never hold and the intro label would be
        // missing.
        if (&page == &kPages[0]) view->addSubview(makeIntroLabel());
    }
}

std::shared_ptr<UILabel> ORBTutorialViewController::makeIntroLabel() const {
    auto label = UIView::make<UILabel>(CGRectMake(40, isLargeScreen() ? 65 : 33, 100, 44));
    label->setText(NSLocalizedString("A_1A_INTRO", ""));
    // The rotation is about the label's centre, which stays where the frame above put it: (90, 87)
    // on the tall screen, (90, 55) otherwise.
    label->setTransform(CGAffineTransformMakeRotation(kIntroAngle));
    label->setBackgroundColor(UIColor::clearColor());
    label->setShadowOffset(CGSizeMake(0, 1));
    label->setShadowColor(UIColor::colorWithWhite(0, 0.5));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setTextColor(UIColor::whiteColor());
    label->setFont(UIFont::fontWithName("HelveticaNeueLTStd-Roman", 16));
    return label;
}

void ORBTutorialViewController::scrollViewDidScroll(UIScrollView& scrollView) {
    auto control = customPageControl();
    if (!control) return;
    // Pages are a screen wide, whatever the scroll view's own width.
    const CGFloat width = UIScreen::mainScreen()->applicationFrame().size.width;
    // A zero width would make the division below infinite or NaN, which has no page number.
    if (width <= 0) return;
    // Rounding switches the dot halfway between two pages: at a width of 320, offset 150 gives
    // 0.47 and page 0, offset 170 gives 0.53 and page 1.
    control->setCurrentPage(static_cast<long>(std::lround(scrollView.contentOffset().x / width)));
}

void ORBTutorialViewController::dismissView(const id&) {
    if (auto navigation = navigationController()) navigation->popViewControllerAnimated(true);
}

void ORBTutorialViewController::viewDidUnload() {
    tutorialScrollView_.reset();
    customPageControl_.reset();
    fakeNavigationBar_.reset();
    navigationbarTitle_.reset();
    ORBViewController::viewDidUnload();
}

bool ORBTutorialViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return orientation == UIInterfaceOrientation::Portrait;
}

void ORBTutorialViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "tutorialScrollView")
        tutorialScrollView_ = as<UIScrollView>(value);
    else if (key == "customPageControl")
        customPageControl_ = as<CustomPageControl>(value);
    else if (key == "fakeNavigationBar")
        fakeNavigationBar_ = as<UINavigationBar>(value);
    else if (key == "navigationbarTitle")
        navigationbarTitle_ = as<UINavigationItem>(value);
    else
        ORBViewController::setValueForKey(value, key);
}
