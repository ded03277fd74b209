// What a table asks the object that gives it its rows. Held weakly.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "UIKit/UITableViewStyle.h"

class NSIndexPath;
class NSString;
class UITableView;
class UITableViewCell;

// The rows. Every method but the row count and the cell has a default: the
// ones answering a value answer what the table does without the method (nil,
// nullopt), the void ones do nothing.
class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;

    // 1 by default.
    virtual std::size_t numberOfSectionsInTableView(UITableView& tableView);
    virtual std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) = 0;
    // The cell of a row; nil raises NSInternalInconsistencyException.
    virtual std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) = 0;
    // Standard header and footer titles, used when the delegate gives no view.
    virtual std::shared_ptr<NSString> tableViewTitleForHeaderInSection(UITableView& tableView, std::size_t section);
    virtual std::shared_ptr<NSString> tableViewTitleForFooterInSection(UITableView& tableView, std::size_t section);

    // Editing. Rows can be edited only when the data source commits edits
    // (commitsEditing answers true: an override of
    // tableViewCommitEditingStyle overrides it too) and, when it answers,
    // tableViewCanEditRowAtIndexPath says so.
    virtual std::optional<bool> tableViewCanEditRowAtIndexPath(UITableView& tableView,
                                                               const std::shared_ptr<NSIndexPath>& indexPath);
    virtual void tableViewCommitEditingStyle(UITableView& tableView, UITableViewCellEditingStyle style,
                                             const std::shared_ptr<NSIndexPath>& indexPath);
    // Whether tableViewCommitEditingStyle is implemented; false by default.
    virtual bool commitsEditing() const;
};
