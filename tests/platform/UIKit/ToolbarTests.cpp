// Toolbars: where the items stand for every mix of flexible and fixed
// spaces, custom views and titled items in their styles (tables of frames),
// items replaced and tapped, the interface-file style, and a golden of the
// black translucent bar with a segmented control, a flexible space and a
// bordered Done item over a two-coloured background that shows through it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIToolbar.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/ControlScreen.h"
#include "platform/UIKit/KeyboardToolbarParts.h"
#include "platform/UIKit/Pixels.h"

namespace toolbar_tests {

using basic_view_pixels::renderView;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

std::shared_ptr<UIBarButtonItem> custom(CGFloat width, CGFloat height = 30) {
    return UIBarButtonItem::initWithCustomView(UIView::make<UIView>(CGRectMake(0, 0, width, height)));
}
std::shared_ptr<UIBarButtonItem> flexible() {
    return UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr, "");
}
std::shared_ptr<UIBarButtonItem> fixed(CGFloat width) {
    auto item = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemFixedSpace, nullptr, "");
    item->setWidth(width);
    return item;
}

// The frames of the items' views, in order (spaces have none).
std::vector<CGRect> itemFrames(UIToolbar& toolbar) {
    toolbar.layoutIfNeeded();
    std::vector<CGRect> frames;
    for (const auto& item : toolbar.items()) {
        if (auto view = item->view()) frames.push_back(view->frame());
    }
    return frames;
}

TEST(UIToolbar, SpacesAndCustomViewsLayOutInARow) {
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<UIBarButtonItem>> items;
        std::vector<CGRect> frames;
    };
    // A 320-point bar: 6 points in at either side, 10 between items.
    const Case cases[] = {
        {"left and right ends", {custom(100), flexible(), custom(50)}, {{6, 7, 100, 30}, {264, 7, 50, 30}}},
        {"centred between two flexible spaces", {flexible(), custom(50), flexible()}, {{135, 7, 50, 30}}},
        {"two flexible spaces share the rest equally",
         {custom(100), flexible(), custom(20), flexible(), custom(50)},
         {{6, 7, 100, 30}, {175, 7, 20, 30}, {264, 7, 50, 30}}},
        {"no flexible space centres the row", {custom(50), fixed(30), custom(50)}, {{85, 7, 50, 30}, {185, 7, 50, 30}}},
        {"a fixed space of nothing is just the gaps",
         {custom(50), fixed(0), custom(50)},
         {{100, 7, 50, 30}, {170, 7, 50, 30}}},
        {"a lone item is centred", {custom(60)}, {{130, 7, 60, 30}}},
        {"a taller custom view is centred too", {custom(40, 40), flexible()}, {{6, 2, 40, 40}}},
        {"too wide: the row runs on from the left",
         {custom(200), flexible(), custom(200)},
         {{6, 7, 200, 30}, {226, 7, 200, 30}}},
    };
    for (const auto& c : cases) {
        auto toolbar = UIView::make<UIToolbar>(CGRectMake(0, 0, 320, 44));
        toolbar->setItems(c.items);
        EXPECT_EQ(itemFrames(*toolbar), c.frames) << c.what;
        for (const auto& item : c.items) {
            if (auto view = item->view()) {
                EXPECT_EQ(view->superview(), toolbar) << c.what;
            }
        }
    }
}

TEST(UIToolbar, TitledItemsTakeTheirTitlesWidthAndBorderedOnesPadding) {
    auto title = [](UIBarButtonItemStyle style) {
        return UIBarButtonItem::initWithTitle("Done", style, nullptr, "dismissKeyboard:");
    };
    auto plain = title(UIBarButtonItemStylePlain);
    auto bordered = title(UIBarButtonItemStyleBordered);
    auto done = title(UIBarButtonItemStyleDone);
    auto wide = title(UIBarButtonItemStyleBordered);
    wide->setWidth(90);
    auto toolbar = UIView::make<UIToolbar>(CGRectMake(0, 0, 320, 44));
    toolbar->setItems({plain, bordered, flexible(), wide});
    const auto frames = itemFrames(*toolbar);
    ASSERT_EQ(frames.size(), 3u);
    const CGFloat plainWidth = frames[0].size.width;
    EXPECT_GT(plainWidth, 20);
    EXPECT_EQ(frames[1].size.width, plainWidth + 2 * kUIToolbarBorderPadding);
    EXPECT_EQ(frames[1].origin.x, 6 + plainWidth + 10);
    EXPECT_EQ(frames[2], CGRectMake(224, 7, 90, kUIBarButtonItemHeight)) << "an item's own width, at the right end";
    // The done style's title is bold, so at least as wide.
    toolbar->setItems({done});
    EXPECT_GE(itemFrames(*toolbar)[0].size.width, plainWidth + 2 * kUIToolbarBorderPadding);
}

TEST(UIToolbar, ReplacingItemsReplacesTheirViews) {
    auto toolbar = UIView::make<UIToolbar>(CGRectMake(0, 0, 320, 44));
    auto first = custom(40);
    auto second = custom(40);
    toolbar->setItems({first, flexible(), second});
    ASSERT_EQ(toolbar->subviews().size(), 2u);
    toolbar->setItems({second});
    EXPECT_EQ(first->customView()->superview(), nullptr);
    EXPECT_EQ(toolbar->subviews(), std::vector<std::shared_ptr<UIView>>{second->customView()});
    // A new custom view for an item on the bar takes the old one's place.
    auto replacement = UIView::make<UIView>(CGRectMake(0, 0, 80, 30));
    second->setCustomView(replacement);
    EXPECT_EQ(toolbar->subviews(), std::vector<std::shared_ptr<UIView>>{replacement});
    EXPECT_EQ(itemFrames(*toolbar), std::vector<CGRect>{CGRectMake(120, 7, 80, 30)});
    EXPECT_EQ(toolbar->itemAtPoint(CGPointMake(150, 20)), second);
    EXPECT_EQ(toolbar->itemAtPoint(CGPointMake(20, 20)), nullptr);
}

// A layout forced again (the keyboard's toolbar gets one at every slide)
// draws the bar anew only when the picture would differ: its size, or where a
// bordered item's border lies.
TEST(UIToolbar, DrawsAgainOnlyWhenItsSizeOrABorderedItemsPlaceChanges) {
    auto toolbar = UIView::make<UIToolbar>(CGRectMake(0, 0, 320, 44));
    auto done = UIBarButtonItem::initWithTitle("Done", UIBarButtonItemStyleBordered, nullptr, "dismissKeyboard:");
    auto left = custom(50);
    toolbar->setItems({left, flexible(), done});
    // Lays the bar out, answers whether that left it to be drawn, and draws it.
    const auto laidOutNeedsDrawing = [&toolbar] {
        toolbar->layoutIfNeeded();
        const bool needs = toolbar->layer()->needsDisplay();
        toolbar->layer()->displayIfNeeded();
        return needs;
    };
    EXPECT_TRUE(laidOutNeedsDrawing()) << "new items";
    const CGRect doneFrame = done->view()->frame();
    struct Step {
        const char* what;
        std::function<void()> change;
        bool draws;
    };
    const Step steps[] = {
        {"laid out again as it was", [] {}, false},
        {"moved", [&] { toolbar->setFrame(CGRectMake(0, 200, 320, 44)); }, false},
        {"a custom view grows, the bordered item stays",
         [&] { left->customView()->setFrame(CGRectMake(0, 0, 80, 30)); }, false},
        {"the bordered item widens", [&] { done->setWidth(90); }, true},
        {"the bar widens", [&] { toolbar->setFrame(CGRectMake(0, 200, 480, 44)); }, true},
    };
    for (const auto& step : steps) {
        step.change();
        toolbar->setNeedsLayout();
        EXPECT_EQ(laidOutNeedsDrawing(), step.draws) << step.what;
    }
    EXPECT_NE(done->view()->frame(), doneFrame);
}

class UIToolbarScreen : public control_screen::ControlScreenTest {};

TEST_F(UIToolbarScreen, TappingAnItemSendsItsAction) {
    auto toolbar = place<UIToolbar>(CGRectMake(0, 400, 320, 44));
    int dismissed = 0;
    auto done =
        UIBarButtonItem::initWithTitle("Done", UIBarButtonItemStyleBordered, root,
                                       "dismissKeyboard:", [&](const id&, const id&, const id&) { ++dismissed; });
    toolbar->setItems({flexible(), done}, true);
    app->advance(kUIToolbarItemsFadeDuration / 2);
    EXPECT_LT(done->view()->layer()->presentationLayer()->opacity(), 1) << "the new item fades in";
    app->advance(kUIToolbarItemsFadeDuration);
    app->tap(done->view());
    EXPECT_EQ(dismissed, 1);
    app->tap(CGPointMake(40, 422));
    EXPECT_EQ(dismissed, 1) << "the flexible space takes no tap for the item";
}

TEST(UIToolbar, StylesAndTranslucency) {
    auto toolbar = UIView::make<UIToolbar>(CGRectMake(0, 0, 320, 44));
    EXPECT_EQ(toolbar->barStyle(), UIBarStyleDefault);
    EXPECT_FALSE(toolbar->isTranslucent());
    toolbar->setBarStyle(UIBarStyleBlackTranslucent);
    EXPECT_TRUE(toolbar->isTranslucent());
    toolbar->setBarStyle(UIBarStyleBlack);
    EXPECT_FALSE(toolbar->isTranslucent());
    toolbar->setTranslucent(true);
    EXPECT_TRUE(toolbar->isTranslucent());
    EXPECT_EQ(toolbar->sizeThatFits(CGSizeMake(200, 300)), CGSizeMake(200, kUIToolbarHeight));
}

// The translucent black style is a black style on the navigation bar too,
// not its light default.
TEST(UIToolbar, BlackTranslucentStyleDrawsANavigationBarBlack) {
    auto bar = UIView::make<UINavigationBar>(CGRectMake(0, 0, 320, 44));
    bar->setBarStyle(UIBarStyleBlackTranslucent);
    const uint32_t pixel = renderView(bar)->pixelAt(20, 20);
    EXPECT_EQ(uikit_tests::hex(pixel), "ff000000");
}

// The keyboard's toolbar: black translucent, dark grey tint, a momentary
// bar-style Previous/Next control 30 points high, a flexible space and a
// bordered Done item, over a red and white background.
TEST(UIToolbar, BlackTranslucentWithSegmentedControlGolden) {
    auto sheet = UIView::make<UIView>(CGRectMake(0, 0, 320, 44));
    sheet->setBackgroundColor(UIColor::whiteColor());
    auto red = UIView::make<UIView>(CGRectMake(0, 0, 160, 44));
    red->setBackgroundColor(UIColor::redColor());
    sheet->addSubview(red);
    auto control = keyboard_toolbar_parts::makePreviousNext();
    auto done = UIBarButtonItem::initWithTitle("Done", UIBarButtonItemStyleBordered, nullptr, "dismissKeyboard:");
    auto toolbar = keyboard_toolbar_parts::makeKeyboardToolbar(320, control, done);
    sheet->addSubview(toolbar);
    auto image = renderView(sheet);
    // The bar lets what lies under it show: over red it is redder than over
    // white is, yet far darker than either.
    const uint32_t overRed = image->pixelAt(2 * 150, 2);
    const uint32_t overWhite = image->pixelAt(2 * 170, 2);
    EXPECT_GT(basic_view_pixels::redOf(overRed), basic_view_pixels::greenOf(overRed) + 30) << uikit_tests::hex(overRed);
    EXPECT_LT(basic_view_pixels::greenOf(overRed), 120) << uikit_tests::hex(overRed);
    EXPECT_LT(basic_view_pixels::greenOf(overWhite), 160) << uikit_tests::hex(overWhite);
    EXPECT_EQ(control->frame().origin.x, kUIToolbarEdgeMargin);
    EXPECT_EQ(control->frame().size.height, 30);
    EXPECT_TRUE(matchesGolden(image->CGImage(), goldenPath("toolbar-black-translucent")));
}

}  // namespace toolbar_tests
