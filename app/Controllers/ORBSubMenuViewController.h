// The side menu: the left panel of the side-menu container. Seven fixed
// entries (the traveller's name and points or a log-in entry, my
// reservations, add a reservation, check-in, flight status, contact,
// settings); choosing one makes its screen the container's root, or only
// closes the panel when that screen is already on top. The entries are built
// again each time the panel is about to show, so the log-in row and the
// check-in entry are current. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKit/UIViewController.h"

class NSString;
class ORBSubMenuDO;
class SMMenuController;

class ORBSubMenuViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Made with init: the interface file is named after the class.
    std::string className() const override { return "ORBSubMenuViewController"; }

    std::shared_ptr<UITableView> tableView() const { return tableView_; }
    const std::vector<std::shared_ptr<ORBSubMenuDO>>& controllers() const { return controllers_; }

    void viewDidLoad() override;
    // Builds the entries again, fills the log-in row and reloads the table.
    void viewWillAppear(bool animated) override;
    void viewDidUnload() override;
    void setupTableViewData();
    // Row 0: "<last name> <first name>" and the points of the logged-in
    // traveller, else the log-in entry.
    void setLoginInfo();
    // The container's check-in entry: the front page, scrolled to the booking
    // of the first segment open for check-in.
    void showCheckIn(const std::shared_ptr<SMMenuController>& container);
    // The configuration allows check-in and a stored segment is open for it.
    bool shouldCheckinBeEnabled() const;

    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::optional<CGFloat> tableViewHeightForRowAtIndexPath(UITableView& tableView,
                                                            const std::shared_ptr<NSIndexPath>& indexPath) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;
    void tableViewWillDisplayCell(UITableView& tableView, const std::shared_ptr<UITableViewCell>& cell,
                                  const std::shared_ptr<NSIndexPath>& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(UITableView& tableView,
                                          const std::shared_ptr<NSIndexPath>& indexPath) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UITableView> tableView_;
    std::vector<std::shared_ptr<ORBSubMenuDO>> controllers_;
};
