// What a table keeps between calls, shared by the files of UITableView: the
// row model, the views in use, the reuse queues, the update block and the
// touch in progress.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "UIKit/UITableView.h"
#include "UITableViewRowData.h"
#include "UITableViewUpdate.h"

class UITableViewSwipeRecognizer;

struct UITableView::State {
    // Whether the data source has been read since it (or the heights) changed.
    bool loaded = false;
    // The counts and heights as last read, and the geometry made of them.
    std::vector<UITableViewRowData::Section> sections;
    UITableViewRowData geometry;
    // The index paths the heights are asked with, one per row as last
    // counted: index paths are values, so they are made once rather than at
    // each measuring.
    std::vector<std::vector<std::shared_ptr<NSIndexPath>>> measuringPaths;
    // Set by an update for the measuring it starts, by new section index: the
    // row heights of a section the update left alone, kept instead of asked
    // again. Empty: every row is asked.
    std::vector<const std::vector<CGFloat>*> keptRowHeights;

    // The cells in the table by row, and the header and footer views shown by section.
    std::map<UITableViewRowIndex, std::shared_ptr<UITableViewCell>> cells;
    std::map<std::size_t, std::shared_ptr<UIView>> headers;
    std::map<std::size_t, std::shared_ptr<UIView>> footers;
    // Header and footer views an update took from their sections (deleted,
    // or asked for again): they leave the table at the next tiling unless
    // they are given again.
    std::vector<std::shared_ptr<UIView>> retiredHeadersAndFooters;
    // Lines between rows, reused from layout to layout.
    std::vector<std::shared_ptr<UIView>> separators;

    // Reuse: waiting cells, and where new ones come from, by identifier.
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> queues;
    std::map<std::string, std::shared_ptr<UINib>> nibs;
    std::map<std::string, CellFactory> factories;
    // Cells a registration made without an identifier of their own, with the
    // identifier they were made for: they go back to that queue.
    std::vector<std::pair<std::weak_ptr<UITableViewCell>, std::string>> madeFor;
    // The most cells the table has shown at once: no queue keeps more than
    // that (a data source that makes every cell afresh does not fill it).
    std::size_t mostCellsShown = 0;

    // The update block: its depth and what it gathered; the update animations
    // running, and the cells they take out.
    int updateDepth = 0;
    UITableViewUpdate batch;
    int animatingUpdates = 0;
    std::vector<std::shared_ptr<UITableViewCell>> leaving;

    // The touch on a row: the row and whether its cell is highlighted; a touch
    // that only hid the Delete button selects nothing.
    std::optional<UITableViewRowIndex> touchedRow;
    bool touchHidDeleteButton = false;

    // Swipe to delete: the recognizer and the cell showing its Delete button.
    std::shared_ptr<UITableViewSwipeRecognizer> swipe;
    std::weak_ptr<UITableViewCell> confirming;
};

inline UITableViewRowIndex UITableViewRowIndexOf(const NSIndexPath& indexPath) {
    return {indexPath.section(), indexPath.row()};
}

inline std::shared_ptr<NSIndexPath> UITableViewIndexPathOf(UITableViewRowIndex index) {
    return NSIndexPath::indexPathForRow(index.row, index.section);
}
