// What the table tests share: a data source and delegate over lists of row
// names that logs the table's callbacks, and helpers to read what a table shows.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"

namespace table_tests {

inline std::string pathText(const std::shared_ptr<NSIndexPath>& path) {
    return path ? std::to_string(path->section()) + "." + std::to_string(path->row()) : "nil";
}

inline std::shared_ptr<NSIndexPath> path(std::size_t section, std::size_t row) {
    return NSIndexPath::indexPathForRow(row, section);
}

// Rows are named strings; a cell shows its row's name in its text label.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> headerTitles;
    std::vector<std::string> footerTitles;
    // Unset: the table's own heights.
    std::function<std::optional<CGFloat>(std::size_t section, std::size_t row)> rowHeight;
    std::function<std::optional<CGFloat>(std::size_t section)> headerHeight;
    std::function<std::optional<CGFloat>(std::size_t section)> footerHeight;
    // Unset: no header views from the delegate (the titles, if any, make the table's own).
    std::function<std::shared_ptr<UIView>(std::size_t section)> headerView;
    std::shared_ptr<NSString> identifier = NSString::stringWithText("row");
    // Off: every cell is made afresh (with the identifier all the same), as screens that load a cell per row do.
    bool reuse = true;
    // Every cell made, to see which are still alive.
    std::vector<std::weak_ptr<UITableViewCell>> made;
    // Swipe to delete: whether commit is implemented, and which rows may be edited.
    bool commits = false;
    std::function<std::optional<bool>(std::size_t section, std::size_t row)> canEdit;
    // Takes the row out of the list and the table when a delete is committed.
    bool deleteOnCommit = true;
    // Another row to select instead (nil: none) when set.
    std::optional<std::shared_ptr<NSIndexPath>> redirectSelection;

    std::vector<std::string> log;
    int cellsMade = 0;

    std::size_t numberOfSectionsInTableView(UITableView&) override { return sections.size(); }
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t section) override {
        return sections.at(section).size();
    }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(UITableView& table,
                                                                    const std::shared_ptr<NSIndexPath>& at) override {
        auto cell = reuse ? table.dequeueReusableCellWithIdentifier(identifier) : nullptr;
        if (!cell) {
            ++cellsMade;
            cell = UITableViewCell::make(UITableViewCellStyle::Default, identifier);
            made.push_back(cell);
        }
        cell->textLabel()->setText(sections.at(at->section()).at(at->row()));
        return cell;
    }
    std::shared_ptr<NSString> tableViewTitleForHeaderInSection(UITableView&, std::size_t section) override {
        return section < headerTitles.size() && !headerTitles[section].empty()
                   ? NSString::stringWithText(headerTitles[section])
                   : nullptr;
    }
    std::shared_ptr<NSString> tableViewTitleForFooterInSection(UITableView&, std::size_t section) override {
        return section < footerTitles.size() && !footerTitles[section].empty()
                   ? NSString::stringWithText(footerTitles[section])
                   : nullptr;
    }
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView&,
                                                            const std::shared_ptr<NSIndexPath>& at) override {
        return rowHeight ? rowHeight(at->section(), at->row()) : std::nullopt;
    }
    std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView&, std::size_t section) override {
        return headerHeight ? headerHeight(section) : std::nullopt;
    }
    std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView&, std::size_t section) override {
        return footerHeight ? footerHeight(section) : std::nullopt;
    }
    std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView&, std::size_t section) override {
        if (!headerView) return nullptr;
        log.push_back("viewForHeader " + std::to_string(section));
        return headerView(section);
    }

    void tableViewWillDisplayCell(UITableView& table, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& at) override {
        // The table knows the cell's row by now.
        EXPECT_EQ(pathText(table.indexPathForCell(cell.get())), pathText(at));
        log.push_back("willDisplay " + pathText(at));
    }
    std::optional<std::shared_ptr<NSIndexPath>> tableViewWillSelectRowAtIndexPath(
        UITableView&, const std::shared_ptr<NSIndexPath>& at) override {
        log.push_back("willSelect " + pathText(at));
        return redirectSelection;
    }
    void tableViewDidSelectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& at) override {
        log.push_back("didSelect " + pathText(at));
    }
    void tableViewDidDeselectRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& at) override {
        log.push_back("didDeselect " + pathText(at));
    }

    bool commitsEditing() const override { return commits; }
    std::optional<bool> tableViewCanEditRowAtIndexPath(UITableView&, const std::shared_ptr<NSIndexPath>& at) override {
        return canEdit ? canEdit(at->section(), at->row()) : std::nullopt;
    }
    void tableViewCommitEditingStyle(UITableView& table, UITableViewCellEditingStyle style,
                                     const std::shared_ptr<NSIndexPath>& at) override {
        log.push_back(std::string(style == UITableViewCellEditingStyleDelete ? "commitDelete " : "commit? ") +
                      pathText(at));
        if (!deleteOnCommit) return;
        auto& rows = sections.at(at->section());
        rows.erase(rows.begin() + static_cast<long>(at->row()));
        table.deleteRowsAtIndexPaths({at}, UITableViewRowAnimationFade);
    }

    // Log entries that start with prefix (the rest dropped).
    std::vector<std::string> entries(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const auto& entry : log) {
            if (entry.rfind(prefix, 0) == 0) found.push_back(entry);
        }
        return found;
    }
};

// rows of names "<prefix><n>" from 0.
inline std::vector<std::string> names(const std::string& prefix, std::size_t count) {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back(prefix + std::to_string(i));
    return list;
}

inline std::string textOf(const std::shared_ptr<UITableViewCell>& cell) {
    auto text = cell && cell->textLabel() ? cell->textLabel()->text() : nullptr;
    return text ? text->text() : "";
}

// The names of the visible rows' cells, top to bottom.
inline std::vector<std::string> shownNames(UITableView& table) {
    std::vector<std::string> shown;
    for (const auto& cell : table.visibleCells()) shown.push_back(textOf(cell));
    return shown;
}

inline void expectRect(CGRect actual, CGRect expected, const std::string& what) {
    EXPECT_TRUE(CGRectEqualToRect(actual, expected))
        << what << ": (" << actual.origin.x << " " << actual.origin.y << "; " << actual.size.width << " "
        << actual.size.height << "), expected (" << expected.origin.x << " " << expected.origin.y << "; "
        << expected.size.width << " " << expected.size.height << ")";
}

// A table of the frame with its rows as data source and delegate, laid out.
inline std::shared_ptr<UITableView> makeTable(const std::shared_ptr<Rows>& rows, CGRect frame,
                                              UITableViewStyle style = UITableViewStylePlain) {
    auto table = UIView::make<UITableView>(frame, style);
    table->setDataSource(rows);
    table->setDelegate(rows);
    table->layoutIfNeeded();
    return table;
}

}  // namespace table_tests
