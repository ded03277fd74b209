// Table cells: where each style puts its labels and image view, the
// accessory and the content view beside it, the selected look on the labels
// and images inside, the animated deselection, reuse, and the delete button.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/BasicViewPixels.h"
#include "platform/UIKit/ControllerLog.h"
#include "platform/UIKit/Pixels.h"

namespace cell_tests {

using namespace basic_view_pixels;
using controller_log::ControllerLogTest;
using Style = UITableViewCellStyle;
using Accessory = UITableViewCellAccessoryType;

// Sets up cells off screen, runs their layout and compares frames exactly, and renders or advances
// time where the result is drawn or animated. Positions that depend on text are worked out from
// the system font with the small helpers here, so they follow the font's real metrics.
// HighlightFixture adds nested views to a cell and is shared by the immediate and the animated
// selection tests. The on-screen tests put the cell in a test app's window and move its time
// forward by hand, which lets them look at a fade half-way.
std::string describe(CGRect r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + ")";
}

void expectFrame(const std::shared_ptr<UIView>& view, CGRect expected, const std::string& what) {
    // A null view ends this helper but not the test that called it, so the remaining parts of a
    // cell are still checked.
    ASSERT_TRUE(view) << what;
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), expected))
        << what << ": " << describe(view->frame()) << " instead of " << describe(expected);
}

// Every cell is 320 wide, which the expected frames below rely on. No layout has run when it is
// returned.
std::shared_ptr<UITableViewCell> makeCell(Style style, CGFloat height = kUITableViewCellDefaultHeight) {
    auto cell = UITableViewCell::make(style, NSString::stringWithText("cell"));
    cell->setFrame(CGRectMake(0, 0, 320, height));
    return cell;
}

// The line height of the system font of a size, in whole points, as a label's
// single line takes it.
CGFloat line(CGFloat size) { return std::ceil(UIFont::systemFontOfSize(size)->lineHeight()); }
// Rounds to whole points, halves upwards: a height of 13 in 44 gives 15.5 and so 16.
CGFloat centred(CGFloat height, CGFloat box = 44) { return std::round((box - height) / 2); }
// The width of a text in the system font of a size, in whole points.
CGFloat textWidth(const std::string& text, CGFloat size) {
    // The frame is empty and plays no part; the width comes from measuring the text in the given
    // font.
    auto label = UIView::make<UILabel>(CGRectZero);
    label->setFont(UIFont::systemFontOfSize(size));
    label->setText(text);
    return std::ceil(label->sizeThatFits(CGSizeZero).width);
}

// The parts are created by their getters, so a cell that uses one label does not carry the rest.
// The first checks must therefore come before any getter is called.
TEST(UITableViewCell, PartsAreMadeOnFirstUseAndOnlyWhereTheStyleHasThem) {
    auto cell = makeCell(Style::Default);
    ASSERT_EQ(cell->subviews().size(), 1u);
    EXPECT_EQ(cell->subviews()[0], cell->contentView());
    EXPECT_TRUE(cell->contentView()->subviews().empty());
    EXPECT_EQ(cell->reuseIdentifier()->UTF8String(), std::string("cell"));
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyle::Blue);

    auto label = cell->textLabel();
    ASSERT_TRUE(label);
    EXPECT_EQ(label->superview(), cell->contentView());
    EXPECT_EQ(cell->textLabel(), label) << "made once";
    // Where a style lacks a part the getter returns null and creates nothing, so callers have to
    // check before they use it.
    EXPECT_FALSE(cell->detailTextLabel()) << "the default style has no detail label";
    EXPECT_TRUE(cell->imageView());

    EXPECT_TRUE(makeCell(Style::Subtitle)->detailTextLabel());
    EXPECT_TRUE(makeCell(Style::Value1)->detailTextLabel());
    auto value2 = makeCell(Style::Value2);
    EXPECT_TRUE(value2->detailTextLabel());
    EXPECT_FALSE(value2->imageView()) << "value 2 has no image view";
}

// Each style's parts, with and without an image, in a 320 x 44 cell without accessory.
TEST(UITableViewCell, StylesLayOutTheirParts) {
    const auto image = solidImage(40, 40, 2, uikit_tests::kRed);  // 20 x 20 points
    const CGFloat wide = textWidth("Gate", 17), detailWide = textWidth("B12", 17);
    struct Case {
        const char* name;
        Style style;
        bool withImage;
        // CGRectNull marks a part the row does not check, which is different from an empty frame
        // such as 0 x 0 at (15, 22).
        CGRect text, detail, image;
    };
    // With margins of 15, text runs from 15 to 305 and is 290 wide. An image adds 20 and another
    // 15, so text starts at 50 and keeps 255. In value 2 the text column ends at 15 + 67 = 82, the
    // detail starts 6 further at 88, and 305 - 88 leaves it 217. The subtitle style centres its
    // two lines as one block.
    const Case cases[] = {
        {"default", Style::Default, false, CGRectMake(15, 0, 290, 44), CGRectNull, CGRectMake(15, 22, 0, 0)},
        {"default with image", Style::Default, true, CGRectMake(50, 0, 255, 44), CGRectNull,
         CGRectMake(15, 12, 20, 20)},
        {"subtitle", Style::Subtitle, false, CGRectMake(15, centred(line(18) + line(12)), 290, line(18)),
         CGRectMake(15, centred(line(18) + line(12)) + line(18), 290, line(12)), CGRectMake(15, 22, 0, 0)},
        {"subtitle with image", Style::Subtitle, true, CGRectMake(50, centred(line(18) + line(12)), 255, line(18)),
         CGRectMake(50, centred(line(18) + line(12)) + line(18), 255, line(12)), CGRectMake(15, 12, 20, 20)},
        {"value 1", Style::Value1, false, CGRectMake(15, centred(line(17)), wide, line(17)),
         CGRectMake(305 - detailWide, centred(line(17)), detailWide, line(17)), CGRectMake(15, 22, 0, 0)},
        {"value 1 with image", Style::Value1, true, CGRectMake(50, centred(line(17)), wide, line(17)),
         CGRectMake(305 - detailWide, centred(line(17)), detailWide, line(17)), CGRectMake(15, 12, 20, 20)},
        {"value 2", Style::Value2, false, CGRectMake(15, centred(line(15)), 67, line(15)),
         CGRectMake(88, centred(line(15)), 217, line(15)), CGRectNull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = makeCell(c.style);
        cell->textLabel()->setText(c.style == Style::Value1 ? "Gate" : "Title");
        // The default style returns null here, so the label is tested before its text is set.
        if (cell->detailTextLabel()) cell->detailTextLabel()->setText(c.style == Style::Value1 ? "B12" : "Detail");
        // Rows without an image still call the getter so that an empty image view exists: it must
        // take no room from the text. Value 2 is left out because it has none to create.
        if (c.withImage)
            cell->imageView()->setImage(image);
        else if (c.style != Style::Value2)
            cell->imageView();
        cell->layoutIfNeeded();
        expectFrame(cell->contentView(), CGRectMake(0, 0, 320, 44), "content view");
        expectFrame(cell->textLabel(), c.text, "text label");
        if (!CGRectIsNull(c.detail)) expectFrame(cell->detailTextLabel(), c.detail, "detail label");
        if (!CGRectIsNull(c.image)) expectFrame(cell->imageView(), c.image, "image view");
    }
}

TEST(UITableViewCell, SubtitleWithoutDetailCentresTheTextAlone) {
    auto cell = makeCell(Style::Subtitle, 60);
    cell->textLabel()->setText("Only a title");
    // Creates the detail label and leaves it empty. A label without text must not take a line, or
    // the title would sit too high.
    cell->detailTextLabel();
    cell->layoutIfNeeded();
    expectFrame(cell->textLabel(), CGRectMake(15, centred(line(18), 60), 290, line(18)), "text label");
}

TEST(UITableViewCell, Value1TextGivesWayToTheDetail) {
    auto cell = makeCell(Style::Value1);
    cell->textLabel()->setText("A departure gate name far too long for one row of the table");
    cell->detailTextLabel()->setText("B12");
    cell->layoutIfNeeded();
    const CGRect detail = cell->detailTextLabel()->frame();
    // The detail keeps its full width and ends at the margin, 320 - 15 = 305. The title is cut to
    // end 6 points before it.
    EXPECT_EQ(CGRectGetMaxX(detail), 305);
    EXPECT_EQ(CGRectGetMaxX(cell->textLabel()->frame()), detail.origin.x - 6) << describe(cell->textLabel()->frame());
}

// The accessory sits 15 points from the right edge, centred; the content view
// ends 10 points before it; a custom accessory view wins over the type.
TEST(UITableViewCell, AccessoryAndContentView) {
    struct Case {
        const char* name;
        Accessory type;
        CGSize custom;  // zero: none
        CGFloat height;
        CGRect accessory;
        CGFloat contentWidth;
    };
    // The disclosure mark is 8 x 13: x is 320 - 15 - 8 = 297, y is 15.5 rounded to 16, and the
    // content ends at 297 - 10 = 287. In the row of 87 the height divides evenly, (87 - 13) / 2 =
    // 37. The last row sets both a type and a view, and the numbers are those of the view.
    const Case cases[] = {
        {"none", Accessory::None, CGSizeZero, 44, CGRectNull, 320},
        {"disclosure", Accessory::DisclosureIndicator, CGSizeZero, 44, CGRectMake(297, 16, 8, 13), 287},
        {"checkmark", Accessory::Checkmark, CGSizeZero, 44, CGRectMake(291, 17, 14, 11), 281},
        {"detail disclosure", Accessory::DetailDisclosureButton, CGSizeZero, 44, CGRectMake(260, 11, 45, 22), 250},
        {"disclosure in a tall row", Accessory::DisclosureIndicator, CGSizeZero, 87, CGRectMake(297, 37, 8, 13), 287},
        {"custom view", Accessory::None, CGSizeMake(30, 20), 44, CGRectMake(275, 12, 30, 20), 265},
        {"custom view over a type", Accessory::Checkmark, CGSizeMake(25, 44), 44, CGRectMake(280, 0, 25, 44), 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = makeCell(Style::Default, c.height);
        cell->textLabel()->setText("Row");
        cell->setAccessoryType(c.type);
        std::shared_ptr<UIView> custom;
        if (c.custom.width > 0) {
            custom = UIView::make(CGRectMake(0, 0, c.custom.width, c.custom.height));
            cell->setAccessoryView(custom);
        }
        cell->layoutIfNeeded();
        expectFrame(cell->contentView(), CGRectMake(0, 0, c.contentWidth, c.height), "content view");
        // The label keeps its margins of 15 inside the narrowed content view, so for a disclosure
        // mark it is 287 - 30 = 257 wide.
        expectFrame(cell->textLabel(), CGRectMake(15, 0, c.contentWidth - 30, c.height), "text label");
        // Exactly one accessory view is in the cell besides the content view.
        std::vector<std::shared_ptr<UIView>> others;
        // The view for a built-in type is found by elimination, as whatever subview is not the
        // content view.
        for (const auto& view : cell->subviews())
            if (view != cell->contentView()) others.push_back(view);
        if (CGRectIsNull(c.accessory)) {
            EXPECT_TRUE(others.empty());
            // Goes on to the next row, since there is no accessory frame to compare.
            continue;
        }
        ASSERT_EQ(others.size(), 1u);
        if (custom) {
            EXPECT_EQ(others[0], custom);
        }
        expectFrame(others[0], c.accessory, "accessory");
    }
}

TEST(UITableViewCell, AccessoryTypesAreDrawnAndTheCustomViewComesAndGoes) {
    auto cell = makeCell(Style::Default);
    // Without a background the pixels counted below come from the mark alone, as the cell has no
    // text either.
    cell->setBackgroundColor(nullptr);
    // A chevron in the platform's light grey, in the accessory's place.
    cell->setAccessoryType(Accessory::DisclosureIndicator);
    // Grey is recognised by red and blue lying close together, and light by red between 150 and
    // 230. Pixels at half alpha or less are skipped, which leaves out faint edges.
    const Ink chevron = findInk(*renderView(cell), [](uint32_t p) {
        return alphaOf(p) > 128 && std::abs(redOf(p) - blueOf(p)) < 12 && redOf(p) > 150 && redOf(p) < 230;
    });
    ASSERT_GT(chevron.count, 20u);
    // The picture has two pixels to a point, so the mark's place from 297 to 305 becomes 594 to
    // 610.
    EXPECT_GE(chevron.minX, 297u * 2);
    EXPECT_LE(chevron.maxX, 305u * 2);
    // A check mark in blue.
    cell->setAccessoryType(Accessory::Checkmark);
    const Ink check =
        findInk(*renderView(cell), [](uint32_t p) { return alphaOf(p) > 128 && blueOf(p) > 200 && redOf(p) < 80; });
    ASSERT_GT(check.count, 20u);
    EXPECT_GE(check.minX, 291u * 2);

    // A custom view hides the mark; taking it away brings the mark back.
    auto custom = UIView::make(CGRectMake(0, 0, 10, 10));
    cell->setAccessoryView(custom);
    // The custom view is empty and draws nothing, so any blue found here would be the check mark
    // still showing.
    EXPECT_EQ(findInk(*renderView(cell), [](uint32_t p) { return alphaOf(p) > 128 && blueOf(p) > 200; }).count, 0u);
    cell->setAccessoryView(nullptr);
    EXPECT_EQ(custom->superview(), nullptr);
    EXPECT_GT(findInk(*renderView(cell), [](uint32_t p) { return alphaOf(p) > 128 && blueOf(p) > 200; }).count, 20u);
    cell->setAccessoryType(Accessory::None);
    cell->layoutIfNeeded();
    // With no accessory the view for it is removed, not just hidden, and the content view gets the
    // full width back.
    EXPECT_EQ(cell->subviews().size(), 1u);
    EXPECT_EQ(cell->contentView()->frame().size.width, 320);
}

// The views a subclass adds, nested or not, light up with the built-in ones.
struct HighlightFixture {
    std::shared_ptr<UITableViewCell> cell = makeCell(Style::Subtitle);
    std::shared_ptr<UILabel> nested = UIView::make<UILabel>(CGRectMake(0, 0, 50, 20));
    std::shared_ptr<UIImageView> badge = UIView::make<UIImageView>(CGRectMake(0, 0, 10, 10));
    // The title and image view are requested here because they exist only after first use. The
    // nested label sits inside a plain box, so finding it means searching below the content view's
    // direct children.
    HighlightFixture() {
        cell->textLabel()->setText("Title");
        cell->imageView();
        auto box = UIView::make(CGRectMake(100, 0, 100, 44));
        box->addSubview(nested);
        cell->contentView()->addSubview(box);
        cell->contentView()->addSubview(badge);
    }
    // Whether every label and image view shows highlighted (all true) or none does (all false).
    void expectLit(bool lit) const {
        EXPECT_EQ(cell->textLabel()->isHighlighted(), lit);
        // In the animated test this is the first time the detail label is asked for, and the cell
        // is selected by then. A label made that late must come out lit as well.
        EXPECT_EQ(cell->detailTextLabel()->isHighlighted(), lit);
        EXPECT_EQ(cell->imageView()->isHighlighted(), lit);
        EXPECT_EQ(nested->isHighlighted(), lit);
        EXPECT_EQ(badge->isHighlighted(), lit);
        // The view is null until the look is first shown, and afterwards it may exist without
        // being in the cell. Both count as not lit.
        auto selected = cell->selectedBackgroundView();
        EXPECT_EQ(selected && selected->superview() == cell, lit);
    }
};

// The look depends on highlighted and selected together: it shows while either is set and the
// style allows it. The steps follow a touch, with highlight first, then selection, then the end of
// the highlight.
TEST(UITableViewCell, HighlightAndSelectionLightTheLabelsAndImagesInside) {
    HighlightFixture f;
    f.expectLit(false);
    EXPECT_FALSE(f.cell->selectedBackgroundView());

    f.cell->setHighlighted(true, false);
    f.expectLit(true);
    auto selected = f.cell->selectedBackgroundView();
    ASSERT_TRUE(selected);
    // Behind the content view, over the cell.
    const auto& views = f.cell->subviews();
    EXPECT_EQ(views[0], selected);
    EXPECT_EQ(views[1], f.cell->contentView());
    // No layout was requested, so the background has to get the cell's full size at the moment it
    // is put in.
    expectFrame(selected, CGRectMake(0, 0, 320, 44), "selected background");

    // Selected on touch-up, then the highlight goes: the look stays.
    f.cell->setSelected(true, false);
    // Dropping the highlight while selected must not remove the look. If each flag switched the
    // look by itself, it would go out here.
    f.cell->setHighlighted(false, false);
    f.expectLit(true);
    f.cell->setSelected(false, false);
    f.expectLit(false);

    // The none style shows nothing at all.
    f.cell->setSelectionStyle(UITableViewCellSelectionStyle::None);
    f.cell->setSelected(true, false);
    // The style governs the look alone; the selection itself is still recorded.
    EXPECT_TRUE(f.cell->isSelected());
    f.expectLit(false);
    // Back to a style while selected: the look shows.
    f.cell->setSelectionStyle(UITableViewCellSelectionStyle::Gray);
    f.expectLit(true);
}

TEST(UITableViewCell, TheSelectedBackgroundViewGoesBetweenBackgroundAndContent) {
    auto cell = makeCell(Style::Default);
    auto background = UIView::make(CGRectZero);
    auto selected = UIView::make(CGRectZero);
    cell->setBackgroundView(background);
    cell->setSelectedBackgroundView(selected);
    cell->layoutIfNeeded();
    expectFrame(background, CGRectMake(0, 0, 320, 44), "background");
    // Setting the view just stores it. It joins the cell when the look is shown, whereas the
    // ordinary background is placed by the layout.
    EXPECT_EQ(selected->superview(), nullptr);
    cell->setSelected(true, false);
    // Subviews are drawn in order, so the selected background covers the ordinary one and lies
    // under the content.
    ASSERT_EQ(cell->subviews().size(), 3u);
    EXPECT_EQ(cell->subviews()[0], background);
    EXPECT_EQ(cell->subviews()[1], selected);
    EXPECT_EQ(cell->subviews()[2], cell->contentView());
    // Replaced while shown: the new one takes its place.
    auto other = UIView::make(CGRectZero);
    // The cell is still selected, so the swap has to happen in the setter: the old view leaves and
    // the new one goes in at the same position.
    cell->setSelectedBackgroundView(other);
    EXPECT_EQ(selected->superview(), nullptr);
    EXPECT_EQ(cell->subviews()[1], other);
}

// The tests with an app need the set-up of ControllerLogTest. They have a suite name of their own
// because a suite cannot mix plain tests with tests that use a fixture.
class UITableViewCellOnScreen : public ControllerLogTest {};

TEST_F(UITableViewCellOnScreen, AnimatedDeselectionFadesOutAndASelectionMeanwhileKeepsTheLook) {
    UITestApp app("ScreenTestsApp");
    HighlightFixture f;
    app.window()->addSubview(f.cell);
    f.cell->setSelected(true, false);
    auto selected = f.cell->selectedBackgroundView();
    app.advance(0.05);

    f.cell->setSelected(false, true);
    // Only the background fades; the labels do not wait for it.
    EXPECT_FALSE(f.cell->textLabel()->isHighlighted()) << "the labels go back at once";
    app.advance(kUITableViewCellFadeDuration / 2);
    EXPECT_EQ(selected->superview(), f.cell) << "still fading";
    // The presentation layer holds the value now on screen. The layer itself would already report
    // the value the fade is heading for.
    const float shown = selected->layer()->presentationLayer()->opacity();
    // The bounds are wide on purpose: they show that the fade is under way without tying the test
    // to its curve.
    EXPECT_GT(shown, 0.05f);
    EXPECT_LT(shown, 0.95f);
    // One and a half durations have passed by now, so the fade is over and its final step has run.
    app.advance(kUITableViewCellFadeDuration);
    EXPECT_EQ(selected->superview(), nullptr);
    // The alpha has to be put back after the fade, or the next selection would show an invisible
    // background.
    EXPECT_EQ(selected->alpha(), 1) << "ready to show again";

    // Selected again half-way through a fade: the end of the fade leaves it shown.
    f.cell->setSelected(true, false);
    f.cell->setSelected(false, true);
    app.advance(kUITableViewCellFadeDuration / 2);
    // The first fade still has an ending to come, which would take the background away. It must
    // notice that the cell is selected again. Two more durations leave plenty of time for that
    // ending to run.
    f.cell->setSelected(true, false);
    app.advance(kUITableViewCellFadeDuration * 2);
    f.expectLit(true);
    EXPECT_EQ(selected->alpha(), 1);
}

TEST_F(UITableViewCellOnScreen, DeleteButtonSlidesInAndItsTapRunsTheTablesAction) {
    UITestApp app("ScreenTestsApp");
    auto cell = makeCell(Style::Default);
    cell->setFrame(CGRectMake(0, 100, 320, 44));
    cell->textLabel()->setText("Message");
    cell->setAccessoryType(Accessory::DisclosureIndicator);
    app.window()->addSubview(cell);
    int deletes = 0;
    // The cell does not delete anything itself; it runs the action it was given, which here counts
    // the calls.
    cell->setDeleteConfirmationAction([&] { ++deletes; });

    cell->setShowingDeleteConfirmation(true, true);
    EXPECT_TRUE(cell->showingDeleteConfirmation());
    auto button = cell->deleteConfirmationButton();
    ASSERT_TRUE(button);
    // A little more than the slide's length, so that the frames are read at rest.
    app.advance(kUITableViewCellFadeDuration + 0.05);
    const CGFloat width = button->frame().size.width;
    // The button is as wide as its text plus 30 points.
    EXPECT_EQ(width, textWidth("Delete", 15) + 30);
    expectFrame(button, CGRectMake(320 - width, 0, width, 44), "delete button");
    // The content view moves left by the button's width and is not narrowed: 287 is the width the
    // disclosure mark leaves it.
    expectFrame(cell->contentView(), CGRectMake(-width, 0, 287, 44), "content view, slid left");
    EXPECT_EQ(button->currentTitle()->UTF8String(), std::string("Delete"));
    CGFloat r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(button->backgroundColor()->getRed(&r, &g, &b, &a));
    // Loose limits, enough to tell that the button is red without fixing the shade.
    EXPECT_GT(r, 0.9);
    EXPECT_LT(g, 0.3);

    app.tap(button);
    EXPECT_EQ(deletes, 1);

    // Hidden: the button goes at the end of the slide and taps reach the row.
    cell->setShowingDeleteConfirmation(false, true);
    app.advance(kUITableViewCellFadeDuration + 0.05);
    EXPECT_EQ(button->superview(), nullptr);
    expectFrame(cell->contentView(), CGRectMake(0, 0, 287, 44), "content view, back");
    // The button was more than 30 wide and reached the right edge, so it covered x 300. In a row
    // from y 100 to 144 this tap would have hit it, and the count must stay at 1.
    app.tap(CGPointMake(300, 122));
    EXPECT_EQ(deletes, 1);
}

TEST(UITableViewCell, PrepareForReuseDropsTheStateButKeepsTheContent) {
    auto cell = makeCell(Style::Value1);
    cell->textLabel()->setText("Seat");
    cell->detailTextLabel()->setText("12A");
    cell->setSelected(true, false);
    cell->setHighlighted(true, false);
    // All three states are set without animation, so reuse starts from a settled cell.
    cell->setShowingDeleteConfirmation(true, false);
    auto button = cell->deleteConfirmationButton();
    ASSERT_EQ(button->superview(), cell);

    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_FALSE(cell->textLabel()->isHighlighted());
    EXPECT_FALSE(cell->showingDeleteConfirmation());
    EXPECT_EQ(button->superview(), nullptr);
    // The background view is kept for the next selection and is just taken out of the cell.
    EXPECT_EQ(cell->selectedBackgroundView()->superview(), nullptr);
    // The delete button had pushed the content view to the left, and this layout lets it return to
    // 0 before the check.
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->contentView()->frame().origin.x, 0);
    // Texts survive reuse, so whoever fills the cell again has to set each one or the old row's
    // text stays.
    EXPECT_EQ(cell->textLabel()->text()->UTF8String(), std::string("Seat"));
    EXPECT_EQ(cell->detailTextLabel()->text()->UTF8String(), std::string("12A"));
}

}  // namespace cell_tests
