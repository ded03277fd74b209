// The tutorial: six pages side by side with their texts and pictures, the
// slanted intro on the first, the 4-inch layout, the dots following the
// offset in screen widths, and the close button popping the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "Controllers/ORBTutorialPageViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Misc/CustomPageControl.h"
#include "ScreenTest.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"

namespace screen_tests {
namespace {

// Each test makes its own tutorial and puts it on screen, through show or a push, before it reads
// outlets, pages or frames.
std::shared_ptr<ORBTutorialViewController> makeTutorial() {
    return UIViewController::makeWithNib<ORBTutorialViewController>(NSStr("ORBTutorialView"), nullptr);
}

// The intro label: the only label of the first page's view that is no outlet.
std::shared_ptr<UILabel> introLabelOf(ORBTutorialPageViewController& page) {
    // Looks at direct subviews only and tells the outlets apart by identity, not by text. The
    // first other label wins, so a further plain label on a page would be taken for the intro.
    for (const auto& subview : page.view()->subviews()) {
        auto label = as<UILabel>(subview);
        if (label && label != page.headerLabel() && label != page.textLabel()) return label;
    }
    return nullptr;
}

// "x y" of each page's picture, heading and text.
std::string layoutOf(ORBTutorialPageViewController& page) {
    // The page's own x comes first, then the y origins of picture, heading and text: the third
    // page gives "640: 33 332 355". Whole numbers print without decimals, so a fractional shift
    // would change the string.
    std::ostringstream out;
    out << page.view()->frame().origin.x << ": " << page.imageView()->frame().origin.y << " "
        << page.headerLabel()->frame().origin.y << " " << page.textLabel()->frame().origin.y;
    return out.str();
}

class Tutorial : public ScreenTest {};
// The override takes the place of ScreenTest's own SetUp, so the screen size is settled before a
// test builds the tutorial.
class TutorialOnTheSmallScreen : public ScreenTest {
protected:
    void SetUp() override { setUpWithScreen(UIEmulatedScreen::Phone35Inch); }
};

TEST_F(Tutorial, SixPagesSideBySideWithTheirTextsAndPictures) {
    auto tutorial = makeTutorial();
    show(tutorial);
    EXPECT_EQ(tutorial->TitleType(), ORBTitleTypeLogo);
    auto scrollView = tutorial->tutorialScrollView();
    ASSERT_TRUE(scrollView);
    // Six pages of 320 points each make 1920.
    EXPECT_EQ(scrollView->contentSize().width, 1920);
    EXPECT_EQ(scrollView->contentSize().height, 385);

    struct Page {
        const char* heading;
        const char* text;
        const char* image;
    };
    // Listed in page order, since the loop pairs entry and page by index. The text column holds
    // only how each page's text begins.
    const Page pages[] = {{"Your trips in your pocket", "Add your bookings", "page1.png"},
                          {"Everything about your trip", "See your flights", "page2.png"},
                          {"Check in and board", "Check in from your phone", "page3.png"},
                          {"Make your trip your own", "Add baggage", "page4.png"},
                          {"Flight status", "Follow any flight", "page5.png"},
                          {"Stay informed", "Get reminders", "page6.png"}};
    // Fatal on purpose: the loop indexes six pages and would read past the end of a shorter list.
    ASSERT_EQ(tutorial->tutorialPages().size(), 6u);
    for (std::size_t at = 0; at < 6; ++at) {
        SCOPED_TRACE(at);
        const auto& page = tutorial->tutorialPages()[at];
        EXPECT_EQ(page->view()->superview(), scrollView);
        EXPECT_EQ(page->view()->frame().origin.x, 320.0 * at);
        EXPECT_EQ(text(page->headerLabel()->text()), pages[at].heading);
        // The text is padded at its end with line breaks so that it sits at the top.
        EXPECT_EQ(text(page->textLabel()->text()).rfind(pages[at].text, 0), 0u) << text(page->textLabel()->text());
        // Without this a missing picture could pass the next check, null being equal to null.
        ASSERT_TRUE(UIImage::imageNamed(pages[at].image));
        EXPECT_EQ(page->imageView()->image(), UIImage::imageNamed(pages[at].image));
        EXPECT_EQ(introLabelOf(*page) != nullptr, at == 0);
    }
}

TEST_F(Tutorial, TheFirstPageCarriesTheSlantedIntroAndTheTallScreenMovesThePagesContent) {
    auto tutorial = makeTutorial();
    show(tutorial);
    ASSERT_EQ(tutorial->tutorialPages().size(), 6u);
    // The third page starts at 2 * 320 = 640. Against the small screen's 12, 270 and 294, the
    // picture sits 21 points lower, the heading 62 and the text 61.
    EXPECT_EQ(layoutOf(*tutorial->tutorialPages()[2]), "640: 33 332 355");
    auto intro = introLabelOf(*tutorial->tutorialPages()[0]);
    ASSERT_TRUE(intro);
    EXPECT_EQ(text(intro->text()), "New!");
    EXPECT_EQ(intro->font()->fontName(), "HelveticaNeueLTStd-Roman");
    EXPECT_EQ(intro->font()->pointSize(), 16);
    EXPECT_EQ(intro->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(intro->shadowOffset().width, 0);
    EXPECT_EQ(intro->shadowOffset().height, 1);
    // Rotated about its centre: the centre stays where the frame put it.
    EXPECT_NEAR(intro->center().x, 40 + 50, 1e-9);
    // Origin plus half the size: 65 + 22 = 87 down and 40 + 50 = 90 across. The centre is compared
    // because the frame of a rotated view is only its bounding box.
    EXPECT_NEAR(intro->center().y, 65 + 22, 1e-9);
    const CGAffineTransform t = intro->transform();
    // A rotation keeps its cosine in a and its sine in b, so atan2 gives back the angle: -0.76
    // radians, about 43.5 degrees counter-clockwise on screen.
    EXPECT_NEAR(std::atan2(t.b, t.a), -0.76, 1e-9);
}

TEST_F(TutorialOnTheSmallScreen, PagesKeepTheirInterfaceFilesPositions) {
    auto tutorial = makeTutorial();
    show(tutorial);
    ASSERT_EQ(tutorial->tutorialPages().size(), 6u);
    EXPECT_EQ(layoutOf(*tutorial->tutorialPages()[2]), "640: 12 270 294");
    auto intro = introLabelOf(*tutorial->tutorialPages()[0]);
    ASSERT_TRUE(intro);
    // The label is as tall as on the larger screen, hence 22 again, but starts at 33 instead of
    // 65.
    EXPECT_NEAR(intro->center().y, 33 + 22, 1e-9);
}

TEST_F(Tutorial, TheDotFollowsTheOffsetInScreenWidths) {
    auto tutorial = makeTutorial();
    show(tutorial);
    auto scrollView = tutorial->tutorialScrollView();
    auto dots = tutorial->customPageControl();
    ASSERT_TRUE(scrollView && dots);
    EXPECT_EQ(dots->numberOfPages(), 6);
    struct Case {
        double offset;
        long page;
    };
    // 1.6 and 1.4 screen widths, the ends, and 450 points: a page and a
    // half of a 300-point scroll view, but under one and a half screens.
    scrollView->setFrame(CGRectMake(10, 0, 300, 385));
    // The page is the offset over 320, rounded: 512 gives 1.6 and page 2, 450 gives about 1.41 and
    // page 1. Dividing by the 300-point width would give 1.5 for the last case and round to 2.
    for (const Case c : {Case{1.6 * 320, 2}, Case{1.4 * 320, 1}, Case{0, 0}, Case{1600, 5}, Case{450, 1}}) {
        SCOPED_TRACE(c.offset);
        // The dots are read without advancing the app, so they must be updated during the offset
        // change itself.
        scrollView->setContentOffset(CGPointMake(c.offset, 0));
        EXPECT_EQ(dots->currentPage(), c.page);
    }
}

TEST_F(Tutorial, TheCloseButtonPopsTheTutorial) {
    // A screen beneath the tutorial is needed, as a navigation controller does not pop its root.
    auto first = UIViewController::make<ORBViewController>();
    show(first);
    auto tutorial = makeTutorial();
    navigation_->pushViewController(tutorial, false);
    app_->advance(0.5);

    auto item = tutorial->navigationItem();
    EXPECT_TRUE(item->hidesBackButton());
    EXPECT_TRUE(item->titleView());
    EXPECT_FALSE(item->leftBarButtonItem());
    ASSERT_TRUE(item->rightBarButtonItem());
    auto close = as<UIButton>(item->rightBarButtonItem()->customView());
    ASSERT_TRUE(close);
    EXPECT_EQ(close->backgroundImageForState(UIControlStateNormal), UIImage::imageNamed("button_close.png"));
    EXPECT_EQ(close->backgroundImageForState(UIControlStateHighlighted), UIImage::imageNamed("button_close_s.png"));
    EXPECT_TRUE(UIImage::imageNamed("button_close_s.png"));

    app_->tap(close);
    // Gives the pop time to finish before the stack is read.
    app_->advance(0.5);
    ASSERT_EQ(navigation_->viewControllers().size(), 1u);
    EXPECT_EQ(navigation_->viewControllers().front(), first);
}

}  // namespace
}  // namespace screen_tests
