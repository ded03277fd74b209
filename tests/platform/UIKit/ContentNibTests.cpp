// Cells read from interface files: the file's identifier, style and looks,
// its subviews in the content view with their frames and outlets, a fresh
// cell for every load, and a cell class of the app's own whose outlet makes
// one of the file's views its background.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UITableViewCell.h"

namespace content_nib_tests {

std::shared_ptr<NSBundle> contentBundle() {
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_CONTENT_NIBS);
    if (!bundle) throw std::runtime_error("the compiled fixtures are missing: " WAYMINDER_CONTENT_NIBS);
    return bundle;
}

// The owner of CandyCell: one outlet to the cell and one to each of its views.
class CandyOwner : public UIResponder {
public:
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "cell")
            cell = as<UITableViewCell>(value);
        else if (key == "nameLabel")
            nameLabel = as<UILabel>(value);
        else if (key == "priceLabel")
            priceLabel = as<UILabel>(value);
        else if (key == "icon")
            icon = as<UIImageView>(value);
        else
            UIResponder::setValueForKey(value, key);
    }
    std::shared_ptr<UITableViewCell> cell;
    std::shared_ptr<UILabel> nameLabel, priceLabel;
    std::shared_ptr<UIImageView> icon;
};

// A menu cell as the app writes them: outlets of its own, and the file's
// background image view made the cell's background view when connected.
class MenuCell : public UITableViewCell {
public:
    std::string className() const override { return "ContentTestsMenuCell"; }
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "backgroundImage")
            setBackgroundView(as<UIView>(value));
        else if (key == "mainText")
            mainText = as<UILabel>(value);
        else if (key == "arrow")
            arrow = as<UIImageView>(value);
        else
            UITableViewCell::setValueForKey(value, key);
    }
    std::shared_ptr<UILabel> mainText;
    std::shared_ptr<UIImageView> arrow;
};

std::shared_ptr<UITableViewCell> loadCell(const std::string& name, const id& owner) {
    UIKitRegisterClasses();
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "ContentTestsMenuCell",
                         .superclassName = "UITableViewCell",
                         .coderFactory = [](NSCoder& coder) { return UIView::makeWithCoder<MenuCell>(coder); }});
    });
    auto objects = loadNibNamed(*contentBundle(), name, owner);
    EXPECT_EQ(objects->count(), 1u);
    return as<UITableViewCell>(objects->objectAtIndex(0));
}

TEST(ContentNib, CellKeepsItsIdentifierLooksAndOutletsWithItsViewsInTheContentView) {
    auto owner = std::make_shared<CandyOwner>();
    auto cell = loadCell("CandyCell", owner);
    ASSERT_TRUE(cell);
    EXPECT_EQ(owner->cell, cell);
    ASSERT_TRUE(cell->reuseIdentifier());
    EXPECT_EQ(std::string(cell->reuseIdentifier()->UTF8String()), "candyCell");
    EXPECT_EQ(cell->style(), UITableViewCellStyle::Subtitle);
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::Gray);
    EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryType::DisclosureIndicator);
    EXPECT_TRUE(CGRectEqualToRect(cell->frame(), CGRectMake(0, 0, 320, 60)));

    // The file's views sit in the content view, in file order, where the file put them.
    const auto& inside = cell->contentView()->subviews();
    ASSERT_EQ(inside.size(), 3u);
    EXPECT_EQ(inside[0], owner->nameLabel);
    EXPECT_EQ(inside[1], owner->priceLabel);
    EXPECT_EQ(inside[2], owner->icon);
    EXPECT_TRUE(CGRectEqualToRect(owner->priceLabel->frame(), CGRectMake(60, 32, 180, 18)));
    EXPECT_EQ(std::string(owner->nameLabel->text()->UTF8String()), "Liquorice");
    // The accessory takes its place at the right; the content view ends before it.
    cell->layoutIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(cell->contentView()->frame(), CGRectMake(0, 0, 287, 60)));
    EXPECT_TRUE(CGRectEqualToRect(owner->nameLabel->frame(), CGRectMake(60, 8, 180, 22)));

    // Selecting the cell lights the file's labels and image view.
    cell->setSelected(true, false);
    EXPECT_TRUE(owner->nameLabel->isHighlighted());
    EXPECT_TRUE(owner->priceLabel->isHighlighted());
    EXPECT_TRUE(owner->icon->isHighlighted());
}

TEST(ContentNib, EveryLoadMakesAFreshCell) {
    auto first = std::make_shared<CandyOwner>();
    auto second = std::make_shared<CandyOwner>();
    auto a = loadCell("CandyCell", first);
    auto b = loadCell("CandyCell", second);
    EXPECT_NE(a, b);
    EXPECT_NE(first->nameLabel, second->nameLabel);
    first->nameLabel->setText("Toffee");
    EXPECT_EQ(std::string(second->nameLabel->text()->UTF8String()), "Liquorice");
    // Without an owner the owner's outlets are left out; the cell is the same.
    auto alone = loadCell("CandyCell", nullptr);
    EXPECT_EQ(std::string(alone->reuseIdentifier()->UTF8String()), "candyCell");
    EXPECT_EQ(alone->contentView()->subviews().size(), 3u);
}

TEST(ContentNib, AnAppCellsBackgroundOutletStaysOutOfTheContentView) {
    auto cell = std::dynamic_pointer_cast<MenuCell>(loadCell("MenuCell", nullptr));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->reuseIdentifier());
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::None);
    ASSERT_TRUE(cell->backgroundView());
    EXPECT_EQ(cell->backgroundView()->tag(), 1);
    EXPECT_EQ(cell->backgroundView()->superview(), cell);
    EXPECT_EQ(cell->subviews().front(), cell->backgroundView()) << "behind everything";
    ASSERT_EQ(cell->contentView()->subviews().size(), 2u);
    EXPECT_EQ(cell->contentView()->subviews()[0], cell->mainText);
    EXPECT_EQ(cell->contentView()->subviews()[1], cell->arrow);
    cell->layoutIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(cell->contentView()->frame(), CGRectMake(0, 0, 270, 45)));
    EXPECT_TRUE(CGRectEqualToRect(cell->backgroundView()->frame(), CGRectMake(0, 0, 270, 45)));
    // The file's clear background is kept over the cell's white.
    CGFloat r = 1, g = 1, b = 1, a = 1;
    ASSERT_TRUE(cell->backgroundColor());
    ASSERT_TRUE(cell->backgroundColor()->getRed(&r, &g, &b, &a));
    EXPECT_EQ(a, 0);
}

}  // namespace content_nib_tests
