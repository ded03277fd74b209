// The table cell base: its nib named after the class, the hosted content and
// the combined selected-or-highlighted state.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "Cells/ORBTableViewCell.h"
#include "Foundation/NSString.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"

namespace orb_table_view_cell_tests {

// Checks the base cell through a small subclass, which reports a class name of its own, catches
// the outlet "badge" and counts the change calls it gets. Making a cell with make() fills the
// outlet from a nib, setContent() swaps one hosted view in contentView, and the selected and
// highlighted setters drive the counter. The fixture registers the UIKit and app classes before
// each test.
class BadgeCell : public ORBTableViewCell {
public:
    std::string className() const override { return "ORBTestBadgeCell"; }
    std::shared_ptr<UILabel> badge;
    int changes = 0;
    void highlightedOrSelectedDidChange() override { ++changes; }
    // The outlet is set by key, so "badge" is caught here and other keys go on to the base class.
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "badge") {
            badge = as<UILabel>(value);
            return;
        }
        ORBTableViewCell::setValueForKey(value, key);
    }
};

class ORBTableViewCellTest : public ::testing::Test {
protected:
    void SetUp() override {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
    }
};

TEST_F(ORBTableViewCellTest, LoadsTheNibNamedAfterItsClassWhenAsked) {
    auto loaded = UITableViewCell::make<BadgeCell>(UITableViewCellStyle::Default, NSStr("badge"));
    ASSERT_NE(loaded->badge, nullptr);
    EXPECT_EQ(loaded->badge->text()->text(), "NEW");
    EXPECT_EQ(loaded->reuseIdentifier()->text(), "badge");

    // The last argument, false, leaves the nib out: the outlet stays null, while the style is
    // still taken.
    auto withoutNib = std::make_shared<BadgeCell>();
    withoutNib->initWithStyle(UITableViewCellStyle::Subtitle, nullptr, false);
    EXPECT_EQ(withoutNib->badge, nullptr);
    EXPECT_EQ(withoutNib->style(), UITableViewCellStyle::Subtitle);

    // A class without a nib of its own is built in code.
    auto plain = UITableViewCell::make<ORBTableViewCell>(UITableViewCellStyle::Default, nullptr);
    EXPECT_EQ(plain->content(), nullptr);
    EXPECT_FALSE(plain->touchEnabled());
}

TEST_F(ORBTableViewCellTest, HostsOneContentViewFillingTheCell) {
    auto first = UIView::make(CGRectMake(5, 5, 10, 10));
    auto cell = ORBTableViewCell::makeWithView(first, NSStr("row"));
    EXPECT_EQ(first->superview(), cell->contentView());
    EXPECT_TRUE(CGRectEqualToRect(first->frame(), cell->contentView()->bounds()));

    // A frame unlike the cell's bounds is the probe: placing the same view again would stretch it
    // back over the cell.
    first->setFrame(CGRectMake(1, 2, 3, 4));
    cell->setContent(first);  // the same view: nothing
    EXPECT_TRUE(CGRectEqualToRect(first->frame(), CGRectMake(1, 2, 3, 4)));

    auto second = UIView::make(CGRectZero);
    cell->setContent(second);
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), cell->contentView());
    cell->setContent(nullptr);
    EXPECT_EQ(second->superview(), nullptr);
}

// The two flags count as one state, their "or". It turns true with the highlight (1 change), stays
// true while selection takes over, and turns false when both are off (2 changes).
TEST_F(ORBTableViewCellTest, TellsOnlyChangesOfSelectedOrHighlighted) {
    auto cell = UITableViewCell::make<BadgeCell>(UITableViewCellStyle::Default, nullptr);
    cell->setHighlighted(true, false);
    EXPECT_TRUE(cell->selectedOrHighlighted());
    EXPECT_EQ(cell->changes, 1);
    cell->setSelected(true, false);  // already highlighted
    EXPECT_EQ(cell->changes, 1);
    cell->setHighlighted(false, false);  // still selected
    EXPECT_TRUE(cell->selectedOrHighlighted());
    EXPECT_EQ(cell->changes, 1);
    cell->setSelected(false);
    EXPECT_FALSE(cell->selectedOrHighlighted());
    EXPECT_EQ(cell->changes, 2);
}

}  // namespace orb_table_view_cell_tests
