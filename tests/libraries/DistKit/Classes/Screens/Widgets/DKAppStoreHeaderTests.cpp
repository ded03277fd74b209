// The store header: the icon scaled and rounded, the texts reaching the
// labels at layout, the two looks' backgrounds and edges, and their goldens.
#include <gtest/gtest.h>

#include <vector>

#include "DistKitScreens/DKAppStoreHeader.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "WidgetsTestApp.h"

namespace kit_widgets_tests {

constexpr uint32_t kOrange = 0xFFFF8000;

// An opaque image of one colour, pixelWidth x pixelHeight at the scale.
std::shared_ptr<UIImage> plainIcon(std::size_t pixelWidth, std::size_t pixelHeight, CGFloat scale = 1,
                                   uint32_t colour = kOrange) {
    return std::make_shared<UIImage>(pixelWidth, pixelHeight, std::vector<uint32_t>(pixelWidth * pixelHeight, colour),
                                     scale);
}

// How many pixels of the image's top-left 20 x 20 points are fully transparent.
std::size_t transparentInCorner(const UIImage& image) {
    const auto side = static_cast<std::size_t>(20 * image.scale());
    std::size_t n = 0;
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) n += (image.pixelAt(x, y) >> 24) == 0 ? 1 : 0;
    }
    return n;
}

class DKAppStoreHeaderTest : public WidgetsTest {
protected:
    std::shared_ptr<DKAppStoreHeader> headerInWindow(DKAppStoreHeaderStyle style) {
        auto header = UIView::make<DKAppStoreHeader>(CGRectMake(0, 20, 320, 100));
        header->setStyle(style);
        app_->window()->addSubview(header);
        return header;
    }
};

TEST_F(DKAppStoreHeaderTest, IconsAreFittedInto72PointsAtTheScreensScaleAndRounded) {
    struct Case {
        std::size_t pixelWidth, pixelHeight;
        CGFloat scale;
        CGSize points;  // of the icon kept
    };
    const Case cases[] = {
        {100, 69, 1, {72, 50}},   // 49.68 points high: rounded, not cut to 49
        {144, 144, 2, {72, 72}},  // already 72 x 72 points
        {300, 100, 1, {72, 24}},  // wide: 72 wide, lower
        {40, 80, 1, {36, 72}},    // small and tall: grows to 72 high
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.pixelWidth << "x" << c.pixelHeight << "@" << c.scale);
        auto header = UIView::make<DKAppStoreHeader>(CGRectMake(0, 0, 320, 100));
        header->setIconImage(plainIcon(c.pixelWidth, c.pixelHeight, c.scale));
        auto icon = header->iconImage();
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->size(), c.points);
        // At the screen's scale: twice as many pixels as points.
        EXPECT_EQ(icon->scale(), 2);
        EXPECT_EQ(icon->pixelWidth(), static_cast<std::size_t>(c.points.width * 2));
        EXPECT_EQ(icon->pixelHeight(), static_cast<std::size_t>(c.points.height * 2));
        // Rounded: the corner is cut away, the middle keeps the colour.
        EXPECT_EQ(icon->pixelAt(0, 0) >> 24, 0u);
        EXPECT_EQ(icon->pixelAt(icon->pixelWidth() / 2, icon->pixelHeight() / 2), kOrange);
    }
}

TEST_F(DKAppStoreHeaderTest, TheFlatLookRoundsMoreAndTheSameIconIsKeptAsItIs) {
    auto gradientLook = UIView::make<DKAppStoreHeader>(CGRectMake(0, 0, 320, 100));
    auto flatLook = UIView::make<DKAppStoreHeader>(CGRectMake(0, 0, 320, 100));
    flatLook->setStyle(DKAppStoreHeaderStyleOS7);
    auto source = plainIcon(144, 144, 2);
    gradientLook->setIconImage(source);
    flatLook->setIconImage(source);
    ASSERT_TRUE(gradientLook->iconImage() && flatLook->iconImage());
    EXPECT_GT(transparentInCorner(*flatLook->iconImage()), transparentInCorner(*gradientLook->iconImage()));
    EXPECT_GT(transparentInCorner(*gradientLook->iconImage()), 0u);

    // The same image object again changes nothing; nil clears the icon.
    const auto kept = flatLook->iconImage();
    flatLook->setIconImage(kept);
    EXPECT_EQ(flatLook->iconImage(), kept);
    flatLook->setIconImage(nullptr);
    EXPECT_FALSE(flatLook->iconImage());
}

TEST_F(DKAppStoreHeaderTest, TextsReachTheLabelsAtTheNextLayout) {
    auto header = headerInWindow(DKAppStoreHeaderStyleOS7);
    EXPECT_FALSE(header->headerLabelView());  // made at the first layout
    header->setHeaderText(NSStr("Wayminder"));
    header->setSubHeaderText(NSStr("Quillfare Ltd."));
    app_->advance(0.05);

    auto title = header->headerLabelView();
    auto subtitle = header->middleLabelView();
    ASSERT_TRUE(title && subtitle);
    EXPECT_EQ(title->superview(), header);
    EXPECT_EQ(title->text()->text(), "Wayminder");
    EXPECT_EQ(subtitle->text()->text(), "Quillfare Ltd.");
    EXPECT_EQ(title->frame(), CGRectMake(96, 12, 320 + 48, 20));
    EXPECT_EQ(subtitle->frame(), CGRectMake(96, 29, 320 + 48, 20));
    EXPECT_EQ(title->font()->pointSize(), 15);
    EXPECT_EQ(subtitle->font()->pointSize(), 10);

    // The same object again asks for nothing; an equal text of another
    // object is kept and redrawn, but the label waits for the next layout.
    ASSERT_FALSE(header->layer()->needsDisplay());
    const auto same = header->headerText();
    header->setHeaderText(same);
    EXPECT_FALSE(header->layer()->needsDisplay());
    header->setHeaderText(NSStr("Wayminder"));
    EXPECT_TRUE(header->layer()->needsDisplay());
    EXPECT_NE(header->headerText(), same);
    header->setHeaderText(NSStr("Wayminder 2.4"));
    app_->advance(0.05);
    EXPECT_EQ(title->text()->text(), "Wayminder");
    header->setNeedsLayout();
    app_->advance(0.05);
    EXPECT_EQ(title->text()->text(), "Wayminder 2.4");
    EXPECT_EQ(header->headerLabelView(), title);  // made once
    EXPECT_EQ(header->subviews().size(), 2u);
}

TEST_F(DKAppStoreHeaderTest, BothLooksMatchTheirGoldenAndOnlyTheFlatOneTurnsWhite) {
    for (auto style : {DKAppStoreHeaderStyleDefault, DKAppStoreHeaderStyleOS7}) {
        SCOPED_TRACE("look " + std::to_string(style));
        auto header = headerInWindow(style);
        header->setIconImage(plainIcon(100, 69));
        header->setHeaderText(NSStr("Wayminder"));
        header->setSubHeaderText(NSStr("Quillfare Ltd."));
        app_->advance(0.05);

        auto picture = render(header);
        ASSERT_TRUE(picture);
        const std::size_t right = picture->pixelWidth() - 1, bottom = picture->pixelHeight() - 1;
        // The background away from icon and texts, and the bottom edge.
        EXPECT_EQ(greyLevel(picture->pixelAt(right, 10)), style == DKAppStoreHeaderStyleOS7 ? 255 : 245);
        if (style == DKAppStoreHeaderStyleOS7) {  // a line of grey 186
            EXPECT_EQ(greyLevel(picture->pixelAt(right / 2, bottom)), 186);
            EXPECT_EQ(greyLevel(picture->pixelAt(right / 2, bottom - 6)), 255);
        } else {  // a gradient over the last 3 points, from grey 186 to grey 235
            EXPECT_NEAR(greyLevel(picture->pixelAt(right / 2, bottom - 5)), 186, 10);
            EXPECT_NEAR(greyLevel(picture->pixelAt(right / 2, bottom)), 235, 10);
            EXPECT_EQ(greyLevel(picture->pixelAt(right / 2, bottom - 7)), 245);
        }
        // The icon at (14, 12) points, its middle in the icon's colour.
        EXPECT_EQ(picture->pixelAt((14 + 36) * 2, (12 + 25) * 2), kOrange);
        EXPECT_TRUE(wayminder::testing::matchesGolden(
            picture->CGImage(),
            wayminder::testing::goldenPath(style == DKAppStoreHeaderStyleOS7 ? "store-header-flat" : "store-header")));
        header->removeFromSuperview();
    }
}

TEST_F(DKAppStoreHeaderTest, WithoutIconOnlyTheBackgroundAndEdgeAreDrawn) {
    auto header = headerInWindow(DKAppStoreHeaderStyleOS7);
    app_->advance(0.05);
    auto picture = render(header);
    ASSERT_TRUE(picture);
    const std::size_t bottom = picture->pixelHeight() - 1;
    for (std::size_t y = 0; y < bottom; y += 7) {
        for (std::size_t x = 0; x < picture->pixelWidth(); x += 7) {
            ASSERT_EQ(greyLevel(picture->pixelAt(x, y)), 255) << x << "," << y;
        }
    }
}

}  // namespace kit_widgets_tests
