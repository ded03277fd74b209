// The geometry of a table view, from numbers alone: the table header view, then
// per section its header, its rows and its footer, then the table footer view,
// stacked from y = 0 at the table's width. The table asks its data source and
// delegate for the counts and heights and hands them in; this model keeps
// prefix sums, so every rectangle is found in constant time and the rows at a
// point or in a rectangle by binary search. Heights below zero (or NaN) count
// as zero. No views, no main-thread state.
#pragma once

#include <compare>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "CoreGraphics/CGGeometry.h"

// A row's place as a value: section, then row. Orders like NSIndexPath.
struct UITableViewRowIndex {
    std::size_t section = 0;
    std::size_t row = 0;
    friend auto operator<=>(const UITableViewRowIndex&, const UITableViewRowIndex&) = default;
};

class UITableViewRowData {
public:
    struct Section {
        CGFloat headerHeight = 0;
        std::vector<CGFloat> rowHeights;
        CGFloat footerHeight = 0;
    };

    UITableViewRowData() = default;
    // floatingHeaders: plain tables keep a section's header at the top of the
    // visible rectangle while the section is under it; grouped ones do not.
    UITableViewRowData(std::vector<Section> sections, CGFloat tableHeaderHeight, CGFloat tableFooterHeight,
                       CGFloat width, bool floatingHeaders);

    std::size_t numberOfSections() const { return sections_.size(); }
    // Zero for a section out of range.
    std::size_t numberOfRowsInSection(std::size_t section) const;
    bool contains(UITableViewRowIndex index) const;

    CGFloat width() const { return width_; }
    void setWidth(CGFloat width) { width_ = width; }
    bool floatingHeaders() const { return floatingHeaders_; }
    // The height of everything: the content size's height.
    CGFloat contentHeight() const;

    CGRect tableHeaderRect() const;
    CGRect tableFooterRect() const;
    // Header, rows and footer of a section; CGRectZero for a section out of range.
    CGRect rectForSection(std::size_t section) const;
    CGRect rectForHeaderInSection(std::size_t section) const;
    CGRect rectForFooterInSection(std::size_t section) const;
    // CGRectZero for a row out of range.
    CGRect rectForRow(UITableViewRowIndex index) const;
    CGFloat heightForRow(UITableViewRowIndex index) const;
    // Where a section's header shows when the visible rectangle starts at
    // visibleTop: in a plain table it sticks to visibleTop while its section is
    // scrolled under it, pushed up by the section's end; otherwise (and for a
    // grouped table always) at its own place.
    CGRect floatingRectForHeaderInSection(std::size_t section, CGFloat visibleTop) const;

    // The row whose rectangle holds the point (its top edge in, its bottom edge
    // out); nothing on headers, footers, the table header and footer views, or
    // outside the table's width.
    std::optional<UITableViewRowIndex> indexForRowAtPoint(CGPoint point) const;
    // The rows whose rectangles meet the vertical span [minY, maxY), in order.
    std::vector<UITableViewRowIndex> rowsInRange(CGFloat minY, CGFloat maxY) const;
    std::vector<UITableViewRowIndex> rowsInRect(CGRect rect) const;
    // The sections whose rectangles meet the span, as [first, last) indexes.
    std::pair<std::size_t, std::size_t> sectionsInRange(CGFloat minY, CGFloat maxY) const;

    // A new height for one row (a cell that grew): the rows and sections below move.
    void setHeightForRow(UITableViewRowIndex index, CGFloat height);

private:
    void recompute(std::size_t fromSection);
    // The section holding y in its rectangle (header to footer), or the count when below.
    std::size_t sectionAt(CGFloat y) const;

    std::vector<Section> sections_;
    // sectionTops_[s]: y of section s's header; one extra entry: the end of the last section.
    std::vector<CGFloat> sectionTops_;
    // rowTops_[s][r]: y of row r relative to the top of section s's first row; one extra
    // entry per section: the total of its rows.
    std::vector<std::vector<CGFloat>> rowTops_;
    CGFloat tableHeaderHeight_ = 0;
    CGFloat tableFooterHeight_ = 0;
    CGFloat width_ = 0;
    bool floatingHeaders_ = false;
};
