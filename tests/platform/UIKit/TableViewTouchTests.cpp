// A table under the finger, on the manual clock: taps select with the
// delegate's callbacks in the platform's order, a held finger highlights its
// row only after the scroll view's content-touch delay, a drag scrolls without
// selecting, selection and deselection in code, scrolling a row to each
// position, and swipe to delete from the swipe to the committed delete.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ControllerLog.h"
#include "Foundation/NSException.h"
#include "TableTestSupport.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace table_touch_tests {

using controller_log::ControllerLogTest;
using table_tests::makeTable;
using table_tests::names;
using table_tests::path;
using table_tests::pathText;
using table_tests::Rows;
using table_tests::shownNames;
using Log = std::vector<std::string>;

class UITableViewTouches : public ControllerLogTest {
protected:
    // A table of 44-point rows filling the window below the status bar.
    std::shared_ptr<UITableView> show(UITestApp& app, std::vector<std::vector<std::string>> sections) {
        rows = std::make_shared<Rows>();
        rows->sections = std::move(sections);
        auto table = makeTable(rows, CGRectMake(0, 20, 320, 548));
        app.window()->addSubview(table);
        app.advance(0.05);
        rows->log.clear();
        return table;
    }
    // The middle of a row on the screen (the table starts at y 20, not scrolled).
    static CGPoint rowPoint(std::size_t row) { return CGPointMake(100, 20 + 44 * row + 22); }
    std::shared_ptr<Rows> rows;
};

TEST_F(UITableViewTouches, TapsSelectWithTheCallbacksInOrder) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("r", 8)});

    app.tap(rowPoint(2));
    EXPECT_EQ(rows->log, (Log{"willSelect 0.2", "didSelect 0.2"}));
    EXPECT_EQ(pathText(table->indexPathForSelectedRow()), "0.2");
    EXPECT_TRUE(table->cellForRowAtIndexPath(path(0, 2))->isSelected());
    EXPECT_FALSE(table->cellForRowAtIndexPath(path(0, 2))->isHighlighted());

    rows->log.clear();
    app.tap(rowPoint(4));
    EXPECT_EQ(rows->log, (Log{"willSelect 0.4", "didDeselect 0.2", "didSelect 0.4"}));
    EXPECT_FALSE(table->cellForRowAtIndexPath(path(0, 2))->isSelected());
    EXPECT_TRUE(table->cellForRowAtIndexPath(path(0, 4))->isSelected());

    // The row tapped again is selected again, without a deselection.
    rows->log.clear();
    app.tap(rowPoint(4));
    EXPECT_EQ(rows->log, (Log{"willSelect 0.4", "didSelect 0.4"}));

    // Below the last row nothing is selected.
    rows->log.clear();
    app.tap(CGPointMake(100, 500));
    EXPECT_TRUE(rows->log.empty());
    EXPECT_EQ(pathText(table->indexPathForSelectedRow()), "0.4");
}

TEST_F(UITableViewTouches, WillSelectCanRedirectOrRefuseAndSelectionCanBeOff) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("r", 8)});

    rows->redirectSelection = path(0, 5);
    app.tap(rowPoint(1));
    EXPECT_EQ(rows->log, (Log{"willSelect 0.1", "didSelect 0.5"}));
    EXPECT_EQ(pathText(table->indexPathForSelectedRow()), "0.5");

    rows->log.clear();
    rows->redirectSelection = std::shared_ptr<NSIndexPath>();
    app.tap(rowPoint(3));
    EXPECT_EQ(rows->log, (Log{"willSelect 0.3"}));
    EXPECT_EQ(pathText(table->indexPathForSelectedRow()), "0.5") << "refused: nothing changes";

    rows->log.clear();
    table->setAllowsSelection(false);
    app.tap(rowPoint(3));
    EXPECT_TRUE(rows->log.empty());
}

TEST_F(UITableViewTouches, AHeldFingerHighlightsAfterTheContentTouchDelayAndADragSelectsNothing) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("r", 30)});
    auto cell = table->cellForRowAtIndexPath(path(0, 3));
    auto application = app.application();

    application->sendScreenTouch(UITouchPhase::Began, rowPoint(3));
    EXPECT_FALSE(cell->isHighlighted()) << "not before the scroll view lets the touch through";
    app.advance(0.1);
    EXPECT_FALSE(cell->isHighlighted());
    app.advance(0.1);
    EXPECT_TRUE(cell->isHighlighted());
    EXPECT_TRUE(rows->log.empty());
    application->sendScreenTouch(UITouchPhase::Ended, rowPoint(3));
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_TRUE(cell->isSelected());
    EXPECT_EQ(rows->log, (Log{"willSelect 0.3", "didSelect 0.3"}));

    // A drag up the list scrolls it; the row under the finger is neither lit nor chosen.
    rows->log.clear();
    app.drag(rowPoint(8), rowPoint(2), 0.3, 10);
    app.advance(2);
    EXPECT_GT(table->contentOffset().y, 200);
    EXPECT_TRUE(rows->entries("willSelect").empty());
    for (const auto& shown : table->visibleCells()) EXPECT_FALSE(shown->isHighlighted());
}

TEST_F(UITableViewTouches, SelectionAndDeselectionInCode) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("r", 40)});

    table->selectRowAtIndexPath(path(0, 1), false, UITableViewScrollPositionNone);
    EXPECT_TRUE(rows->entries("willSelect").empty() && rows->entries("did").empty())
        << "no callbacks for a selection in code";
    EXPECT_TRUE(table->cellForRowAtIndexPath(path(0, 1))->isSelected());
    auto first = table->cellForRowAtIndexPath(path(0, 1));
    table->selectRowAtIndexPath(path(0, 3), false, UITableViewScrollPositionNone);
    EXPECT_FALSE(first->isSelected()) << "one row at a time";
    EXPECT_EQ(table->contentOffset().y, 0);
    table->selectRowAtIndexPath(path(0, 30), false, UITableViewScrollPositionMiddle);
    EXPECT_EQ(table->contentOffset().y, 44 * 30 + 22 - 548 / 2);
    auto cell = table->cellForRowAtIndexPath(path(0, 30));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isSelected());

    // Animated, the cell fades its selection out; the table forgets it at once.
    table->deselectRowAtIndexPath(path(0, 30), true);
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
    EXPECT_FALSE(cell->isSelected());
    EXPECT_TRUE(rows->entries("did").empty());
    // Deselecting a row that is not selected, and nil, change nothing.
    table->selectRowAtIndexPath(path(0, 29), false, UITableViewScrollPositionNone);
    table->deselectRowAtIndexPath(path(0, 28), false);
    EXPECT_EQ(pathText(table->indexPathForSelectedRow()), "0.29");
    table->selectRowAtIndexPath(nullptr, false, UITableViewScrollPositionNone);
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);

    EXPECT_THROW(table->selectRowAtIndexPath(path(0, 40), false, UITableViewScrollPositionNone), NSExceptionError);
    EXPECT_THROW(table->scrollToRowAtIndexPath(path(1, 0), UITableViewScrollPositionTop, false), NSExceptionError);
}

TEST_F(UITableViewTouches, ScrollToRowPutsTheRowWhereAsked) {
    UITestApp app("ScreenTestsApp");
    // 100 rows of 44 in a 548-point view: the offset runs from 0 to 4400 - 548.
    auto table = show(app, {names("r", 100)});
    struct Case {
        CGFloat from;
        std::size_t row;
        UITableViewScrollPosition position;
        CGFloat offset;
    };
    const Case cases[] = {
        {0, 50, UITableViewScrollPositionTop, 2200},
        {0, 50, UITableViewScrollPositionMiddle, 2200 + 22 - 274},
        {0, 50, UITableViewScrollPositionBottom, 2244 - 548},
        {0, 50, UITableViewScrollPositionNone, 2244 - 548},  // below: to the bottom edge
        {3000, 50, UITableViewScrollPositionNone, 2200},     // above: to the top edge
        {2000, 50, UITableViewScrollPositionNone, 2000},     // in view: no move
        {2000, 0, UITableViewScrollPositionMiddle, 0},       // never before the start
        {0, 99, UITableViewScrollPositionTop, 4400 - 548},   // never past the end
    };
    for (const auto& c : cases) {
        table->setContentOffset(CGPointMake(0, c.from));
        table->scrollToRowAtIndexPath(path(0, c.row), c.position, false);
        EXPECT_EQ(table->contentOffset().y, c.offset)
            << "row " << c.row << " position " << c.position << " from " << c.from;
    }

    // Animated it gets there in the scroll view's time, and the row's cell is there.
    table->setContentOffset(CGPointMake(0, 0));
    table->scrollToRowAtIndexPath(path(0, 60), UITableViewScrollPositionMiddle, true);
    app.advance(0.5);
    EXPECT_EQ(table->contentOffset().y, 44 * 60 + 22 - 274);
    EXPECT_TRUE(table->cellForRowAtIndexPath(path(0, 60)));
}

TEST_F(UITableViewTouches, TopOfAPlainTableStopsUnderTheFloatingHeader) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("a", 20), names("b", 20)});
    rows->headerTitles = {"A", "B"};
    table->reloadData();
    // Section B's header is at 22 + 880 = 902, its row 5 at 924 + 220.
    table->scrollToRowAtIndexPath(path(1, 5), UITableViewScrollPositionTop, false);
    EXPECT_EQ(table->contentOffset().y, 924 + 220 - 22);
}

TEST_F(UITableViewTouches, SwipeLeftShowsDeleteAndItsTapCommitsTheDelete) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("m", 6)});
    rows->commits = true;
    rows->canEdit = [](std::size_t, std::size_t row) -> std::optional<bool> { return row != 0; };
    auto swiped = table->cellForRowAtIndexPath(path(0, 2));

    app.drag(CGPointMake(250, rowPoint(2).y), CGPointMake(150, rowPoint(2).y), 0.1, 5);
    app.advance(0.4);
    ASSERT_TRUE(swiped->showingDeleteConfirmation());
    EXPECT_EQ(table->contentOffset().y, 0) << "the swipe does not scroll";
    EXPECT_TRUE(rows->log.empty()) << "nor select";

    app.tap(swiped->deleteConfirmationButton());
    EXPECT_EQ(rows->entries("commit"), (Log{"commitDelete 0.2"}));
    app.advance(0.4);
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"m0", "m1", "m3", "m4", "m5"}));
    EXPECT_FALSE(swiped->showingDeleteConfirmation());
}

TEST_F(UITableViewTouches, TheDeleteButtonGoesOnTheNextTouchWithoutSelecting) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("m", 6)});
    rows->commits = true;
    auto swiped = table->cellForRowAtIndexPath(path(0, 1));
    app.drag(CGPointMake(250, rowPoint(1).y), CGPointMake(150, rowPoint(1).y), 0.1, 5);
    app.advance(0.4);
    ASSERT_TRUE(swiped->showingDeleteConfirmation());

    app.tap(rowPoint(4));
    app.advance(0.4);
    EXPECT_FALSE(swiped->showingDeleteConfirmation());
    EXPECT_TRUE(rows->log.empty()) << "the tap only put the row back";
    app.tap(rowPoint(4));
    EXPECT_EQ(rows->log, (Log{"willSelect 0.4", "didSelect 0.4"}));
}

TEST_F(UITableViewTouches, RowsThatCannotBeDeletedDoNotSwipeAndVerticalDragsStillScroll) {
    struct Case {
        const char* what;
        bool commits;
        std::size_t row;
    };
    const Case cases[] = {
        {"a data source without commit", false, 2},
        {"a row the data source keeps", true, 0},
    };
    for (const auto& c : cases) {
        UITestApp app("ScreenTestsApp");
        auto table = show(app, {names("m", 30)});
        rows->commits = c.commits;
        rows->canEdit = [](std::size_t, std::size_t row) -> std::optional<bool> { return row != 0; };
        auto cell = table->cellForRowAtIndexPath(path(0, c.row));
        app.drag(CGPointMake(250, rowPoint(c.row).y), CGPointMake(150, rowPoint(c.row).y), 0.1, 5);
        app.advance(0.4);
        EXPECT_FALSE(cell->showingDeleteConfirmation()) << c.what;
        EXPECT_EQ(cell->deleteConfirmationButton(), nullptr) << c.what;
    }
    // An editable table still scrolls under a vertical drag.
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("m", 30)});
    rows->commits = true;
    app.drag(rowPoint(9), rowPoint(3), 0.3, 10);
    app.advance(2);
    EXPECT_GT(table->contentOffset().y, 200);
    for (const auto& cell : table->visibleCells()) EXPECT_FALSE(cell->showingDeleteConfirmation());
}

// A table that counts its layout passes; past 100 it stops tiling, so that a table that would lay
// itself out for ever ends the test with a count instead of hanging it.
class CountingTable : public UITableView {
public:
    using UITableView::UITableView;
    int layouts = 0;
    void layoutSubviews() override {
        if (++layouts <= 100) UITableView::layoutSubviews();
    }
};

// A grouped table with a titled header and a titled footer in view settles on screen: the views
// go on top of the rows once, and a second of display ticks lays the table out only a few times.
TEST_F(UITableViewTouches, AHeaderAndAFooterInViewLetTheTableSettle) {
    UITestApp app("ScreenTestsApp");
    rows = std::make_shared<Rows>();
    rows->sections = {names("r", 2)};
    rows->headerTitles = {"Head"};
    rows->footerTitles = {"Foot"};
    auto table = UIView::make<CountingTable>(CGRectMake(0, 20, 320, 548), UITableViewStyleGrouped);
    table->setDataSource(rows);
    table->setDelegate(rows);
    app.window()->addSubview(table);
    app.advance(1.0);
    EXPECT_LE(table->layouts, 3);
    // Footer then header, on top of the rows.
    const auto& subviews = table->subviews();
    ASSERT_GE(subviews.size(), 2u);
    const auto titleOf = [](const std::shared_ptr<UIView>& view) -> std::string {
        const auto label =
            view->subviews().empty() ? nullptr : std::dynamic_pointer_cast<UILabel>(view->subviews().front());
        return label && label->text() ? label->text()->text() : "";
    };
    EXPECT_EQ(titleOf(subviews[subviews.size() - 2]), "Foot");
    EXPECT_EQ(titleOf(subviews[subviews.size() - 1]), "HEAD");
}

}  // namespace table_touch_tests
