// The page control with the app's bullets, the strike-through label and the
// stretchable image view.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "KitViewTestApp.h"
#include "Misc/CustomPageControl.h"
#include "Misc/StretchableImageView.h"
#include "Misc/UILabelStrikeThrough.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIWindow.h"

namespace kit_controls_tests {

using kit_view_tests::KitViewTestApp;

// Drives three controls inside a launched test application and checks their view trees, image
// choices and pixels. The fixture cases get a fresh application per test, while the golden case
// builds its own with a pinned clock so that the status bar can match the stored picture. Views go
// into the application's window and are drawn while app.advance runs the manual clock, so draw
// counts and snapshots are read after it. Single-colour square images from solidImage are compared
// by pointer to tell which bullet a dot shows.
std::shared_ptr<UIImage> solidImage(uint32_t pixel, std::size_t side) {
    std::vector<uint32_t> pixels(side * side, pixel);
    // A pixel takes four bytes, so a side of 24 gives rows of 96 bytes.
    return UIImage::imageWithCGImage(CGImage::imageWithPixels(side, side, pixels.data(), side * 4, true));
}

class KitControlsTest : public ::testing::Test {
protected:
    KitViewTestApp app;
};

TEST_F(KitControlsTest, PageDotsShowTheBulletsTwelvePointsSquare) {
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "CustomPageControlTest", nullptr);
    auto pager = as<CustomPageControl>(objects->objectAtIndex(0));
    ASSERT_NE(pager, nullptr);
    EXPECT_EQ(pager->numberOfPages(), 4);
    app.window()->addSubview(pager);
    // The images are 24 pixels square, so the 12-point frames checked below cannot simply be the
    // pixel size taken over.
    auto active = solidImage(0xff1f3a5f, 24);
    auto inactive = solidImage(0xffcccccc, 24);
    pager->setActiveImage(active);
    pager->setInactiveImage(inactive);

    pager->setCurrentPage(2);
    app.advance(0.1);
    const auto& dots = pager->subviews();
    ASSERT_EQ(dots.size(), 4u);
    std::vector<std::size_t> perDot;
    for (std::size_t i = 0; i < dots.size(); ++i) {
        auto image = pager->imageViewForSubview(dots[i]);
        EXPECT_EQ(image->image(), i == 2 ? active : inactive) << "dot " << i;
        EXPECT_EQ(image->frame().size.width, 12);
        EXPECT_EQ(image->frame().size.height, 12);
        // Counted after imageViewForSubview, which adds an image view to a dot that has none;
        // counting earlier would make the later comparison fail on the lookup's own addition.
        perDot.push_back(dots[i]->subviews().size());
    }
    // Again: the image views made the first time are reused.
    pager->updateDots();
    // No app.advance follows, so the bullets must already be swapped when the setter returns: dot
    // 0 turns active and dot 2 inactive.
    pager->setCurrentPage(0);
    for (std::size_t i = 0; i < dots.size(); ++i) {
        EXPECT_EQ(dots[i]->subviews().size(), perDot[i]);
        EXPECT_EQ(pager->imageViewForSubview(dots[i])->image(), i == 0 ? active : inactive);
    }
    // Fewer pages: the remaining dots are still drawn with the bullets.
    pager->setNumberOfPages(2);
    // Page 0 is still current, so the second dot must be inactive. The assertion also guards the
    // index 1 used next.
    ASSERT_EQ(pager->subviews().size(), 2u);
    EXPECT_EQ(pager->imageViewForSubview(pager->subviews()[1])->image(), inactive);
}

TEST(KitControlsGoldenTest, PageControlFromItsFileWithTheAppsBullets) {
    KitViewTestApp app(KitViewTestApp::fixedClock());
    // Capturing starts before the load so that the search below sees what is written to stderr
    // while the file's images are looked up.
    testing::internal::CaptureStderr();
    auto objects = loadNibNamed(*NSBundle::mainBundle(), "CustomPageControlTest", nullptr);
    auto pager = as<CustomPageControl>(objects->objectAtIndex(0));
    ASSERT_NE(pager, nullptr);
    ASSERT_NE(pager->activeImage(), nullptr);
    ASSERT_NE(pager->inactiveImage(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("missing image"), std::string::npos);
    auto backdrop = UIView::make(CGRectMake(0, 380, 320, 77));
    backdrop->setBackgroundColor(UIColor::colorWithRed(0.12, 0.23, 0.37, 1));
    // Added before the pager, so it lies beneath the dots.
    app.window()->addSubview(backdrop);
    app.window()->addSubview(pager);
    pager->setCurrentPage(1);
    app.advance(0.1);
    EXPECT_TRUE(wayminder::testing::matchesGolden(app.snapshot(), wayminder::testing::goldenPath("page-control")));
}

TEST_F(KitControlsTest, ImageViewForADotTakesAnImageViewWhereThereIsOne) {
    auto pager = UIView::make<CustomPageControl>(CGRectMake(0, 0, 100, 37));
    auto plain = UIView::make(CGRectMake(5, 5, 7, 7));
    auto holder = UIView::make(CGRectMake(5, 5, 7, 7));
    auto inner = UIView::make<UIImageView>(CGRectMake(1, 1, 5, 5));
    // A plain child comes first, so the lookup has to pass over it to find the image view at index
    // 1.
    holder->addSubview(UIView::make(CGRectZero));
    holder->addSubview(inner);
    auto itself = UIView::make<UIImageView>(CGRectMake(5, 5, 7, 7));
    EXPECT_EQ(pager->imageViewForSubview(itself), itself);
    EXPECT_EQ(pager->imageViewForSubview(holder), inner);
    auto made = pager->imageViewForSubview(plain);
    EXPECT_EQ(made->superview(), plain);
    // The new view fills the dot in the dot's own coordinates, hence origin (0, 0) and not the
    // dot's (5, 5).
    EXPECT_TRUE(CGRectEqualToRect(made->frame(), CGRectMake(0, 0, 7, 7)));
}

// Counts its drawings.
class CountingStrikeLabel : public UILabelStrikeThrough {
public:
    int draws = 0;
    void drawRect(CGRect rect) override {
        ++draws;
        // The base class still draws, because the tests read its pixels as well as the count.
        UILabelStrikeThrough::drawRect(rect);
    }
};

TEST_F(KitControlsTest, StrikeThroughRedrawsAndRunsFromTheLeftEdge) {
    auto label = UIView::make<CountingStrikeLabel>(CGRectMake(0, 100, 200, 30));
    EXPECT_FALSE(label->strikeThrough());
    EXPECT_EQ(label->strikeThroughThicknes(), 1u);
    label->setText("12:45");
    label->setTextAlignment(NSTextAlignmentRight);
    label->setTextColor(UIColor::colorWithWhite(0, 1));
    app.window()->addSubview(label);
    app.advance(0.05);
    // The number of first drawings is not fixed, so later counts are compared with this baseline.
    const int first = label->draws;
    ASSERT_GE(first, 1);
    // Left of the right-aligned text: white.
    EXPECT_EQ(app.snapshot()->pixelAt(2 * 4, 2 * (100 + 16)), 0xffffffffu);

    label->setStrikeThroughThicknes(2);
    app.advance(0.05);
    // Changing the thickness while the line is off causes no redraw; switching the line on causes
    // exactly one.
    EXPECT_EQ(label->draws, first);
    label->setStrikeThrough(true);
    app.advance(0.05);
    EXPECT_EQ(label->draws, first + 1);
    // The line, in the grey text colour, from the left edge over the text's
    // width, at 2 + 15 points: on the line dark, above it still white.
    auto shot = app.snapshot();
    EXPECT_EQ(shot->pixelAt(2 * 4, 2 * (100 + 17)), 0xff000000u);
    EXPECT_EQ(shot->pixelAt(2 * 4, 2 * (100 + 12)), 0xffffffffu);
    // The text is short: the line stops well before the right edge.
    EXPECT_EQ(shot->pixelAt(2 * 100, 2 * (100 + 17)), 0xffffffffu);
}

TEST_F(KitControlsTest, StretchableImageViewTakesWholeCaps) {
    auto view = UIView::make<StretchableImageView>(CGRectMake(0, 0, 100, 40));
    view->setCapSizes(CGSizeMake(5, 5));  // no image: only stored
    view->setImage(solidImage(0xff336699, 20));
    // Set after the image, so the image already shown must take the new caps. The view keeps 7.8
    // while the image gets 7, which shows that fractions are cut off, not rounded.
    view->setCapSizes(CGSizeMake(7.8, 4.2));
    EXPECT_EQ(view->capSizes().width, 7.8);
    ASSERT_NE(view->image(), nullptr);
    EXPECT_EQ(view->image()->leftCapWidth(), 7);
    EXPECT_EQ(view->image()->topCapHeight(), 4);
}

}  // namespace kit_controls_tests
