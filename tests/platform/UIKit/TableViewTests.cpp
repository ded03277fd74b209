// Tables: where rows, headers and footers go (mixed heights, titles, the
// table's own header view, both styles), which rows get cells as the table
// scrolls (only the visible ones plus one, reused through the queues, every
// cell showing its own row), cells from a registered interface file or
// factory, plain headers floating at the top, and the table's keys in an
// interface file.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSException.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "TableTestSupport.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"

namespace table_view_tests {

using table_tests::expectRect;
using table_tests::makeTable;
using table_tests::names;
using table_tests::path;
using table_tests::pathText;
using table_tests::Rows;
using table_tests::shownNames;
using table_tests::textOf;

std::shared_ptr<NSBundle> contentBundle() {
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_CONTENT_NIBS);
    // Throwing names the missing directory at once, where a null bundle would only show up later
    // as a puzzling failure in the test that uses it.
    if (!bundle) throw std::runtime_error("the compiled fixtures are missing: " WAYMINDER_CONTENT_NIBS);
    return bundle;
}

// The view showing a standard header or footer title, among the table's subviews.
std::shared_ptr<UIView> titleView(UITableView& table, const std::string& title) {
    for (const auto& view : table.subviews()) {
        // Guards the front() call below, which is undefined on an empty list.
        if (view->subviews().empty()) continue;
        auto label = std::dynamic_pointer_cast<UILabel>(view->subviews().front());
        // Compares the text as shown, not as the data source gave it, so a grouped header titled
        // "Trip" has to be looked up as "TRIP".
        if (label && label->text() && label->text()->text() == title) return view;
    }
    // Null means no such title is in the table at the moment; callers assert on the result before
    // using it.
    return nullptr;
}

TEST(UITableView, RowsHeadersAndFootersStackInOrderWithTheirHeights) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table of cases capture
        // nothing; each is handed the table when it runs.
        CGRect (*rect)(UITableView&);
        CGRect expected;
    };
    // Plain: the table's header view (30), a titled section of rows 58 and 52,
    // an untitled one of two default rows (no header, no footer), and one
    // with a 25-point header from the delegate, rows 76 and 66 and a footer title.
    auto rows = std::make_shared<Rows>();
    rows->sections = {{"a", "b"}, {"c", "d"}, {"e", "f"}};
    rows->headerTitles = {"First", "", ""};
    rows->footerTitles = {"", "", "Last"};
    // No value means the delegate has no opinion and the table's default applies, which is how the
    // rows of section 1 come to be 44 high.
    rows->rowHeight = [](std::size_t section, std::size_t row) -> std::optional<CGFloat> {
        if (section == 0) return row == 0 ? 58 : 52;
        if (section == 2) return row == 0 ? 76 : 66;
        return std::nullopt;
    };
    rows->headerHeight = [](std::size_t section) -> std::optional<CGFloat> {
        return section == 2 ? std::optional<CGFloat>(25) : std::nullopt;
    };
    auto table = UIView::make<UITableView>(CGRectMake(0, 0, 320, 480));
    table->setTableHeaderView(UIView::make(CGRectMake(0, 0, 320, 30)));
    table->setDataSource(rows);
    table->setDelegate(rows);

    // Each rect starts where the one before ends. Section 0 is 22 + 58 + 52 = 132 from y 30, so
    // section 1 starts at 162; its two rows of 44 end at 250, and section 2 adds 25 + 76 + 66 + 22
    // to reach 439. Rows or sections that do not exist give the zero rect.
    const Case cases[] = {
        {"section 0", [](UITableView& t) { return t.rectForSection(0); }, CGRectMake(0, 30, 320, 132)},
        {"header 0", [](UITableView& t) { return t.rectForHeaderInSection(0); }, CGRectMake(0, 30, 320, 22)},
        {"row 0.0", [](UITableView& t) { return t.rectForRowAtIndexPath(path(0, 0)); }, CGRectMake(0, 52, 320, 58)},
        {"row 0.1", [](UITableView& t) { return t.rectForRowAtIndexPath(path(0, 1)); }, CGRectMake(0, 110, 320, 52)},
        {"untitled header 1", [](UITableView& t) { return t.rectForHeaderInSection(1); }, CGRectMake(0, 162, 320, 0)},
        {"row 1.0", [](UITableView& t) { return t.rectForRowAtIndexPath(path(1, 0)); }, CGRectMake(0, 162, 320, 44)},
        {"section 1", [](UITableView& t) { return t.rectForSection(1); }, CGRectMake(0, 162, 320, 88)},
        {"header 2", [](UITableView& t) { return t.rectForHeaderInSection(2); }, CGRectMake(0, 250, 320, 25)},
        {"row 2.0", [](UITableView& t) { return t.rectForRowAtIndexPath(path(2, 0)); }, CGRectMake(0, 275, 320, 76)},
        {"row 2.1", [](UITableView& t) { return t.rectForRowAtIndexPath(path(2, 1)); }, CGRectMake(0, 351, 320, 66)},
        {"footer 2", [](UITableView& t) { return t.rectForFooterInSection(2); }, CGRectMake(0, 417, 320, 22)},
        {"missing row", [](UITableView& t) { return t.rectForRowAtIndexPath(path(1, 2)); }, CGRectZero},
        {"missing section", [](UITableView& t) { return t.rectForSection(3); }, CGRectZero},
    };
    for (const auto& c : cases) expectRect(c.rect(*table), c.expected, c.what);
    EXPECT_EQ(table->contentSize().height, 439);
    EXPECT_EQ(table->numberOfSections(), 3u);
    EXPECT_EQ(table->numberOfRowsInSection(2), 2u);
    // Unlike the rect methods, which answer a missing section with a zero rect, asking for its row
    // count raises.
    EXPECT_THROW(table->numberOfRowsInSection(3), NSExceptionError);

    // A row owns its top edge but not its bottom one: y 109.5 is still row 0.0 and y 110 is
    // already row 0.1. The nil points lie in the table's header view (20), in section headers (40
    // and 260), in the footer (420) and past the end of the content (600).
    const std::pair<CGPoint, const char*> points[] = {
        {CGPointMake(10, 52), "0.0"},  {CGPointMake(300, 109.5), "0.0"}, {CGPointMake(10, 110), "0.1"},
        {CGPointMake(10, 20), "nil"},  {CGPointMake(10, 40), "nil"},     {CGPointMake(10, 260), "nil"},
        {CGPointMake(10, 416), "2.1"}, {CGPointMake(10, 420), "nil"},    {CGPointMake(10, 600), "nil"},
    };
    for (const auto& [point, expected] : points) {
        EXPECT_EQ(pathText(table->indexPathForRowAtPoint(point)), expected) << "at y " << point.y;
    }
}

// The table places its header and footer views and keeps their own height; the
// rows make room for the height a view had when it was given (or at a reload).
TEST(UITableView, AFooterResizedAfterItWasGivenKeepsItsHeightAndTheRowsStay) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {{"a", "b"}};
    auto table = UIView::make<UITableView>(CGRectMake(0, 0, 320, 480));
    table->setDataSource(rows);
    table->setDelegate(rows);
    auto footer = UIView::make(CGRectMake(0, 0, 320, 50));
    table->setTableFooterView(footer);
    table->layoutIfNeeded();
    // Two default rows of 44 put the footer at y 88.
    expectRect(footer->frame(), CGRectMake(0, 88, 320, 50), "footer as given");

    // Changes the view behind the table's back. The layout pass keeps the new height of 155, but
    // the content stays at 88 + 50 = 138, since the table still counts the height it read when the
    // footer was given.
    footer->setFrame(CGRectMake(0, 88, 320, 155));
    table->setNeedsLayout();
    table->layoutIfNeeded();
    expectRect(footer->frame(), CGRectMake(0, 88, 320, 155), "footer after a layout pass");
    EXPECT_EQ(table->contentSize().height, 138);

    // A reload reads the footer's height again, so the content grows to 88 + 155 = 243.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->contentSize().height, 243);
    expectRect(footer->frame(), CGRectMake(0, 88, 320, 155), "footer after a reload");
}

// A view can be in one place only: given as the footer of two sections, it
// shows under the later one (the second placement moves it, as addSubview
// does), and the layout comes to rest. When the later section stops showing a
// footer, the view goes back under the earlier one.
TEST(UITableView, OneViewGivenAsTheFooterOfTwoSectionsShowsOnceAndTheLayoutEnds) {
    struct SharedFooter : Rows {
        std::shared_ptr<UIView> footer = UIView::make(CGRectMake(0, 0, 320, 10));
        // Both the footer view and the footer height are answered from this list, so a section
        // never has a height without a view or a view without a height.
        std::vector<std::size_t> footed{0, 1};
        std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView&, std::size_t section) override {
            return std::find(footed.begin(), footed.end(), section) != footed.end() ? footer : nullptr;
        }
    };
    auto rows = std::make_shared<SharedFooter>();
    rows->sections = {{"a", "b"}, {"c"}, {"d"}};
    // Captures the local pointer by reference. A copy would be stored inside the object it points
    // to, and that cycle would keep the rows alive for ever.
    rows->footerHeight = [&rows](std::size_t section) -> std::optional<CGFloat> {
        return std::find(rows->footed.begin(), rows->footed.end(), section) != rows->footed.end() ? 10 : 0;
    };
    auto table = makeTable(rows, CGRectMake(0, 0, 320, 480));
    // Counts by identity, so a view listed twice among the subviews would show up as 2.
    auto placements = [&] {
        return std::count_if(table->subviews().begin(), table->subviews().end(),
                             [&](const auto& view) { return view == rows->footer; });
    };
    struct Step {
        const char* what;
        std::vector<std::size_t> footed;
        std::size_t shownUnder;
    } steps[] = {
        {"footer of sections 0 and 1", {0, 1}, 1},
        {"section 1 without a footer", {0}, 0},
        {"sections 0 and 1 again", {0, 1}, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        rows->footed = step.footed;
        // The table asks for footers and heights again only because of this call; changing the
        // list alone tells it nothing.
        table->reloadData();
        // Two passes: the first settles, the second finds nothing left to do.
        for (int pass = 0; pass < 2; ++pass) {
            table->layoutIfNeeded();
            // Moving the shared view between two places in each pass would mark the table for
            // layout again and again. A clear flag right after a pass shows that placing the
            // footer asked for no further one.
            EXPECT_FALSE(table->layer()->needsLayout());
        }
        EXPECT_EQ(rows->footer->superview(), table);
        EXPECT_EQ(placements(), 1);
        // Under section 0 the footer is at 2 * 44 = 88. With a footer there as well, section 1 has
        // its row at 98 and its own footer at 98 + 44 = 142.
        expectRect(rows->footer->frame(), table->rectForFooterInSection(step.shownUnder), "the footer");
    }
}

TEST(UITableView, GroupedSectionsAreSetApartAndTitledHeadersAreTaller) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {{"a", "b"}, {"c"}};
    rows->headerTitles = {"Trip", ""};
    auto table = makeTable(rows, CGRectMake(0, 0, 320, 480), UITableViewStyleGrouped);
    // Down the table: header 38, two rows of 44 to 126, footer 10 to 136, untitled header 10 to
    // 146, row 44 to 190 and a last footer of 10, which makes the content height of 200 checked
    // below.
    expectRect(table->rectForHeaderInSection(0), CGRectMake(0, 0, 320, 38), "titled header");
    expectRect(table->rectForRowAtIndexPath(path(0, 1)), CGRectMake(0, 82, 320, 44), "row 0.1");
    expectRect(table->rectForFooterInSection(0), CGRectMake(0, 126, 320, 10), "footer 0");
    expectRect(table->rectForHeaderInSection(1), CGRectMake(0, 136, 320, 10), "untitled header");
    expectRect(table->rectForRowAtIndexPath(path(1, 0)), CGRectMake(0, 146, 320, 44), "row 1.0");
    EXPECT_EQ(table->contentSize().height, 200);
    // The title is in capitals, at the bottom of its header.
    auto header = titleView(*table, "TRIP");
    ASSERT_TRUE(header);
    auto label = std::dynamic_pointer_cast<UILabel>(header->subviews().front());
    // The label ends 7 points above the header's bottom edge, at y 31. The tolerance absorbs
    // rounding in the text's measured height.
    EXPECT_NEAR(CGRectGetMaxY(label->frame()), 38 - 7, 0.01);
}

TEST(UITableView, OnlyVisibleRowsPlusOneHaveCellsAndEveryCellShowsItsRowWhileScrollingAThousandRows) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {names("r", 1000)};
    auto table = makeTable(rows, CGRectMake(0, 0, 320, 440));

    // Ten rows fill the view; the eleventh is ready below it.
    EXPECT_EQ(table->visibleCells().size(), 10u);
    EXPECT_TRUE(table->cellForRowAtIndexPath(path(0, 10)));
    // The view is 440 high and rows are 44, so rows 0 to 9 are visible and row 10 is the one kept
    // ready. Row 11 has no cell, and the table answers null instead of making one.
    EXPECT_FALSE(table->cellForRowAtIndexPath(path(0, 11)));
    EXPECT_EQ(rows->cellsMade, 11);
    EXPECT_EQ(rows->entries("willDisplay").size(), 11u);

    // Down the whole list in uneven steps, then part of the way back.
    std::vector<CGFloat> offsets;
    // Steps of 37 and 53 do not divide evenly into rows of 44, so the offsets cut rows at many
    // different points; 53 is also more than a row, so a single step can carry a whole row past
    // the edge.
    for (CGFloat y = 0; y <= 44 * 1000 - 440; y += 37) offsets.push_back(y);
    for (CGFloat y = 44 * 1000 - 440; y >= 20000; y -= 53) offsets.push_back(y);
    for (const CGFloat y : offsets) {
        table->setContentOffset(CGPointMake(0, y));
        // Cells are handed out during layout, so it is forced at each offset before anything is
        // looked up.
        table->layoutIfNeeded();
        for (const auto& indexPath : table->indexPathsForVisibleRows()) {
            auto cell = table->cellForRowAtIndexPath(indexPath);
            ASSERT_TRUE(cell);
            // Catches a reused cell that was moved to a new row but still shows the text of its
            // old one.
            ASSERT_EQ(textOf(cell), "r" + std::to_string(indexPath->row())) << "at offset " << y;
            ASSERT_TRUE(CGRectEqualToRect(cell->frame(), table->rectForRowAtIndexPath(indexPath)));
            ASSERT_EQ(cell->superview().get(), table.get());
        }
    }
    // At an offset that cuts rows, 11 are partly or wholly in view and one more waits below, which
    // gives 12 cells in all.
    EXPECT_LE(rows->cellsMade, 12) << "cells are reused, never more than the rows in view plus two";

    // Offset 22010 shows the content down to 22450. Row 500 ends at 22044 and row 510 starts at
    // 22440, so both are cut and 11 rows are visible.
    table->setContentOffset(CGPointMake(0, 44 * 500 + 10));
    table->layoutIfNeeded();
    const auto shown = shownNames(*table);
    ASSERT_EQ(shown.size(), 11u) << "ten rows cut at both ends";
    EXPECT_EQ(shown.front(), "r500");
    EXPECT_EQ(shown.back(), "r510");
    // The cells in the table are the visible ones and the one below, nothing else.
    std::size_t cellsInTable = 0;
    // Looks at the actual subviews, so a cell left behind in the table after its row scrolled away
    // would be counted too. Expected are the 11 visible cells plus the one below.
    for (const auto& view : table->subviews()) cellsInTable += std::dynamic_pointer_cast<UITableViewCell>(view) ? 1 : 0;
    EXPECT_EQ(cellsInTable, 12u);
}

TEST(UITableView, CellsMadeAfreshForEveryRowAreNotHoardedInTheQueue) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {names("r", 1000)};
    // The data source now makes a new cell for each request instead of asking the queue, so cells
    // put in the queue are never taken out again.
    rows->reuse = false;
    auto table = makeTable(rows, CGRectMake(0, 0, 320, 440));
    // Steps of exactly one row bring each row in once: 11 cells at the start, then one more per
    // step until row 999, for 1000 in total.
    for (CGFloat y = 0; y <= 44 * 1000 - 440; y += 44) {
        table->setContentOffset(CGPointMake(0, y));
        table->layoutIfNeeded();
    }
    EXPECT_EQ(rows->cellsMade, 1000);
    std::size_t alive = 0;
    // The list holds weak pointers, so recording a cell does not keep it alive, and the ones not
    // expired are those the table still owns.
    for (const auto& cell : rows->made) alive += cell.expired() ? 0 : 1;
    // The cells in the table (eleven or twelve) and at most as many waiting.
    EXPECT_LE(alive, 24u);
}

TEST(UITableView, ADataSourceThatGivesNoCellRaises) {
    class NoCells : public UITableViewDataSource {
    public:
        // Reporting rows matters: with a count of zero the table would have no reason to ask for a
        // cell.
        std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return 3; }
        std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView&,
                                                                        const std::shared_ptr<NSIndexPath>&) override {
            return nullptr;
        }
    };
    auto source = std::make_shared<NoCells>();
    auto table = UIView::make<UITableView>(CGRectMake(0, 0, 320, 440));
    table->setDataSource(source);
    try {
        // The error surfaces in the layout pass, when cells are first needed, and not when the
        // data source is set.
        table->layoutIfNeeded();
        // Reached only if nothing was thrown. The explicit try block is used so that the
        // exception's name and reason can be compared.
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(error.reason(), "UITableView dataSource must return a cell from tableView:cellForRowAtIndexPath:");
    }
}

TEST(UITableView, ReloadDataAsksAgainAndRecyclesTheCells) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {names("r", 5)};
    auto table = makeTable(rows, CGRectMake(0, 0, 320, 440));
    // Row 0.1 exists before the reload as "r1" and after it as "y", so the selection cannot
    // disappear merely because its row did.
    table->selectRowAtIndexPath(path(0, 1), false, UITableViewScrollPositionNone);

    rows->sections = {{"x", "y"}, {"z"}};
    table->reloadData();
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), nullptr);
    // Five cells were made for the first five rows. The three new rows are served from the queue,
    // so the count does not move.
    EXPECT_EQ(rows->cellsMade, 5) << "the new rows take the old cells";
    EXPECT_FALSE(table->cellForRowAtIndexPath(path(0, 1))->isSelected()) << "a reused cell loses its selection";
}

TEST(UITableView, CellsComeFromTheRegisteredInterfaceFileAndKeepItsIdentifier) {
    UIKitRegisterClasses();
    auto rows = std::make_shared<Rows>();
    rows->identifier = NSString::stringWithText("candyCell");
    rows->sections = {names("candy", 30)};
    auto table = UIView::make<UITableView>(CGRectMake(0, 0, 320, 240));
    // Four rows of 60 fill the 240-point view, which is what the limit on distinct cells further
    // down is based on.
    table->setRowHeight(60);
    table->registerNib(UINib::nibWithNibName("CandyCell", contentBundle()), rows->identifier);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();

    // The counter covers cells the data source made itself. It stays at zero because the dequeue
    // call already returns a cell built from the registered file.
    EXPECT_EQ(rows->cellsMade, 0) << "the table made every cell";
    auto top = table->cellForRowAtIndexPath(path(0, 0));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->reuseIdentifier()->text(), "candyCell");
    EXPECT_EQ(top->style(), UITableViewCellStyle::Subtitle) << "the file's cell";
    // A set of addresses counts distinct cells, however often the same one turns up at different
    // offsets.
    std::set<UITableViewCell*> made;
    for (const auto& cell : table->visibleCells()) made.insert(cell.get());

    // Rows scrolled away give their cells back to the "candyCell" queue.
    for (CGFloat y = 0; y <= 1200; y += 30) {
        table->setContentOffset(CGPointMake(0, y));
        table->layoutIfNeeded();
        for (const auto& cell : table->visibleCells()) made.insert(cell.get());
    }
    EXPECT_LE(made.size(), 6u) << "four rows in view, each cell used again";
    // The loop ends at offset 1200, which is 20 * 60, so row 20 is at the top and has a cell.
    EXPECT_EQ(textOf(table->cellForRowAtIndexPath(path(0, 20))), "candy20");

    // A file whose cell has another identifier is refused when asked for.
    auto other = UIView::make<UITableView>(CGRectMake(0, 0, 320, 240));
    // Registering under the wrong identifier passes quietly; the mismatch is only found when a
    // cell is built from the file.
    other->registerNib(UINib::nibWithNibName("CandyCell", contentBundle()), NSString::stringWithText("sweet"));
    try {
        other->dequeueReusableCellWithIdentifier(NSString::stringWithText("sweet"));
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        EXPECT_NE(error.reason().find("(candyCell) does not match"), std::string::npos) << error.reason();
    }
    // Unknown identifiers give nil.
    EXPECT_EQ(other->dequeueReusableCellWithIdentifier(NSString::stringWithText("none")), nullptr);
}

TEST(UITableView, RegisteredFactoryMakesCellsForItsIdentifier) {
    auto table = UIView::make<UITableView>(CGRectMake(0, 0, 320, 240));
    auto id = NSString::stringWithText("plain");
    int made = 0;
    table->registerClass(
        [&](const std::shared_ptr<NSString>& identifier) {
            ++made;
            return UITableViewCell::make(UITableViewCellStyle::Value1, identifier);
        },
        id);
    auto cell = table->dequeueReusableCellWithIdentifier(id);
    // Nothing has been queued yet, so this cell can only have come from the factory.
    ASSERT_TRUE(cell);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(cell->style(), UITableViewCellStyle::Value1);
    EXPECT_EQ(cell->reuseIdentifier()->text(), "plain");
    // A null factory removes the registration. The cell made above is held by the test and was
    // never queued, so the next request finds neither a waiting cell nor a way to make one.
    table->registerClass(nullptr, id);
    EXPECT_EQ(table->dequeueReusableCellWithIdentifier(id), nullptr);
}

TEST(UITableView, CellsARegistrationMakesWithoutAnIdentifierAreReusedUnderTheRegisteredOne) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {names("r", 200)};
    auto table = UIView::make<UITableView>(CGRectMake(0, 0, 320, 440));
    int made = 0;
    table->registerClass(
        [&](const std::shared_ptr<NSString>&) {
            ++made;
            // The cell has no identifier of its own. The table has to file it under the one it was
            // registered for, or scrolling would build a new cell for each row.
            return UITableViewCell::make(UITableViewCellStyle::Default, nullptr);
        },
        rows->identifier);
    table->setDataSource(rows);
    table->setDelegate(rows);
    // The last offset is 90 * 44 = 3960, so rows 90 to 99 are in view and row 95 can be checked.
    // Without reuse, about a hundred cells would have been made by then.
    for (CGFloat y = 0; y <= 4000; y += 44) {
        table->setContentOffset(CGPointMake(0, y));
        table->layoutIfNeeded();
    }
    EXPECT_EQ(rows->cellsMade, 0);
    EXPECT_LE(made, 12);
    EXPECT_EQ(textOf(table->cellForRowAtIndexPath(path(0, 95))), "r95");
}

TEST(UITableView, PlainHeadersFloatAtTheTopUntilTheNextSectionPushesThemUp) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {names("a", 10), names("b", 10), names("c", 10)};
    rows->headerTitles = {"A", "B", "C"};
    // Sections are 22 + 440 = 462 high: B's header is at 462, its rows end at 924.
    struct Case {
        CGFloat offset;
        const char* header;
        CGFloat y;
    };
    const Case cases[] = {
        {0, "A", 0},                     // in place
        {100, "A", 100},                 // stuck to the top while A's rows pass under it
        {600, "B", 600},                 // the next section's header has taken over
        {450, "A", 440},                 // pushed up by B's header: A ends at 462
        {450, "B", 462}, {-40, "A", 0},  // pulled down: it stays with its rows
    };
    for (const auto& c : cases) {
        // A fresh table for each case, so no header position carries over from the offset tested
        // before.
        auto table = makeTable(rows, CGRectMake(0, 0, 320, 300));
        table->setContentOffset(CGPointMake(0, c.offset));
        table->layoutIfNeeded();
        auto header = titleView(*table, c.header);
        // Also keeps the search below honest: if the header were missing, the loop would start at
        // the end and check nothing.
        ASSERT_TRUE(header) << c.header << " at " << c.offset;
        expectRect(header->frame(), CGRectMake(0, c.y, 320, 22),
                   std::string(c.header) + " at offset " + std::to_string(c.offset));
        // Over every cell, so the rows pass under it.
        const auto& views = table->subviews();
        const auto at = std::find(views.begin(), views.end(), header);
        // Later subviews are drawn in front of earlier ones, so no cell may come after the header
        // in the list.
        for (auto view = at; view != views.end(); ++view) {
            EXPECT_FALSE(std::dynamic_pointer_cast<UITableViewCell>(*view)) << c.header << " under a cell";
        }
    }

    // Grouped headers scroll with their rows.
    auto grouped = makeTable(rows, CGRectMake(0, 0, 320, 300), UITableViewStyleGrouped);
    // Less than the 38 points of a titled grouped header, so the header is still partly in view. A
    // floating one would have moved to y 20; this one stays at 0 in the content.
    grouped->setContentOffset(CGPointMake(0, 20));
    grouped->layoutIfNeeded();
    auto header = titleView(*grouped, "A");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame().origin.y, 0);
}

TEST(UITableView, InterfaceFileKeysAndDefaultsMatchATableMadeInCode) {
    UIKitRegisterClasses();
    auto objects = loadNibNamed(*contentBundle(), "GroupedTable", nullptr);
    // The file holds two tables: the first has its keys set, the second leaves them out to show
    // the defaults.
    ASSERT_EQ(objects->count(), 2u);
    auto grouped = as<UITableView>(objects->objectAtIndex(0));
    ASSERT_TRUE(grouped);
    EXPECT_EQ(grouped->style(), UITableViewStyleGrouped);
    EXPECT_EQ(grouped->rowHeight(), 60);
    EXPECT_EQ(grouped->sectionHeaderHeight(), 30);
    EXPECT_EQ(grouped->sectionFooterHeight(), kUITableViewGroupedSectionFooterHeight) << "the style's default";
    EXPECT_EQ(grouped->separatorStyle(), UITableViewCellSeparatorStyleNone);
    EXPECT_FALSE(grouped->allowsSelection());
    EXPECT_FALSE(grouped->isScrollEnabled()) << "the scroll view's keys are read too";
    EXPECT_FALSE(grouped->alwaysBounceVertical()) << "the file's value wins over the table's default";
    CGFloat r = 0, g = 0, b = 0, a = 0;
    // Asserted because, if the colour could not give its components, the variables would keep
    // their zeros and the next check would mislead.
    ASSERT_TRUE(grouped->separatorColor()->getRed(&r, &g, &b, &a));
    EXPECT_EQ(r, 1);

    auto bare = as<UITableView>(objects->objectAtIndex(1));
    // Compared with a table made in code instead of fixed numbers, so the test still holds if a
    // default changes, as long as both ways of making a table agree.
    auto code = UIView::make<UITableView>(CGRectZero);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->style(), code->style());
    EXPECT_EQ(bare->rowHeight(), code->rowHeight());
    EXPECT_EQ(bare->sectionHeaderHeight(), code->sectionHeaderHeight());
    EXPECT_EQ(bare->separatorStyle(), code->separatorStyle());
    EXPECT_TRUE(bare->allowsSelection());
    EXPECT_EQ(bare->alwaysBounceVertical(), code->alwaysBounceVertical());
    // Compares the colours by value, since the two tables need not share the same colour object.
    EXPECT_TRUE(bare->backgroundColor()->isEqual(code->backgroundColor().get()));
    EXPECT_TRUE(bare->separatorColor()->isEqual(code->separatorColor().get()));
}

}  // namespace table_view_tests
