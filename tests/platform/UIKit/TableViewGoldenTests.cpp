// Two pictures of tables: a grouped table with titled sections and a footer
// (the grey background, white rows, section lines and small capitals), and a
// plain table scrolled into its first section, whose header floats over the
// rows passing under it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BasicViewPixels.h"
#include "TableTestSupport.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITableView.h"

namespace table_golden_tests {

using basic_view_pixels::renderView;
using table_tests::makeTable;
using table_tests::names;
using table_tests::Rows;
using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

TEST(UITableViewGolden, GroupedTableWithTitledSections) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {{"Name", "Loyalty number"}, {"Flight", "Seat", "Gate"}};
    rows->headerTitles = {"Passenger", "Trip"};
    rows->footerTitles = {"", "Boarding closes 20 minutes before departure."};
    auto table = makeTable(rows, CGRectMake(0, 0, 320, 340), UITableViewStyleGrouped);
    EXPECT_TRUE(matchesGolden(renderView(table)->CGImage(), goldenPath("table-grouped")));
}

TEST(UITableViewGolden, PlainTableWithItsHeaderFloatingMidScroll) {
    auto rows = std::make_shared<Rows>();
    rows->sections = {names("Monday flight ", 8), names("Tuesday flight ", 8)};
    rows->headerTitles = {"Monday", "Tuesday"};
    auto table = makeTable(rows, CGRectMake(0, 0, 320, 240));
    // Half a row into Monday: its header covers the top of the third row.
    table->setContentOffset(CGPointMake(0, 100));
    EXPECT_TRUE(matchesGolden(renderView(table)->CGImage(), goldenPath("table-plain-floating-header")));
}

}  // namespace table_golden_tests
