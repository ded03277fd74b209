// The layout helpers: moving and resizing by one part, the image button, and
// the content size that makes a view scroll.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Helpers/ORBUIHelper.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

namespace {

// Checks that ORBUIHelper changes just the requested part of a frame, sizes a button from its
// image and sets a scroll view's content size. The views are real objects whose frames are read
// back after each call.
TEST(ORBUIHelper, MovesAndResizesOnePartOfTheFrame) {
    auto view = UIView::make(CGRectMake(1.5, 2.5, 30.25, 40.75));
    // The arguments are the new origin, not an offset: x becomes -10, not 1.5 - 10.
    ORBUIHelper::moveView(*view, -10, 200);
    EXPECT_EQ(view->frame(), CGRectMake(-10, 200, 30.25, 40.75));
    ORBUIHelper::setWidth(*view, 320);
    EXPECT_EQ(view->frame(), CGRectMake(-10, 200, 320, 40.75));
    ORBUIHelper::setHeight(*view, 0);
    EXPECT_EQ(view->frame(), CGRectMake(-10, 200, 320, 0));
}

TEST(ORBUIHelper, RegularButtonIsAsLargeAsItsImage) {
    std::vector<uint32_t> pixels(60 * 44, 0xff336699);
    // At scale 2, 60 by 44 pixels are 30 by 22 points, the size the button must take.
    auto image = UIImage::imageWithCGImage(CGImage::imageWithPixels(60, 44, pixels.data(), 60 * 4, true), 2.0);
    auto button = ORBUIHelper::createRegularButtonWithImage(image);
    ASSERT_TRUE(button);
    EXPECT_EQ(button->buttonType(), UIButtonTypeCustom);
    EXPECT_EQ(button->frame(), CGRectMake(0, 0, 30, 22));
    EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal), image);
}

// Only a view taller than the content gets its own height plus 2: 400.5 gives 402.5, while 400
// keeps 400.
TEST(ORBUIHelper, ScrollableContentIsTwoPointsTallerThanATallView) {
    struct Case {
        CGFloat viewHeight;
        CGFloat expectedContentHeight;
    } cases[] = {{500, 502}, {400.5, 402.5}, {400, 400}, {300, 400}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.viewHeight);
        auto scroll = UIView::make<UIScrollView>(CGRectMake(0, 0, 320, c.viewHeight));
        // The same view is returned. The content width is the rectangle's 280, not the view's 320,
        // and its y of 20 adds nothing.
        EXPECT_EQ(ORBUIHelper::makeThisViewScrollable(scroll, CGRectMake(0, 20, 280, 400)), scroll);
        EXPECT_EQ(scroll->contentSize(), CGSizeMake(280, c.expectedContentHeight));
    }
    EXPECT_EQ(ORBUIHelper::makeThisViewScrollable(nullptr, CGRectMake(0, 0, 1, 1)), nullptr);
}

}  // namespace
