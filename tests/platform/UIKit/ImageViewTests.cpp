// Image views: their size, the image they show (highlighted or not), where
// each content mode puts it, and resizable images drawn by their caps.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "UIKit/UIGeometry.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/Pixels.h"

namespace image_view_tests {

using namespace basic_view_pixels;
using uikit_tests::hex;
using uikit_tests::kBlue;
using uikit_tests::kGreen;
using uikit_tests::kRed;

bool reddish(uint32_t p) { return alphaOf(p) > 128 && redOf(p) > blueOf(p); }
bool bluish(uint32_t p) { return alphaOf(p) > 128 && blueOf(p) > redOf(p); }

TEST(UIImageView, SizeAndTheImageShown) {
    auto image = solidImage(20, 10, 2, kRed);
    auto highlighted = solidImage(30, 30, 1, kBlue);
    auto view = UIImageView::initWithImage(image, highlighted);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(0, 0, 10, 5)));
    EXPECT_FALSE(view->isUserInteractionEnabled());
    EXPECT_FALSE(view->isHighlighted());
    EXPECT_EQ(view->image(), image);
    EXPECT_EQ(view->highlightedImage(), highlighted);
    EXPECT_TRUE(CGSizeEqualToSize(view->sizeThatFits({100, 100}), CGSizeMake(10, 5)));
    EXPECT_EQ(findInk(*renderView(view), bluish).count, 0u);

    // Highlighted, it shows (and fits) the highlighted image.
    view->setHighlighted(true);
    EXPECT_TRUE(CGSizeEqualToSize(view->sizeThatFits({100, 100}), CGSizeMake(30, 30)));
    auto shown = renderView(view);
    EXPECT_EQ(shown->pixelAt(5, 5), kBlue) << hex(shown->pixelAt(5, 5));
    // Without a highlighted image, the image.
    view->setHighlightedImage(nullptr);
    shown = renderView(view);
    EXPECT_EQ(shown->pixelAt(5, 5), kRed) << hex(shown->pixelAt(5, 5));

    // No image: nothing drawn, no size.
    view->setImage(nullptr);
    EXPECT_EQ(findPaint(*renderView(view)).count, 0u);
    EXPECT_TRUE(CGSizeEqualToSize(view->sizeThatFits({100, 100}), CGSizeZero));
    EXPECT_TRUE(CGRectEqualToRect(UIImageView::initWithImage(nullptr)->frame(), CGRectZero));
}

TEST(UIImageView, RedrawsOnlyWhenTheImageShownChanges) {
    auto image = solidImage(4, 4, 1, kRed);
    auto view = UIImageView::initWithImage(image);
    renderView(view);
    ASSERT_FALSE(view->layer()->needsDisplay());
    view->setImage(image);
    EXPECT_FALSE(view->layer()->needsDisplay());
    view->setHighlighted(true);  // no highlighted image: the same image shows
    EXPECT_FALSE(view->layer()->needsDisplay());
    view->setHighlightedImage(solidImage(4, 4, 1, kBlue));
    EXPECT_TRUE(view->layer()->needsDisplay());
    renderView(view);
    view->setImage(solidImage(4, 4, 1, kGreen));  // hidden behind the highlighted one
    EXPECT_FALSE(view->layer()->needsDisplay());
    view->setHighlighted(false);
    EXPECT_TRUE(view->layer()->needsDisplay());
}

TEST(UIImageView, ContentModesPlaceTheImage) {
    // 4 x 2 points at scale 2, its left point red and the rest blue, in a
    // view of 20 x 20 points; where the red column lands tells the mode.
    auto image = paintedImage(8, 4, 2, [](std::size_t x, std::size_t) { return x < 2 ? kRed : kBlue; });
    struct Case {
        const char* name;
        UIViewContentMode mode;
        CGRect red;  // in points; empty: not shown
    };
    const Case cases[] = {
        {"scale to fill", UIViewContentMode::ScaleToFill, CGRectMake(0, 0, 5, 20)},
        {"redraw", UIViewContentMode::Redraw, CGRectMake(0, 0, 5, 20)},
        {"aspect fit", UIViewContentMode::ScaleAspectFit, CGRectMake(0, 5, 5, 10)},
        // 40 x 20 centred: the red column lies left of the bounds.
        {"aspect fill", UIViewContentMode::ScaleAspectFill, CGRectZero},
        {"center", UIViewContentMode::Center, CGRectMake(8, 9, 1, 2)},
        {"top", UIViewContentMode::Top, CGRectMake(8, 0, 1, 2)},
        {"bottom", UIViewContentMode::Bottom, CGRectMake(8, 18, 1, 2)},
        {"left", UIViewContentMode::Left, CGRectMake(0, 9, 1, 2)},
        {"right", UIViewContentMode::Right, CGRectMake(16, 9, 1, 2)},
        {"top left", UIViewContentMode::TopLeft, CGRectMake(0, 0, 1, 2)},
        {"top right", UIViewContentMode::TopRight, CGRectMake(16, 0, 1, 2)},
        {"bottom left", UIViewContentMode::BottomLeft, CGRectMake(0, 18, 1, 2)},
        {"bottom right", UIViewContentMode::BottomRight, CGRectMake(16, 18, 1, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = UIView::make<UIImageView>(CGRectMake(0, 0, 20, 20));
        view->setImage(image);
        view->setContentMode(c.mode);
        auto shown = renderView(view);
        Ink red = findInk(*shown, reddish);
        if (CGRectIsEmpty(c.red)) {
            EXPECT_EQ(red.count, 0u);
            EXPECT_EQ(findInk(*shown, bluish).count, 40u * 40u) << "blue fills the bounds";
            continue;
        }
        ASSERT_GT(red.count, 0u);
        // Scaled images blend at the colours' border: a pixel of slack.
        EXPECT_NEAR(static_cast<double>(red.minX), CGRectGetMinX(c.red) * 2, 1);
        EXPECT_NEAR(static_cast<double>(red.minY), CGRectGetMinY(c.red) * 2, 1);
        EXPECT_NEAR(static_cast<double>(red.maxX) + 1, CGRectGetMaxX(c.red) * 2, 1);
        EXPECT_NEAR(static_cast<double>(red.maxY) + 1, CGRectGetMaxY(c.red) * 2, 1);
    }
}

TEST(UIImageView, ResizableImagesKeepTheirCaps) {
    // 9 x 9 pixels: 4-pixel red corners, green edges, a blue middle pixel.
    auto image = paintedImage(9, 9, 1, [](std::size_t x, std::size_t y) {
        bool edgeX = x != 4, edgeY = y != 4;
        return edgeX && edgeY ? kRed : edgeX || edgeY ? kGreen : kBlue;
    });
    auto stretchable = image->stretchableImageWithLeftCapWidth(4, 4);
    auto view = UIView::make<UIImageView>(CGRectMake(0, 0, 60, 30));
    view->setImage(stretchable);
    struct Probe {
        CGFloat x, y;  // points
        uint32_t colour;
    };
    auto check = [&](const std::vector<Probe>& probes) {
        auto shown = renderView(view);
        for (const auto& p : probes) {
            uint32_t pixel = shown->pixelAt(static_cast<std::size_t>(p.x * 2), static_cast<std::size_t>(p.y * 2));
            EXPECT_EQ(pixel, p.colour) << "at " << p.x << ", " << p.y << ": " << hex(pixel);
        }
    };
    check({{1, 1, kRed},
           {3.5, 3.5, kRed},
           {30, 1, kGreen},
           {1, 15, kGreen},
           {30, 15, kBlue},
           {4.5, 15, kBlue},
           {58, 28, kRed},
           {56.25, 26.25, kRed},
           {55.5, 15, kBlue},
           {50, 28, kGreen}});

    // Resized, the image is drawn again: the caps stay 4 points.
    view->setFrame(CGRectMake(0, 0, 100, 40));
    check({{1, 1, kRed}, {98, 38, kRed}, {96.25, 36.25, kRed}, {95.5, 20, kBlue}, {50, 1, kGreen}, {50, 20, kBlue}});
}

}  // namespace image_view_tests
