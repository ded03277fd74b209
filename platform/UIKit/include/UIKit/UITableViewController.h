// Table view controllers: a view controller whose view is a table, with the
// controller as the table's data source and delegate.
//
// Making one: UITableViewController::makeWithStyle<T>(style, constructor arguments...)
// runs initWithStyle, which keeps the style for the table that loadView makes
// (a plain table when made through UIViewController::make). With an
// interface file (makeWithNib, or a file named after the class) the file's
// "view" outlet gives the table instead, and the controller becomes its data
// source and delegate when the table has none.
//
// Appearance: with clearsSelectionOnViewWillAppear (the default), every
// viewWillAppear deselects the table's selected row, animated when the
// appearance is.
//
// The refresh control, when set, sits in the table above its content (see
// UIKit/UIRefreshControl.h).
//
// Main thread only.
#pragma once

#include <memory>

#include "UIKit/UITableViewDataSource.h"
#include "UIKit/UITableViewDelegate.h"
#include "UIKit/UITableViewStyle.h"
#include "UIKit/UIViewController.h"

class UIRefreshControl;
class UITableView;

class UITableViewController : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    template <class T = UITableViewController, class... Args>
    static std::shared_ptr<T> makeWithStyle(UITableViewStyle style, Args&&... args) {
        auto controller = std::make_shared<T>(std::forward<Args>(args)...);
        controller->initWithStyle(style);
        return controller;
    }
    // The init step with the table's style: initWithNibName(nil, nil), then
    // the style. Subclasses call the base first.
    virtual void initWithStyle(UITableViewStyle style);
    std::string className() const override { return "UITableViewController"; }

    // The view as a table: nil while the view is not a table. Loads the view.
    std::shared_ptr<UITableView> tableView();
    void setTableView(const std::shared_ptr<UITableView>& tableView);
    UITableViewStyle style() const { return style_; }

    // Makes the table (the screen's application frame, the style, this
    // controller as data source and delegate) unless an interface file gives
    // the view.
    void loadView() override;
    // Takes a table as the view (a view that is not a table is kept, but
    // tableView() answers nil for it) and moves the refresh control into it.
    void setView(const std::shared_ptr<UIView>& view) override;
    // Deselects (see the top of this file), then the base.
    void viewWillAppear(bool animated) override;

    bool clearsSelectionOnViewWillAppear() const { return clearsSelectionOnViewWillAppear_; }
    void setClearsSelectionOnViewWillAppear(bool clears) { clearsSelectionOnViewWillAppear_ = clears; }

    // nil by default. Setting one puts it into the table (loaded or when it
    // loads) and takes the old one out.
    std::shared_ptr<UIRefreshControl> refreshControl() const { return refreshControl_; }
    void setRefreshControl(const std::shared_ptr<UIRefreshControl>& control);

    // The data source's required methods: no rows, and an empty default cell.
    std::size_t tableViewNumberOfRowsInSection(UITableView& tableView, std::size_t section) override;
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& tableView, const std::shared_ptr<NSIndexPath>& indexPath) override;

private:
    void placeRefreshControl();

    UITableViewStyle style_ = UITableViewStylePlain;
    bool clearsSelectionOnViewWillAppear_ = true;
    std::shared_ptr<UIRefreshControl> refreshControl_;
};
