/*
 * Turns section and row heights into positions and answers where things lie and what lies at a
 * point or in a span. The constructor cleans the heights, builds the row offsets of each section
 * and then lets recompute stack the sections below the table header. The rectangle methods read
 * those sums directly, while the point and range methods search them. The searches need sums that
 * never decrease, which is why heights pass through nonNegative on the way in, both at
 * construction and in setHeightForRow.
 */
#include "UITableViewRowData.h"

#include <algorithm>
#include <cmath>

namespace {

// NaN needs its own test because it compares false with everything, so height < 0 would let it
// through and spoil the sums after it.
CGFloat nonNegative(CGFloat height) { return std::isnan(height) || height < 0 ? 0 : height; }

}  // namespace

UITableViewRowData::UITableViewRowData(std::vector<Section> sections, CGFloat tableHeaderHeight,
                                       CGFloat tableFooterHeight, CGFloat width, bool floatingHeaders)
    : sections_(std::move(sections)),
      tableHeaderHeight_(nonNegative(tableHeaderHeight)),
      tableFooterHeight_(nonNegative(tableFooterHeight)),
      width_(width),
      floatingHeaders_(floatingHeaders) {
    for (auto& section : sections_) {
        section.headerHeight = nonNegative(section.headerHeight);
        section.footerHeight = nonNegative(section.footerHeight);
        for (auto& height : section.rowHeights) height = nonNegative(height);
    }
    // The extra entry lets sectionTops_[s + 1] serve as the end of section s, the last one
    // included. With no sections the single entry ends up holding the table header's height.
    sectionTops_.assign(sections_.size() + 1, 0);
    rowTops_.resize(sections_.size());
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& heights = sections_[s].rowHeights;
        auto& tops = rowTops_[s];
        // Heights 44, 60 and 44 give tops 0, 44, 104 and 148; the last is the total, and an empty
        // section has just the 0.
        tops.resize(heights.size() + 1);
        tops[0] = 0;
        for (std::size_t r = 0; r < heights.size(); ++r) tops[r + 1] = tops[r] + heights[r];
    }
    recompute(0);
}

// Stacks the sections again from fromSection down, taking that section's own top as already right.
// With a table header of 50 and a first section of header 20, rows 148 and footer 10, the tops are
// 50 and 228. The row offsets must be up to date first, since rowTops_[s].back() supplies the
// height of the rows.
void UITableViewRowData::recompute(std::size_t fromSection) {
    CGFloat y = fromSection == 0 ? tableHeaderHeight_ : sectionTops_[fromSection];
    for (std::size_t s = fromSection; s < sections_.size(); ++s) {
        sectionTops_[s] = y;
        y += sections_[s].headerHeight + rowTops_[s].back() + sections_[s].footerHeight;
    }
    sectionTops_[sections_.size()] = y;
}

std::size_t UITableViewRowData::numberOfRowsInSection(std::size_t section) const {
    return section < sections_.size() ? sections_[section].rowHeights.size() : 0;
}

bool UITableViewRowData::contains(UITableViewRowIndex index) const {
    // A section out of range counts zero rows, so this one comparison rejects a bad section as
    // well as a bad row.
    return index.row < numberOfRowsInSection(index.section);
}

CGFloat UITableViewRowData::contentHeight() const {
    // Only a default-constructed model has no tops at all; one built with zero sections still has
    // its end entry.
    return (sectionTops_.empty() ? tableHeaderHeight_ : sectionTops_.back()) + tableFooterHeight_;
}

CGRect UITableViewRowData::tableHeaderRect() const { return CGRectMake(0, 0, width_, tableHeaderHeight_); }

CGRect UITableViewRowData::tableFooterRect() const {
    return CGRectMake(0, contentHeight() - tableFooterHeight_, width_, tableFooterHeight_);
}

CGRect UITableViewRowData::rectForSection(std::size_t section) const {
    if (section >= sections_.size()) return CGRectZero;
    return CGRectMake(0, sectionTops_[section], width_, sectionTops_[section + 1] - sectionTops_[section]);
}

CGRect UITableViewRowData::rectForHeaderInSection(std::size_t section) const {
    if (section >= sections_.size()) return CGRectZero;
    return CGRectMake(0, sectionTops_[section], width_, sections_[section].headerHeight);
}

CGRect UITableViewRowData::rectForFooterInSection(std::size_t section) const {
    if (section >= sections_.size()) return CGRectZero;
    CGFloat height = sections_[section].footerHeight;
    // Measured back from the section's end, so the row heights need not be added up.
    return CGRectMake(0, sectionTops_[section + 1] - height, width_, height);
}

CGRect UITableViewRowData::rectForRow(UITableViewRowIndex index) const {
    if (!contains(index)) return CGRectZero;
    const auto& tops = rowTops_[index.section];
    CGFloat y = sectionTops_[index.section] + sections_[index.section].headerHeight + tops[index.row];
    return CGRectMake(0, y, width_, tops[index.row + 1] - tops[index.row]);
}

CGFloat UITableViewRowData::heightForRow(UITableViewRowIndex index) const {
    return contains(index) ? sections_[index.section].rowHeights[index.row] : 0;
}

CGRect UITableViewRowData::floatingRectForHeaderInSection(std::size_t section, CGFloat visibleTop) const {
    CGRect rect = rectForHeaderInSection(section);
    if (!floatingHeaders_ || section >= sections_.size()) return rect;
    // Pinned to the top of the visible rectangle, but never above its own
    // place nor below the end of its section (less the footer, which the
    // next section's header pushes against).
    CGFloat lowest = sectionTops_[section + 1] - sections_[section].footerHeight - rect.size.height;
    // For a section from 50 to 228 with header 20 and footer 10, lowest is 198: a visibleTop of 0
    // gives 50, 100 gives 100, and 210 gives 198, where the header starts to scroll away.
    rect.origin.y = std::max(rect.origin.y, std::min(visibleTop, lowest));
    return rect;
}

std::size_t UITableViewRowData::sectionAt(CGFloat y) const {
    // The first section whose end is below y.
    auto end = std::upper_bound(sectionTops_.begin() + 1, sectionTops_.end(), y);
    return static_cast<std::size_t>(end - (sectionTops_.begin() + 1));
}

std::optional<UITableViewRowIndex> UITableViewRowData::indexForRowAtPoint(CGPoint point) const {
    if (point.x < 0 || point.x >= width_ || sections_.empty() || point.y < sectionTops_[0]) return std::nullopt;
    std::size_t section = sectionAt(point.y);
    if (section >= sections_.size()) return std::nullopt;
    CGFloat y = point.y - sectionTops_[section] - sections_[section].headerHeight;
    const auto& tops = rowTops_[section];
    // A negative y lies on the section's header, and one at or past the total of the rows lies on
    // its footer.
    if (y < 0 || y >= tops.back()) return std::nullopt;
    // With section top 50, header 20 and rows 44, 60 and 44, a point at 120 is 50 into the rows;
    // the first end above 50 is 104, so it is row 1. A row of no height is never found.
    auto next = std::upper_bound(tops.begin() + 1, tops.end(), y);
    return UITableViewRowIndex{section, static_cast<std::size_t>(next - (tops.begin() + 1))};
}

std::pair<std::size_t, std::size_t> UITableViewRowData::sectionsInRange(CGFloat minY, CGFloat maxY) const {
    // Written as a negation so that a NaN bound also gives the empty range.
    if (sections_.empty() || !(maxY > minY)) return {0, 0};
    std::size_t first = sectionAt(minY);
    // The sections that start above maxY.
    auto last = std::lower_bound(sectionTops_.begin(), sectionTops_.end() - 1, maxY);
    std::size_t end = static_cast<std::size_t>(last - sectionTops_.begin());
    // True for a span that lies wholly in the table header or below the last section.
    if (first >= end) return {0, 0};
    return {first, end};
}

std::vector<UITableViewRowIndex> UITableViewRowData::rowsInRange(CGFloat minY, CGFloat maxY) const {
    std::vector<UITableViewRowIndex> rows;
    auto [first, end] = sectionsInRange(minY, maxY);
    for (std::size_t s = first; s < end; ++s) {
        const auto& tops = rowTops_[s];
        CGFloat base = sectionTops_[s] + sections_[s].headerHeight;
        // Rows that end below minY and start above maxY.
        auto from = std::upper_bound(tops.begin() + 1, tops.end(), minY - base);
        std::size_t r = static_cast<std::size_t>(from - (tops.begin() + 1));
        for (; r + 1 < tops.size() && base + tops[r] < maxY; ++r) rows.push_back({s, r});
    }
    return rows;
}

std::vector<UITableViewRowIndex> UITableViewRowData::rowsInRect(CGRect rect) const {
    // A rectangle with negative width or height is turned to positive sizes first, or its span
    // would run backwards and find nothing.
    CGRect standard = CGRectStandardize(rect);
    if (standard.origin.x >= width_ || standard.origin.x + standard.size.width <= 0) return {};
    return rowsInRange(standard.origin.y, standard.origin.y + standard.size.height);
}

void UITableViewRowData::setHeightForRow(UITableViewRowIndex index, CGFloat height) {
    if (!contains(index)) return;
    height = nonNegative(height);
    auto& heights = sections_[index.section].rowHeights;
    CGFloat delta = height - heights[index.row];
    if (delta == 0) return;
    heights[index.row] = height;
    auto& tops = rowTops_[index.section];
    // The row's own top stays and those after it shift, the total included. Growing row 0 from 44
    // to 60 turns 0, 44, 104, 148 into 0, 60, 120, 164, and recompute then moves the next section
    // down by the same 16.
    for (std::size_t r = index.row + 1; r < tops.size(); ++r) tops[r] += delta;
    recompute(index.section);
}
