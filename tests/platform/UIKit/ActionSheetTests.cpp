// Action sheets: button indexes for every combination of titles, where the
// sheet goes in the view it is shown in, the delegate's calls in order, the
// refusal of a view outside every window, and a sheet too long for the screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "Foundation/NSException.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/Raises.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIAlertWindow.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScrollView.h"

namespace alert_tests {
namespace {

struct SheetCase {
    const char* cancel;
    const char* destructive;
    std::vector<const char*> others;
    long cancelIndex;
    long destructiveIndex;
    long firstOtherIndex;
    std::vector<std::string> titlesByIndex;
};

// Destructive first, the others, then cancel; added buttons after all of them.
TEST(UIActionSheet, ButtonIndexesForEveryCombinationOfTitles) {
    const std::vector<SheetCase> cases = {
        {nullptr, nullptr, {}, -1, -1, -1, {}},
        {"Cancel", nullptr, {}, 0, -1, -1, {"Cancel"}},
        {nullptr, "Delete", {}, -1, 0, -1, {"Delete"}},
        {"Cancel", "Delete", {}, 1, 0, -1, {"Delete", "Cancel"}},
        {nullptr, nullptr, {"Open", "Copy"}, -1, -1, 0, {"Open", "Copy"}},
        {"Cancel", nullptr, {"Open", "Copy"}, 2, -1, 0, {"Open", "Copy", "Cancel"}},
        {nullptr, "Delete", {"Open", "Copy"}, -1, 0, 1, {"Delete", "Open", "Copy"}},
        {"Cancel", "Delete", {"Open", "Copy"}, 3, 0, 1, {"Delete", "Open", "Copy", "Cancel"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cancel ? c.cancel : "-") + " " + (c.destructive ? c.destructive : "-") + " " +
                     std::to_string(c.others.size()));
        std::vector<std::shared_ptr<NSString>> others;
        for (const char* other : c.others) others.push_back(NSStr(other));
        auto sheet = UIActionSheet::make(NSStr("Title"), nullptr, c.cancel ? NSStr(c.cancel) : nullptr,
                                         c.destructive ? NSStr(c.destructive) : nullptr, others);
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex);
        EXPECT_EQ(sheet->destructiveButtonIndex(), c.destructiveIndex);
        EXPECT_EQ(sheet->firstOtherButtonIndex(), c.firstOtherIndex);
        ASSERT_EQ(sheet->numberOfButtons(), static_cast<long>(c.titlesByIndex.size()));
        for (std::size_t i = 0; i < c.titlesByIndex.size(); ++i)
            EXPECT_EQ(textOf(sheet->buttonTitleAtIndex(static_cast<long>(i))), c.titlesByIndex[i]);
        const long added = sheet->addButtonWithTitle(NSStr("Added"));
        EXPECT_EQ(added, static_cast<long>(c.titlesByIndex.size())) << "appended after the cancel button too";
        EXPECT_EQ(sheet->cancelButtonIndex(), c.cancelIndex) << "adding moves no index";
    }
}

TEST(UIActionSheet, BadTitlesIndexesAndStylesAreRefused) {
    EXPECT_RAISES(NSInvalidArgumentException, (void)UIActionSheet::make(nullptr, nullptr, nullptr, nullptr, {nullptr}));
    auto sheet = UIActionSheet::make(NSStr("t"), nullptr, nullptr, nullptr, titles({"Open"}));
    EXPECT_RAISES(NSInvalidArgumentException, sheet->addButtonWithTitle(nullptr));
    EXPECT_RAISES(NSRangeException, sheet->setCancelButtonIndex(1));
    EXPECT_RAISES(NSRangeException, sheet->setDestructiveButtonIndex(5));
    EXPECT_RAISES(NSInvalidArgumentException, sheet->setActionSheetStyle(static_cast<UIActionSheetStyle>(7)));
    EXPECT_EQ(sheet->actionSheetStyle(), UIActionSheetStyle::Automatic);
    EXPECT_RAISES(NSInvalidArgumentException, sheet->showInView(UIView::make(CGRectMake(0, 0, 10, 10))));
    EXPECT_RAISES(NSInvalidArgumentException, sheet->showInView(nullptr));
    EXPECT_FALSE(sheet->isVisible());
}

using ActionSheet = AlertTest;

// A link sheet built with added buttons and a cancel index set afterwards, in
// the black translucent style: it slides up to the bottom of the view it is
// shown in, the cancel button apart at its bottom; the delegate hears the
// tapped button's index.
TEST_F(ActionSheet, SlidesUpInTheViewAndTellsTheDelegate) {
    auto log = std::make_shared<AlertLog>();
    auto sheet = UIActionSheet::make(NSStr("https://example.org/notes"), log, nullptr, nullptr, {});
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(NSStr("Cancel")));
    EXPECT_EQ(sheet->addButtonWithTitle(NSStr("Open")), 1);
    EXPECT_EQ(sheet->addButtonWithTitle(NSStr("Copy")), 2);
    EXPECT_EQ(sheet->firstOtherButtonIndex(), 1);

    // A view that ends 68 points above the screen's bottom.
    auto host = UIView::make(CGRectMake(0, 64, 320, 436));
    appDelegate()->window()->addSubview(host);
    sheet->showInView(host);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent"}));
    const CGFloat height = sheet->bounds().size.height;
    app->advance(0);
    EXPECT_GE(sheet->layer()->presentationLayer()->frame().origin.y, 500 - 1) << "starts below the view";
    app->advance(kUIActionSheetShowDuration + 0.05);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent", "didPresent"}));
    EXPECT_TRUE(CGRectEqualToRect(sheet->frame(), CGRectMake(0, 500 - height, 320, height)));

    const auto open = buttonTitled(*sheet, "Open")->frame();
    const auto copy = buttonTitled(*sheet, "Copy")->frame();
    const auto cancel = buttonTitled(*sheet, "Cancel")->frame();
    EXPECT_LT(open.origin.y, copy.origin.y);
    EXPECT_GT(cancel.origin.y, copy.origin.y + copy.size.height) << "the cancel button apart at the bottom";
    EXPECT_EQ(textOf(buttonTitled(*sheet, "Open")->currentTitle()), "Open");
    CGFloat white = 0, alpha = 0;
    ASSERT_TRUE(buttonTitled(*sheet, "Copy")->currentTitleColor()->getWhite(&white, &alpha));
    EXPECT_EQ(white, 1) << "white titles on the black style";

    app->tap(buttonTitled(*sheet, "Copy"));
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent", "didPresent", "clicked 2", "willDismiss 2"}));
    app->advance(kUIActionSheetDismissDuration + 0.05);
    EXPECT_EQ(log->entries,
              (std::vector<std::string>{"willPresent", "didPresent", "clicked 2", "willDismiss 2", "didDismiss 2"}));
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->window(), nullptr);
    EXPECT_EQ(app->window(), appDelegate()->window());
}

TEST_F(ActionSheet, DismissingFromCodeSkipsTheClick) {
    auto log = std::make_shared<AlertLog>();
    auto sheet = UIActionSheet::make(NSStr("Delete all?"), log, NSStr("Cancel"), NSStr("Delete"), {});
    sheet->showInView(appDelegate()->window());
    sheet->dismissWithClickedButtonIndex(sheet->cancelButtonIndex(), false);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent", "willDismiss 1", "didDismiss 1"}));
    app->advance(1);
    EXPECT_EQ(log->entries.size(), 3u) << "no did-present after the sheet went";
}

// A sheet with far more buttons than the screen holds (a list of
// countries): it reaches up to the status bar, the buttons other than
// cancel scroll in a view of their own, a drag scrolls them without a
// click, a tap on a scrolled-in button answers that button's index and the
// cancel button stays at the bottom.
TEST_F(ActionSheet, ALongSheetScrollsItsButtonsAboveAFixedCancel) {
    auto log = std::make_shared<AlertLog>();
    std::vector<std::shared_ptr<NSString>> countries;
    for (int i = 0; i < 240; ++i)
        countries.push_back(NSStr("Destination " + std::to_string(i) + " (+" + std::to_string(i + 1) + ")"));
    auto sheet = UIActionSheet::make(NSStr("Prefix"), log, NSStr("Cancel"), nullptr, countries);
    ASSERT_EQ(sheet->cancelButtonIndex(), 240);
    sheet->showInView(appDelegate()->window());
    app->advance(kUIActionSheetShowDuration + 0.05);
    EXPECT_TRUE(CGRectEqualToRect(sheet->frame(), CGRectMake(0, 20, 320, 548))) << "up to the status bar";
    EXPECT_TRUE(wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(app->snapshot()),
                                                  wayminder::testing::goldenPath("action-sheet-long")));

    const auto lists = subviewsOf<UIScrollView>(*sheet);
    ASSERT_EQ(lists.size(), 1u);
    const auto list = lists.front();
    EXPECT_EQ(list->contentSize().height, 240 * kUIAlertButtonHeight);
    EXPECT_EQ(list->contentOffset().y, 0) << "shown from the top";
    EXPECT_EQ(buttonTitled(*sheet, "Destination 0 (+1)"), nullptr) << "the others are in the list";
    ASSERT_TRUE(buttonTitled(*list, "Destination 0 (+1)"));
    const auto cancel = buttonTitled(*sheet, "Cancel");
    ASSERT_TRUE(cancel);
    EXPECT_EQ(CGRectGetMaxY(cancel->frame()), 548 - 8) << "at the bottom";
    EXPECT_GT(cancel->frame().origin.y, CGRectGetMaxY(list->frame()));

    app->drag(CGPointMake(160, 450), CGPointMake(160, 150), 0.3, 10);
    app->advance(4);
    const CGFloat offset = list->contentOffset().y;
    EXPECT_GT(offset, 300) << "the drag scrolled the list";
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent", "didPresent"})) << "a drag clicks nothing";
    EXPECT_TRUE(CGRectEqualToRect(cancel->frame(), CGRectMake(8, 548 - 8 - 44, 304, 44))) << "cancel stays";

    // The button now in the list's middle answers its own index.
    const long middle = static_cast<long>((offset + list->bounds().size.height / 2) / kUIAlertButtonHeight);
    const auto scrolledIn = buttonTitled(*list, textOf(sheet->buttonTitleAtIndex(middle)));
    ASSERT_TRUE(scrolledIn);
    app->tap(scrolledIn);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent", "didPresent", "clicked " + std::to_string(middle),
                                                      "willDismiss " + std::to_string(middle)}));
    app->advance(kUIActionSheetDismissDuration + 0.05);

    // Shown again from the top; the cancel button answers its index.
    log->entries.clear();
    sheet->showInView(appDelegate()->window());
    app->advance(kUIActionSheetShowDuration + 0.05);
    EXPECT_EQ(list->contentOffset().y, 0);
    app->tap(cancel);
    EXPECT_EQ(log->entries, (std::vector<std::string>{"willPresent", "didPresent", "clicked 240", "willDismiss 240"}));
}

}  // namespace
}  // namespace alert_tests
