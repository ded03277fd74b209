// What a table tells and asks the object that follows it. Held weakly.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKit/UITableViewStyle.h"

class NSIndexPath;
class UITableView;
class UITableViewCell;
class UIView;

// Heights, header and footer views, display and selection. Every method has a
// default: the ones answering a value answer nullopt or nil ("not
// implemented": the table uses its own default), the void ones do nothing.
class UITableViewDelegate : public UIScrollViewDelegate {
public:
    virtual std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                                    const std::shared_ptr<NSIndexPath>& indexPath);
    virtual std::optional<CGFloat> tableViewHeightForHeaderInSection(UITableView& tableView, std::size_t section);
    virtual std::optional<CGFloat> tableViewHeightForFooterInSection(UITableView& tableView, std::size_t section);
    virtual std::shared_ptr<UIView> tableViewViewForHeaderInSection(UITableView& tableView, std::size_t section);
    virtual std::shared_ptr<UIView> tableViewViewForFooterInSection(UITableView& tableView, std::size_t section);

    // Just before a cell is shown for a row (added or brought back into view).
    virtual void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                          const std::shared_ptr<NSIndexPath>& indexPath);

    // Before the user's selection: the row to select instead, nil for none.
    virtual std::optional<std::shared_ptr<NSIndexPath>> tableViewWillSelectRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath);
    // After the user selected a row.
    virtual void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                                  const std::shared_ptr<NSIndexPath>& indexPath);
    // After the user's selection of another row took the selection away from this one.
    virtual void tableViewDidDeselectRowAtIndexPath(UITableView& tableView,
                                                    const std::shared_ptr<NSIndexPath>& indexPath);

    // Delete unless answered.
    virtual std::optional<UITableViewCellEditingStyle> tableViewEditingStyleForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath);
};
