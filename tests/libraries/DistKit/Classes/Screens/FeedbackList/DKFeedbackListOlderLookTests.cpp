// The list screen's look before the version 7 system (the Foundation version
// number 993, set before the kit reads it): image buttons inside the button
// rows, made once per cell however often the rows are configured, the last
// update line in the write row, the grey lines over the rows, the row heights
// and the table's colours; the buttons run their actions.
#include <gtest/gtest.h>

#include <cmath>

#include "FeedbackListTestSupport.h"
#include "Foundation/NSFoundationVersionNumber.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIButton.h"

namespace feedback_list_test {
namespace {

class OlderSystem : public ::testing::Environment {
public:
    void SetUp() override { NSFoundationVersionNumber = NSFoundationVersionNumber_iOS_6_1; }
};
[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new OlderSystem);

std::vector<std::shared_ptr<UIButton>> buttonsIn(const UIView& view) {
    std::vector<std::shared_ptr<UIButton>> out;
    for (const auto& subview : view.subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(subview)) out.push_back(button);
    }
    return out;
}

// The 1-point lines of 215 grey across the top of the view that are shown.
int topLines(const UIView& view) {
    int count = 0;
    for (const auto& subview : view.subviews()) {
        CGFloat white = -1, alpha = -1;
        if (!subview->isHidden() && subview->frame().origin.y == 0 && subview->frame().size.height == 1 &&
            subview->backgroundColor() && subview->backgroundColor()->getWhite(&white, &alpha) &&
            std::round(white * 255) == 215) {
            ++count;
        }
    }
    return count;
}

TEST_F(ListTest, OlderLookButtonsLinesAndHeights) {
    ASSERT_TRUE(manager_->isPreiOS7Environment());
    setThread({message("First", DKFeedbackMessageStatusRead, 60), message("Second", DKFeedbackMessageStatusRead, 120)});
    manager_->setDidAskUserData(true);
    presentList();
    // Configured again and again, a reused cell keeps one button.
    for (int i = 0; i < 3; ++i) {
        table()->reloadData();
        table()->layoutIfNeeded();
    }

    struct Case {
        std::size_t section;
        std::string title;
        CGFloat top;
        int grey;
        int lines;
    };
    const Case cases[] = {
        {0, "Write a reply", 34, 58, 0}, {2, "Set your name", 18, 58, 1}, {3, "Delete all", 12, 240, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto cell = cellAt(c.section, 0);
        ASSERT_TRUE(cell);
        const auto buttons = buttonsIn(*cell);
        ASSERT_EQ(buttons.size(), 1U);
        const auto& button = buttons[0];
        EXPECT_EQ(button->titleForState(UIControlStateNormal)->text(), c.title);
        EXPECT_EQ(button->frame(), CGRectMake(10, c.top, cell->bounds().size.width - 20, 42));
        CGFloat white = -1, alpha = -1;
        ASSERT_TRUE(button->titleColorForState(UIControlStateNormal)->getWhite(&white, &alpha));
        EXPECT_EQ(std::round(white * 255), c.grey);
        EXPECT_EQ(topLines(*cell), c.lines);
        EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
        EXPECT_EQ(table()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, c.section)).size.height,
                  c.section == 0 ? 87 : 65);
    }
    // The write row's line over its button: a loaded thread has a last check (the distant past
    // when the file held none).
    const auto updated = app_->find<UILabel>(
        [](const UILabel& label) { return label.text() && label.text()->text().rfind("Updated ", 0) == 0; });
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->frame().size.height, 28);
    EXPECT_EQ(updated->textAlignment(), NSTextAlignmentCenter);

    // Every message row has its line, the first included; alternate rows are darker.
    for (std::size_t row = 0; row < 2; ++row) {
        const auto cell = std::dynamic_pointer_cast<DKFeedbackListViewCell>(cellAt(1, row));
        ASSERT_TRUE(cell);
        EXPECT_EQ(topLines(*cell), 1);
        EXPECT_EQ(cell->presentationStyle(), DKFeedbackListViewCell::DKFeedbackListViewCellPresentationStyleDefault);
        EXPECT_EQ(cell->backgroundStyle(), row == 0 ? 1U : 0U);
    }

    // The screen's view is its table: the view's 245 grey, set after the table's own colour, is
    // what shows.
    CGFloat white = -1, alpha = -1;
    ASSERT_TRUE(table()->backgroundColor()->getWhite(&white, &alpha));
    EXPECT_EQ(std::round(white * 255), 245);

    // Selecting a row does nothing in this look; the button does.
    screen_->tableViewDidSelectRowAtIndexPath(*table(), NSIndexPath::indexPathForRow(0, 3));
    app_->advance(1);
    EXPECT_FALSE(app_->find<UIActionSheet>([](const UIActionSheet& sheet) { return sheet.isVisible(); }));
    app_->tap(buttonsIn(*cellAt(3, 0))[0]);
    app_->advance(1);
    const auto sheet = app_->find<UIActionSheet>([](const UIActionSheet& sheet) { return sheet.isVisible(); });
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title()->text(), "Delete every message?");
}

}  // namespace
}  // namespace feedback_list_test
