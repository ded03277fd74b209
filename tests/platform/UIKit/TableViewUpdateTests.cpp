// Table updates on screen, on the manual clock: a batch of deletes, inserts,
// a move and a reload ends with the right cells in the right order (rows that
// stay keep their cells and slide there), each row animation brings a row in
// its own way, and a batch whose counts do not add up raises the platform's
// explanation and leaves the table as it was. Only the rows in view move:
// updates out of view make no cells and stop no slide in view, and a row
// moved again slides on from where it shows. Header views follow their
// sections: only those of the sections an update changes are asked for again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BasicViewPixels.h"
#include "ControllerLog.h"
#include "Foundation/NSException.h"
#include "Foundation/NSIndexSet.h"
#include "QuartzCore/CALayer.h"
#include "TableTestSupport.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace table_update_tests {

using controller_log::ControllerLogTest;
using table_tests::expectRect;
using table_tests::makeTable;
using table_tests::names;
using table_tests::path;
using table_tests::pathText;
using table_tests::Rows;
using table_tests::shownNames;
using table_tests::textOf;

class UITableViewUpdates : public ControllerLogTest {
protected:
    // A table filling the window, its rows as given.
    std::shared_ptr<UITableView> show(UITestApp& app, std::vector<std::vector<std::string>> sections) {
        rows = std::make_shared<Rows>();
        rows->sections = std::move(sections);
        auto table = makeTable(rows, CGRectMake(0, 0, 320, 568));
        app.window()->addSubview(table);
        app.advance(0.05);
        return table;
    }
    std::shared_ptr<Rows> rows;
};

using Sections = std::vector<std::vector<std::string>>;

// One update of a table of tests that run several in turn: the table's rows after it, and what it asks the
// delegate for, in order (the rows measured, or the sections whose header views are asked for).
struct UpdateStep {
    const char* name;
    Sections after;
    std::function<void(UITableView&)> update;
    std::vector<std::string> asked;
};

TEST_F(UITableViewUpdates, ABatchEndsWithTheRightCellsInTheRightOrder) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"a0", "a1", "a2", "a3", "a4"}, {"b0", "b1", "b2"}});
    auto a2 = table->cellForRowAtIndexPath(path(0, 2));
    auto a4 = table->cellForRowAtIndexPath(path(0, 4));
    auto b1 = table->cellForRowAtIndexPath(path(1, 1));
    auto b2 = table->cellForRowAtIndexPath(path(1, 2));
    auto a1 = table->cellForRowAtIndexPath(path(0, 1));
    table->selectRowAtIndexPath(path(0, 4), false, UITableViewScrollPositionNone);

    // Rows go, come, move and are reloaded; the data source changes first.
    rows->sections = {{"new", "a0", "a2", "a4"}, {"b2", "b0", "b1 again"}};
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({path(0, 1), path(0, 3)}, UITableViewRowAnimationFade);
    table->insertRowsAtIndexPaths({path(0, 0)}, UITableViewRowAnimationTop);
    table->moveRowAtIndexPath(path(1, 2), path(1, 0));
    table->reloadRowsAtIndexPaths({path(1, 1)}, UITableViewRowAnimationFade);
    table->endUpdates();

    // At once: the table answers with the new rows; cells that stay follow their rows.
    EXPECT_EQ(table->numberOfRowsInSection(0), 4u);
    EXPECT_EQ(table->cellForRowAtIndexPath(path(0, 2)), a2);
    EXPECT_EQ(table->cellForRowAtIndexPath(path(0, 3)), a4);
    EXPECT_EQ(table->cellForRowAtIndexPath(path(1, 0)), b2);
    EXPECT_EQ(table->indexPathForCell(a1.get()), nullptr);
    EXPECT_EQ(pathText(table->indexPathForSelectedRow()), "0.3") << "the selection follows its row";
    auto reloaded = table->cellForRowAtIndexPath(path(1, 2));
    EXPECT_NE(reloaded, b1) << "a reloaded row gets a new cell";
    EXPECT_EQ(textOf(reloaded), "b1 again");

    // Half-way, a2 slides from row 2 (y 88) to row 2 of the new list (y 88 + 0); a4 from 176 to 132.
    app.advance(0.15);
    const CGFloat a4Shown = a4->layer()->presentationLayer()->position().y;
    EXPECT_GT(a4Shown, 132 + 22);
    EXPECT_LT(a4Shown, 176 + 22);
    EXPECT_EQ(a1->superview(), table) << "the deleted row is still fading out";

    app.advance(0.3);
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"new", "a0", "a2", "a4", "b2", "b0", "b1 again"}));
    for (const auto& indexPath : table->indexPathsForVisibleRows()) {
        auto cell = table->cellForRowAtIndexPath(indexPath);
        expectRect(cell->frame(), table->rectForRowAtIndexPath(indexPath), "row " + pathText(indexPath));
        EXPECT_EQ(cell->alpha(), 1);
    }
    EXPECT_EQ(a1->superview(), nullptr) << "deleted rows leave the table";
    EXPECT_TRUE(table->cellForRowAtIndexPath(path(0, 3))->isSelected());
}

TEST_F(UITableViewUpdates, SectionsAreInsertedDeletedAndMovedWithTheirRows) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"a0", "a1"}, {"b0"}, {"c0", "c1"}});
    rows->sections = {{"c0", "c1"}, {"n0"}, {"a0", "a1"}};
    table->beginUpdates();
    table->deleteSections(NSIndexSet::indexSetWithIndex(1), UITableViewRowAnimationLeft);
    table->insertSections(NSIndexSet::indexSetWithIndex(1), UITableViewRowAnimationRight);
    table->moveSection(2, 0);
    table->moveSection(0, 2);
    table->endUpdates();
    app.advance(0.4);
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"c0", "c1", "n0", "a0", "a1"}));
    EXPECT_EQ(table->numberOfSections(), 3u);
}

TEST_F(UITableViewUpdates, EachAnimationBringsTheRowInItsOwnWay) {
    struct Case {
        UITableViewRowAnimation animation;
        const char* name;
        // Half-way: how the new row (its frame 320 x 44 at y 44) shows.
        bool fading;
        int dx;  // -1 left of its place, 0 at it, 1 right of it
        int dy;  // -1 above its place, 0 at it, 1 below it
        bool shorter;
    };
    const Case cases[] = {
        {UITableViewRowAnimationFade, "fade", true, 0, 0, false},
        {UITableViewRowAnimationAutomatic, "automatic", true, 0, 0, false},
        {UITableViewRowAnimationRight, "right", false, 1, 0, false},
        {UITableViewRowAnimationLeft, "left", false, -1, 0, false},
        {UITableViewRowAnimationTop, "top", true, 0, -1, false},
        {UITableViewRowAnimationBottom, "bottom", true, 0, 1, false},
        {UITableViewRowAnimationMiddle, "middle", true, 0, 0, true},
        {UITableViewRowAnimationNone, "none", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        UITestApp app("ScreenTestsApp");
        auto table = show(app, {{"r0", "r1", "r2"}});
        rows->sections = {{"r0", "new", "r1", "r2"}};
        table->insertRowsAtIndexPaths({path(0, 1)}, c.animation);
        auto cell = table->cellForRowAtIndexPath(path(0, 1));
        ASSERT_TRUE(cell) << c.name;
        app.advance(0.15);
        auto shown = cell->layer()->presentationLayer();
        const float opacity = shown->opacity();
        if (c.fading) {
            EXPECT_GT(opacity, 0.05f) << c.name;
            EXPECT_LT(opacity, 0.95f) << c.name;
        } else {
            EXPECT_EQ(opacity, 1.0f) << c.name;
        }
        const CGPoint at = shown->position();
        EXPECT_EQ(at.x < 159.5 ? -1 : at.x > 160.5 ? 1 : 0, c.dx) << c.name << ": x " << at.x;
        EXPECT_EQ(at.y < 65.5 ? -1 : at.y > 66.5 ? 1 : 0, c.dy) << c.name << ": y " << at.y;
        EXPECT_EQ(shown->bounds().size.height < 43.5, c.shorter) << c.name;

        app.advance(0.3);
        expectRect(cell->frame(), CGRectMake(0, 44, 320, 44), c.name);
        EXPECT_EQ(cell->alpha(), 1) << c.name;
        EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"r0", "new", "r1", "r2"})) << c.name;
    }
}

TEST_F(UITableViewUpdates, ADeletedRowLeavesByItsAnimation) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"r0", "r1", "r2"}});
    auto gone = table->cellForRowAtIndexPath(path(0, 1));
    rows->sections = {{"r0", "r2"}};
    table->deleteRowsAtIndexPaths({path(0, 1)}, UITableViewRowAnimationRight);
    app.advance(0.15);
    EXPECT_GT(gone->layer()->presentationLayer()->position().x, 160.5) << "slides out to the right";
    app.advance(0.3);
    EXPECT_EQ(gone->superview(), nullptr);
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"r0", "r2"}));

    // Without animation it is gone at once.
    auto r2 = table->cellForRowAtIndexPath(path(0, 1));
    rows->sections = {{"r0"}};
    table->deleteRowsAtIndexPaths({path(0, 1)}, UITableViewRowAnimationNone);
    EXPECT_EQ(r2->superview(), nullptr);
}

TEST_F(UITableViewUpdates, CountsThatDoNotAddUpRaiseThePlatformsExplanationAndChangeNothing) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"a", "b", "c"}});
    auto b = table->cellForRowAtIndexPath(path(0, 1));

    // The data source forgot to add the row it announces.
    try {
        table->insertRowsAtIndexPaths({path(0, 1)}, UITableViewRowAnimationFade);
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name(), "NSInternalInconsistencyException");
        EXPECT_EQ(error.reason().rfind("Invalid update: invalid number of rows in section 0. The number of rows "
                                       "contained in an existing section after the update (3) must be equal to "
                                       "the number of rows contained in that section before the update (3), plus "
                                       "or minus the number of rows inserted or deleted from that section (1 "
                                       "inserted, 0 deleted)",
                                       0),
                  0u)
            << error.reason();
    }
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(table->cellForRowAtIndexPath(path(0, 1)), b);

    // Inside a block the fault shows at endUpdates; the block is over afterwards.
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({path(0, 0)}, UITableViewRowAnimationFade);
    EXPECT_THROW(table->endUpdates(), NSExceptionError);
    EXPECT_THROW(table->endUpdates(), NSExceptionError) << "no block is open any more";

    // The table goes on working with a batch that does add up.
    rows->sections = {{"a", "b", "c", "d"}};
    table->insertRowsAtIndexPaths({path(0, 3)}, UITableViewRowAnimationFade);
    app.advance(0.4);
    EXPECT_EQ(shownNames(*table), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(UITableViewUpdates, AnEmptyBlockMeasuresAgainAndGrowingRowsPushTheOthersDown) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"r0", "r1", "r2", "r3"}});
    auto r1 = table->cellForRowAtIndexPath(path(0, 1));
    auto r2 = table->cellForRowAtIndexPath(path(0, 2));
    rows->rowHeight = [](std::size_t, std::size_t row) -> std::optional<CGFloat> {
        return row == 1 ? std::optional<CGFloat>(100) : std::nullopt;
    };
    table->beginUpdates();
    table->endUpdates();
    expectRect(table->rectForRowAtIndexPath(path(0, 2)), CGRectMake(0, 144, 320, 44), "row 2 at once");
    EXPECT_EQ(table->contentSize().height, 232);
    app.advance(0.15);
    const CGFloat shown = r2->layer()->presentationLayer()->position().y;
    EXPECT_GT(shown, 88 + 22);
    EXPECT_LT(shown, 144 + 22);
    app.advance(0.3);
    EXPECT_EQ(table->cellForRowAtIndexPath(path(0, 1)), r1) << "the same cells";
    expectRect(r1->frame(), CGRectMake(0, 44, 320, 100), "the grown row");
    expectRect(r2->frame(), CGRectMake(0, 144, 320, 44), "the row below");
}

TEST_F(UITableViewUpdates, NestedBlocksApplyOnceAtTheOutermostEnd) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"a", "b"}});
    rows->sections = {{"a", "b", "c", "d"}};
    table->beginUpdates();
    table->insertRowsAtIndexPaths({path(0, 2)}, UITableViewRowAnimationFade);
    table->beginUpdates();
    table->insertRowsAtIndexPaths({path(0, 3)}, UITableViewRowAnimationFade);
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2u) << "nothing yet";
    table->endUpdates();
    EXPECT_EQ(table->numberOfRowsInSection(0), 4u);
}

TEST_F(UITableViewUpdates, RowsInViewSlideOnThroughLaterUpdates) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("r", 40)});
    auto r5 = table->cellForRowAtIndexPath(path(0, 5));
    // r5's centre: 242 at row 5, 198 at row 4, 154 at row 3.
    const auto shownY = [&] { return r5->layer()->presentationLayer()->position().y; };
    auto& list = rows->sections[0];
    list.erase(list.begin());
    table->deleteRowsAtIndexPaths({path(0, 0)}, UITableViewRowAnimationFade);
    app.advance(0.1);

    // A row far below the view goes: nothing in view changes place, r5 slides on.
    list.pop_back();
    table->deleteRowsAtIndexPaths({path(0, list.size())}, UITableViewRowAnimationFade);
    app.advance(0.05);
    EXPECT_GT(shownY(), 198 + 1);
    EXPECT_LT(shownY(), 242 - 1);

    // Moved again half-way: it goes on from where it shows, not from row 4.
    const CGFloat before = shownY();
    list.erase(list.begin());
    table->deleteRowsAtIndexPaths({path(0, 0)}, UITableViewRowAnimationFade);
    app.advance(0.01);
    EXPECT_GT(shownY(), 198 + 1);
    EXPECT_LE(shownY(), before);
    app.advance(0.4);
    expectRect(r5->frame(), CGRectMake(0, 132, 320, 44), "r5 at row 3");
    EXPECT_EQ(shownY(), 154);
    EXPECT_EQ(shownNames(*table).front(), "r2");
}

TEST_F(UITableViewUpdates, UpdatesOutOfViewMakeNoCellsAndMoveNothingInView) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {names("r", 20)});
    // Every cell made afresh from here on, so each one asked for counts.
    rows->reuse = false;
    const int made = rows->cellsMade;
    const auto shown = shownNames(*table);
    auto r3 = table->cellForRowAtIndexPath(path(0, 3));
    auto& list = rows->sections[0];
    // One row at a time at the end, then away again, each its own update, as a live filter does.
    for (int i = 0; i < 300; ++i) {
        list.push_back("n" + std::to_string(i));
        table->insertRowsAtIndexPaths({path(0, list.size() - 1)}, UITableViewRowAnimationTop);
    }
    EXPECT_EQ(table->numberOfRowsInSection(0), 320u);
    while (list.size() > 15) {
        list.pop_back();
        table->deleteRowsAtIndexPaths({path(0, list.size())}, UITableViewRowAnimationBottom);
    }
    EXPECT_EQ(rows->cellsMade, made) << "no cell for a row out of view";
    EXPECT_TRUE(r3->layer()->animationKeys().empty()) << "the rows in view do not move";
    EXPECT_EQ(shownNames(*table), shown);
    app.advance(0.4);
    EXPECT_EQ(shownNames(*table), shown);
    expectRect(r3->frame(), CGRectMake(0, 132, 320, 44), "r3 in its place");
}

TEST_F(UITableViewUpdates, EveryRowHasItsHeightAtItsNewPlace) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"a0", "a1", "a2"}, {"b0", "b1"}});
    const std::map<std::string, CGFloat> heights = {{"a0", 20}, {"a1", 30}, {"a2", 40},
                                                    {"b0", 50}, {"b1", 60}, {"n", 70}};
    rows->rowHeight = [&](std::size_t section, std::size_t row) -> std::optional<CGFloat> {
        return heights.at(rows->sections.at(section).at(row));
    };
    const auto expectHeights = [&](const std::string& step) {
        for (std::size_t section = 0; section < rows->sections.size(); ++section) {
            for (std::size_t row = 0; row < rows->sections[section].size(); ++row) {
                EXPECT_EQ(table->rectForRowAtIndexPath(path(section, row)).size.height,
                          heights.at(rows->sections[section][row]))
                    << step << ": " << rows->sections[section][row];
            }
        }
    };
    table->beginUpdates();
    table->endUpdates();
    expectHeights("measured");

    rows->sections = {{"a0", "a2"}, {"n", "b0", "b1"}};
    table->beginUpdates();
    table->deleteRowsAtIndexPaths({path(0, 1)}, UITableViewRowAnimationFade);
    table->insertRowsAtIndexPaths({path(1, 0)}, UITableViewRowAnimationFade);
    table->endUpdates();
    expectHeights("a row out, a row in");

    rows->sections = {{"n", "b0", "b1"}};
    table->deleteSections(NSIndexSet::indexSetWithIndex(0), UITableViewRowAnimationFade);
    expectHeights("a section out");

    rows->sections = {{"a1"}, {"n", "b0", "b1"}};
    table->insertSections(NSIndexSet::indexSetWithIndex(0), UITableViewRowAnimationFade);
    expectHeights("a section in");
    app.advance(0.4);
}

// Heights that depend on a row's name and on its place (the last row of a
// section is taller, as the travel history draws it), a header only over a
// section with rows, a footer only under two or more. After each step of
// mixed updates the table's geometry equals a fresh reload's, while the
// rows of the sections a step leaves alone are not asked again.
TEST_F(UITableViewUpdates, MixedUpdatesGiveTheGeometryOfAFreshReloadAndAskOnlyTheRowsTheyTouch) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"a0", "a1", "a2"}, {"b0", "b1"}, {"c0"}, {}});
    std::vector<std::string> asked;
    rows->rowHeight = [&](std::size_t section, std::size_t row) -> std::optional<CGFloat> {
        const auto& list = rows->sections.at(section);
        asked.push_back(list.at(row));
        return 20.0 + 3.0 * static_cast<CGFloat>(list.at(row).back() - '0') + (row + 1 == list.size() ? 10.0 : 0.0);
    };
    rows->headerHeight = [&](std::size_t section) -> std::optional<CGFloat> {
        return rows->sections.at(section).empty() ? 0.0 : 15.0;
    };
    rows->footerHeight = [&](std::size_t section) -> std::optional<CGFloat> {
        return rows->sections.at(section).size() >= 2 ? 4.0 : 0.0;
    };
    table->beginUpdates();
    table->endUpdates();

    const auto fade = UITableViewRowAnimationFade;
    const std::vector<UpdateStep> steps = {
        {"a row after the last of a section",
         {{"a0", "a1", "a2", "a3"}, {"b0", "b1"}, {"c0"}, {}},
         [&](UITableView& t) { t.insertRowsAtIndexPaths({path(0, 3)}, fade); },
         {"a0", "a1", "a2", "a3"}},
        {"the first row of a section out",
         {{"a0", "a1", "a2", "a3"}, {"b1"}, {"c0"}, {}},
         [&](UITableView& t) { t.deleteRowsAtIndexPaths({path(1, 0)}, fade); },
         {"b1"}},
        {"a section in, the others shift",
         {{"a0", "a1", "a2", "a3"}, {"n0", "n1"}, {"b1"}, {"c0"}, {}},
         [&](UITableView& t) { t.insertSections(NSIndexSet::indexSetWithIndex(1), fade); },
         {"n0", "n1"}},
        {"the first section out",
         {{"n0", "n1"}, {"b1"}, {"c0"}, {}},
         [&](UITableView& t) { t.deleteSections(NSIndexSet::indexSetWithIndex(0), fade); },
         {}},
        {"rows into the empty section: its header and footer come",
         {{"n0", "n1"}, {"b1"}, {"c0"}, {"d0", "d1"}},
         [&](UITableView& t) {
             t.insertRowsAtIndexPaths({path(3, 0), path(3, 1)}, fade);
         },
         {"d0", "d1"}},
        {"a row moved between sections",
         {{"n0"}, {"b1", "n1"}, {"c0"}, {"d0", "d1"}},
         [&](UITableView& t) { t.moveRowAtIndexPath(path(0, 1), path(1, 1)); },
         {"n0", "b1", "n1"}},
        {"a row reloaded under a new name",
         {{"n0"}, {"b1", "n1"}, {"c4"}, {"d0", "d1"}},
         [&](UITableView& t) { t.reloadRowsAtIndexPaths({path(2, 0)}, fade); },
         {"c4"}},
        {"a batch: a row out, a row in elsewhere, a section moved",
         {{"b1", "n1", "e2"}, {"n0"}, {"d1"}, {"c4"}},
         [&](UITableView& t) {
             t.beginUpdates();
             t.deleteRowsAtIndexPaths({path(3, 0)}, fade);
             t.insertRowsAtIndexPaths({path(0, 2)}, fade);
             t.moveSection(1, 0);
             t.moveSection(0, 1);
             t.moveSection(2, 3);
             t.moveSection(3, 2);
             t.endUpdates();
         },
         {"b1", "n1", "e2", "d1"}},
        {"a section reloaded",
         {{"b1", "n1", "e2"}, {"n0"}, {"f0", "f1", "f2"}, {"c4"}},
         [&](UITableView& t) { t.reloadSections(NSIndexSet::indexSetWithIndex(2), fade); },
         {"f0", "f1", "f2"}},
    };
    for (const auto& step : steps) {
        rows->sections = step.after;
        asked.clear();
        step.update(*table);
        EXPECT_EQ(asked, step.asked) << step.name;

        const auto fresh = table_tests::makeTable(rows, table->frame());
        ASSERT_EQ(table->numberOfSections(), fresh->numberOfSections()) << step.name;
        for (std::size_t section = 0; section < fresh->numberOfSections(); ++section) {
            const std::string where = std::string(step.name) + ", section " + std::to_string(section);
            expectRect(table->rectForHeaderInSection(section), fresh->rectForHeaderInSection(section), where);
            expectRect(table->rectForFooterInSection(section), fresh->rectForFooterInSection(section), where);
            ASSERT_EQ(table->numberOfRowsInSection(section), fresh->numberOfRowsInSection(section)) << where;
            for (std::size_t row = 0; row < fresh->numberOfRowsInSection(section); ++row)
                expectRect(table->rectForRowAtIndexPath(path(section, row)),
                           fresh->rectForRowAtIndexPath(path(section, row)), where + ", row " + std::to_string(row));
        }
        EXPECT_EQ(table->contentSize().height, fresh->contentSize().height) << step.name;
        app.advance(0.4);
    }
}

// A header view titled by its section's first row, as screens that name a
// section after its rows make them; it counts the times it is put in a table.
class TitledHeader : public UIView {
public:
    std::string title;
    int timesAdded = 0;
    void didMoveToSuperview() override {
        UIView::didMoveToSuperview();
        if (superview()) ++timesAdded;
    }
};

// The titled headers in the table, top to bottom.
std::vector<std::shared_ptr<TitledHeader>> shownHeaders(UITableView& table) {
    std::vector<std::shared_ptr<TitledHeader>> shown;
    for (const auto& view : table.subviews())
        if (auto header = std::dynamic_pointer_cast<TitledHeader>(view)) shown.push_back(header);
    std::sort(shown.begin(), shown.end(),
              [](const auto& a, const auto& b) { return a->frame().origin.y < b->frame().origin.y; });
    return shown;
}

std::vector<std::string> titlesOf(const std::vector<std::shared_ptr<TitledHeader>>& headers) {
    std::vector<std::string> titles;
    for (const auto& header : headers) titles.push_back(header->title);
    return titles;
}

// Each step updates a table whose every section is in view. The sections it
// leaves alone (moved or not) keep their header views, which go to their new
// places; the others' are asked for again and the old ones leave the table;
// and once the rows have moved, the table shows what a fresh table of the same
// rows shows.
TEST_F(UITableViewUpdates, HeaderViewsOfSectionsAnUpdateLeavesAloneStayAndChangedOnesAreAskedAgain) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"a0", "a1"}, {"b0", "b1"}, {"c0"}});
    rows->headerHeight = [](std::size_t) -> std::optional<CGFloat> { return 24.0; };
    rows->headerView = [this](std::size_t section) -> std::shared_ptr<UIView> {
        auto header = UIView::make<TitledHeader>(CGRectMake(0, 0, 320, 24));
        header->title = rows->sections.at(section).at(0);
        header->setBackgroundColor(UIColor::darkGrayColor());
        auto label = UIView::make<UILabel>(CGRectMake(15, 0, 290, 24));
        label->setTextColor(UIColor::whiteColor());
        label->setText(NSString::stringWithText(header->title));
        header->addSubview(label);
        return header;
    };
    table->reloadData();
    app.advance(0.05);
    ASSERT_EQ(titlesOf(shownHeaders(*table)), (std::vector<std::string>{"a0", "b0", "c0"}));

    const auto fade = UITableViewRowAnimationFade;
    const std::vector<UpdateStep> steps = {
        {"a row into the second section",
         {{"a0", "a1"}, {"b0", "b1", "b2"}, {"c0"}},
         [&](UITableView& t) { t.insertRowsAtIndexPaths({path(1, 2)}, fade); },
         {"viewForHeader 1"}},
        {"a section in at the top, the others shift",
         {{"n0"}, {"a0", "a1"}, {"b0", "b1", "b2"}, {"c0"}},
         [&](UITableView& t) { t.insertSections(NSIndexSet::indexSetWithIndex(0), fade); },
         {"viewForHeader 0"}},
        {"the first row of a section out: its title follows",
         {{"n0"}, {"a1"}, {"b0", "b1", "b2"}, {"c0"}},
         [&](UITableView& t) { t.deleteRowsAtIndexPaths({path(1, 0)}, fade); },
         {"viewForHeader 1"}},
        {"a section moved to the top",
         {{"c0"}, {"n0"}, {"a1"}, {"b0", "b1", "b2"}},
         [&](UITableView& t) { t.moveSection(3, 0); },
         {}},
        {"a section reloaded under new rows",
         {{"c0"}, {"n0"}, {"r0", "r1"}, {"b0", "b1", "b2"}},
         [&](UITableView& t) { t.reloadSections(NSIndexSet::indexSetWithIndex(2), fade); },
         {"viewForHeader 2"}},
        {"a section out",
         {{"c0"}, {"r0", "r1"}, {"b0", "b1", "b2"}},
         [&](UITableView& t) { t.deleteSections(NSIndexSet::indexSetWithIndex(1), fade); },
         {}},
        {"an empty block: every row measured again",
         {{"c0"}, {"r0", "r1"}, {"b0", "b1", "b2"}},
         [&](UITableView& t) {
             t.beginUpdates();
             t.endUpdates();
         },
         {}},
    };
    for (const auto& step : steps) {
        std::map<std::string, std::shared_ptr<TitledHeader>> before;
        for (const auto& header : shownHeaders(*table)) before[header->title] = header;
        rows->sections = step.after;
        rows->log.clear();
        step.update(*table);
        EXPECT_EQ(rows->entries("viewForHeader"), step.asked) << step.name;

        // At once: one header per section, each at its section's place, titled by its first row.
        const auto shown = shownHeaders(*table);
        std::vector<std::string> titles;
        for (const auto& section : step.after) titles.push_back(section.front());
        EXPECT_EQ(titlesOf(shown), titles) << step.name;
        for (std::size_t section = 0; section < shown.size(); ++section) {
            const auto& header = shown[section];
            expectRect(header->frame(), table->rectForHeaderInSection(section),
                       std::string(step.name) + ", the header of " + header->title);
            const bool askedAgain = std::find(step.asked.begin(), step.asked.end(),
                                              "viewForHeader " + std::to_string(section)) != step.asked.end();
            auto old = before.find(header->title);
            if (askedAgain || old == before.end()) continue;
            EXPECT_EQ(header, old->second) << step.name << ": the header of " << header->title << " stays";
            EXPECT_EQ(header->timesAdded, 1) << step.name << ": " << header->title << " never left the table";
        }
        for (const auto& [title, header] : before) {
            const bool stays = std::find(shown.begin(), shown.end(), header) != shown.end();
            if (!stays) {
                EXPECT_EQ(header->superview(), nullptr) << step.name << ": the header of " << title;
            }
        }

        app.advance(0.4);
        const auto fresh = table_tests::makeTable(rows, table->frame());
        const auto difference = wayminder::testing::compareImages(*basic_view_pixels::renderView(table)->CGImage(),
                                                                  *basic_view_pixels::renderView(fresh)->CGImage());
        EXPECT_TRUE(difference.sameSize) << step.name;
        EXPECT_EQ(difference.differingPixels, 0u) << step.name << ": the picture of a fresh table";
    }
}

// A screen that gives the same header view for its one section at every
// update, as a live search over one list does: the view stays in the table
// through hundreds of updates of that section, never taken out and put back.
TEST_F(UITableViewUpdates, AHeaderViewGivenAgainForAChangedSectionStaysInTheTable) {
    UITestApp app("ScreenTestsApp");
    auto table = show(app, {{"r0"}});
    auto header = UIView::make<TitledHeader>(CGRectMake(0, 0, 320, 30));
    header->title = "search";
    rows->headerHeight = [](std::size_t) -> std::optional<CGFloat> { return 30.0; };
    rows->headerView = [header](std::size_t) -> std::shared_ptr<UIView> { return header; };
    table->reloadData();
    app.advance(0.05);
    ASSERT_EQ(header->superview(), table);
    auto& list = rows->sections[0];
    for (int i = 0; i < 300; ++i) {
        list.push_back("n" + std::to_string(i));
        table->insertRowsAtIndexPaths({path(0, list.size() - 1)}, UITableViewRowAnimationTop);
        ASSERT_EQ(header->superview(), table) << "update " << i;
    }
    EXPECT_EQ(rows->entries("viewForHeader").size(), 301u) << "asked again at each update of its section";
    EXPECT_EQ(header->timesAdded, 1);
    app.advance(0.4);
    EXPECT_EQ(header->superview(), table);
    expectRect(header->frame(), table->rectForHeaderInSection(0), "the header");
}

}  // namespace table_update_tests
