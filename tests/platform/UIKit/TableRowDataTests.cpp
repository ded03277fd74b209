// The table's row model: rectangles of rows, headers, footers and sections
// for mixed heights, the rows at a point and in a span, plain headers that
// float and get pushed up, a row that grows, and heights that make no sense.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "UITableViewRowData.h"

namespace TableRowDataTests {

using Index = UITableViewRowIndex;

// A table header of 30; section 0: header 20, rows 44, 60, 0 and 10, footer 8;
// section 1 empty with no header or footer; section 2: header 25, one row of
// 50; a table footer of 12. 320 wide. From the top:
//   table header 0..30, header 0 30..50, rows 50..94, 94..154, 154..154,
//   154..164, footer 0 164..172, section 1 at 172 (empty), header 2
//   172..197, row 197..247, table footer 247..259.
UITableViewRowData fixture(bool floatingHeaders = true) {
    return UITableViewRowData({{20, {44, 60, 0, 10}, 8}, {0, {}, 0}, {25, {50}, 0}}, 30, 12, 320, floatingHeaders);
}

std::string text(CGRect rect) {
    return std::to_string(static_cast<int>(rect.origin.y)) + "+" + std::to_string(static_cast<int>(rect.size.height)) +
           (rect.origin.x == 0 && rect.size.width == 320 ? "" : " (x or width off)");
}

std::string text(const std::vector<Index>& rows) {
    std::string out;
    for (auto index : rows)
        out += (out.empty() ? "" : " ") + std::to_string(index.section) + "." + std::to_string(index.row);
    return out;
}

TEST(UITableViewRowData, RectanglesStackHeadersRowsAndFooters) {
    const auto data = fixture();
    struct Case {
        const char* what;
        CGRect rect;
        const char* expected;
    };
    const Case cases[] = {
        {"table header", data.tableHeaderRect(), "0+30"},
        {"header 0", data.rectForHeaderInSection(0), "30+20"},
        {"row 0.0", data.rectForRow({0, 0}), "50+44"},
        {"row 0.1", data.rectForRow({0, 1}), "94+60"},
        {"row 0.2 (no height)", data.rectForRow({0, 2}), "154+0"},
        {"row 0.3", data.rectForRow({0, 3}), "154+10"},
        {"footer 0", data.rectForFooterInSection(0), "164+8"},
        {"section 0", data.rectForSection(0), "30+142"},
        {"section 1 (empty)", data.rectForSection(1), "172+0"},
        {"header 2", data.rectForHeaderInSection(2), "172+25"},
        {"row 2.0", data.rectForRow({2, 0}), "197+50"},
        {"footer 2 (none)", data.rectForFooterInSection(2), "247+0"},
        {"section 2", data.rectForSection(2), "172+75"},
        {"table footer", data.tableFooterRect(), "247+12"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.rect), c.expected) << c.what;
    EXPECT_EQ(data.contentHeight(), 259);
    EXPECT_EQ(data.numberOfSections(), 3u);
    EXPECT_EQ(data.numberOfRowsInSection(0), 4u);
    EXPECT_EQ(data.numberOfRowsInSection(1), 0u);
}

TEST(UITableViewRowData, OutOfRangeGivesNothing) {
    const auto data = fixture();
    EXPECT_TRUE(CGRectEqualToRect(data.rectForRow({0, 4}), CGRectZero));
    EXPECT_TRUE(CGRectEqualToRect(data.rectForRow({1, 0}), CGRectZero));
    EXPECT_TRUE(CGRectEqualToRect(data.rectForSection(3), CGRectZero));
    EXPECT_TRUE(CGRectEqualToRect(data.rectForHeaderInSection(3), CGRectZero));
    EXPECT_EQ(data.numberOfRowsInSection(3), 0u);
    EXPECT_EQ(data.heightForRow({5, 5}), 0);

    const UITableViewRowData empty;
    EXPECT_EQ(empty.contentHeight(), 0);
    EXPECT_FALSE(empty.indexForRowAtPoint({10, 0}));
    EXPECT_TRUE(empty.rowsInRange(-100, 100).empty());

    // Only the table's header and footer views.
    const UITableViewRowData views({}, 40, 10, 320, true);
    EXPECT_EQ(views.contentHeight(), 50);
    EXPECT_EQ(text(views.tableFooterRect()), "40+10");
}

TEST(UITableViewRowData, RowAtPointTakesTheTopEdgeAndNotTheBottom) {
    const auto data = fixture();
    struct Case {
        CGPoint point;
        std::optional<Index> expected;
    };
    const Case cases[] = {
        {{160, 10}, std::nullopt},                                // table header
        {{160, 40}, std::nullopt},                                // section header
        {{160, 50}, Index{0, 0}},                                 // top edge of the first row
        {{160, 93.9}, Index{0, 0}},                               // just above the next row
        {{160, 94}, Index{0, 1}},                                 // the next row's top edge
        {{0, 154}, Index{0, 3}},                                  // the row of no height is never hit
        {{319.5, 163}, Index{0, 3}}, {{160, 168}, std::nullopt},  // footer
        {{160, 180}, std::nullopt},                               // header of section 2, past the empty section
        {{160, 197}, Index{2, 0}},   {{160, 250}, std::nullopt},  // table footer
        {{160, 5000}, std::nullopt}, {{160, -1}, std::nullopt},  {{-1, 60}, std::nullopt},  // outside the width
        {{320, 60}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto found = data.indexForRowAtPoint(c.point);
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.point.x << ", " << c.point.y;
        if (found) {
            EXPECT_EQ(*found, *c.expected) << c.point.x << ", " << c.point.y;
        }
    }
}

TEST(UITableViewRowData, RowsInASpanAreTheOnesItMeets) {
    const auto data = fixture();
    struct Case {
        CGFloat minY, maxY;
        const char* expected;
    };
    const Case cases[] = {
        {0, 50, ""},  // a span that ends where the first row starts
        {0, 51, "0.0"},
        {60, 100, "0.0 0.1"},
        {94, 95, "0.1"},                // a row that ends where the span starts is out
        {150, 200, "0.1 0.2 0.3 2.0"},  // the row of no height inside the span counts
        {165, 196, ""},                 // footer, empty section, header
        {0, 259, "0.0 0.1 0.2 0.3 2.0"},
        {-500, 5000, "0.0 0.1 0.2 0.3 2.0"},
        {247, 300, ""},
        {100, 100, ""},
        {120, 110, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text(data.rowsInRange(c.minY, c.maxY)), c.expected) << c.minY << " to " << c.maxY;
    EXPECT_EQ(text(data.rowsInRect(CGRectMake(0, 100, 320, -10))), "0.0 0.1");  // 90 to 100
    EXPECT_EQ(text(data.rowsInRect(CGRectMake(320, 0, 100, 300))), "");         // beside the table

    EXPECT_EQ(data.sectionsInRange(0, 20), std::make_pair(std::size_t{0}, std::size_t{0}));
    EXPECT_EQ(data.sectionsInRange(100, 200), std::make_pair(std::size_t{0}, std::size_t{3}));
    EXPECT_EQ(data.sectionsInRange(200, 300), std::make_pair(std::size_t{2}, std::size_t{3}));
}

TEST(UITableViewRowData, PlainHeadersFloatUntilTheirSectionPushesThemUp) {
    const auto plain = fixture(true);
    const auto grouped = fixture(false);
    struct Case {
        std::size_t section;
        CGFloat visibleTop;
        CGFloat plainY;
    };
    const Case cases[] = {
        {0, 0, 30},     // below the top: at its place
        {0, 100, 100},  // scrolled under: at the top
        {0, 150, 144},  // the section's end (less its footer) pushes it up
        {0, 400, 144}, {2, 100, 172}, {2, 200, 200}, {2, 240, 222},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain.floatingRectForHeaderInSection(c.section, c.visibleTop).origin.y, c.plainY)
            << c.section << " at " << c.visibleTop;
        EXPECT_EQ(grouped.floatingRectForHeaderInSection(c.section, c.visibleTop).origin.y,
                  grouped.rectForHeaderInSection(c.section).origin.y)
            << c.section << " at " << c.visibleTop;
    }
}

TEST(UITableViewRowData, ARowThatGrowsMovesEverythingBelowIt) {
    auto data = fixture();
    data.setHeightForRow({0, 1}, 100);
    EXPECT_EQ(text(data.rectForRow({0, 1})), "94+100");
    EXPECT_EQ(text(data.rectForRow({0, 3})), "194+10");
    EXPECT_EQ(text(data.rectForHeaderInSection(2)), "212+25");
    EXPECT_EQ(text(data.rectForRow({2, 0})), "237+50");
    EXPECT_EQ(data.contentHeight(), 299);
    EXPECT_EQ(data.indexForRowAtPoint({10, 190}), (Index{0, 1}));
    EXPECT_EQ(data.indexForRowAtPoint({10, 240}), (Index{2, 0}));
    EXPECT_EQ(text(data.rowsInRange(200, 240)), "0.3 2.0");

    data.setHeightForRow({2, 0}, -5);  // shrinks to nothing, not below
    EXPECT_EQ(data.contentHeight(), 249);
    data.setHeightForRow({7, 0}, 50);  // no such row: nothing moves
    EXPECT_EQ(data.contentHeight(), 249);
}

TEST(UITableViewRowData, HeightsBelowZeroOrNotANumberCountAsZero) {
    const UITableViewRowData data({{-10, {20, NAN, -3, 20}, NAN}}, -1, NAN, 100, true);
    EXPECT_EQ(data.contentHeight(), 40);
    EXPECT_EQ(data.rectForRow({0, 3}).origin.y, 20);
    EXPECT_EQ(data.rectForRow({0, 1}).size.height, 0);
    EXPECT_EQ(data.indexForRowAtPoint({10, 20}), (Index{0, 3}));
}

// Every row of a long table of mixed heights is found at its own middle and
// edges, and a window sliding down the table sees consecutive rows.
TEST(UITableViewRowData, LongTablesFindEveryRow) {
    std::vector<UITableViewRowData::Section> sections;
    for (std::size_t s = 0; s < 20; ++s) {
        UITableViewRowData::Section section{25, {}, s % 2 ? 10.0 : 0.0};
        for (std::size_t r = 0; r < 500; ++r) section.rowHeights.push_back(r + 1 == 500 ? 76 : 66);
        sections.push_back(section);
    }
    const UITableViewRowData data(std::move(sections), 0, 0, 320, true);
    CGFloat expectedTop = 0;
    for (std::size_t s = 0; s < 20; ++s) {
        expectedTop += 25;
        for (std::size_t r = 0; r < 500; ++r) {
            const CGRect rect = data.rectForRow({s, r});
            ASSERT_EQ(rect.origin.y, expectedTop) << s << "." << r;
            ASSERT_EQ(data.indexForRowAtPoint({1, rect.origin.y}), (Index{s, r}));
            ASSERT_EQ(data.indexForRowAtPoint({1, rect.origin.y + rect.size.height / 2}), (Index{s, r}));
            expectedTop += rect.size.height;
        }
        expectedTop += s % 2 ? 10 : 0;
    }
    EXPECT_EQ(data.contentHeight(), expectedTop);

    Index previousFirst{0, 0};
    for (CGFloat top = 0; top < data.contentHeight(); top += 37) {
        auto rows = data.rowsInRange(top, top + 480);
        ASSERT_FALSE(rows.empty()) << top;
        EXPECT_LE(rows.size(), 9u) << top;
        EXPECT_GE(rows.front(), previousFirst);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const bool next = rows[i].section == rows[i - 1].section
                                  ? rows[i].row == rows[i - 1].row + 1
                                  : rows[i].section == rows[i - 1].section + 1 && rows[i].row == 0;
            ASSERT_TRUE(next) << top;
        }
        previousFirst = rows.front();
    }
}

}  // namespace TableRowDataTests
