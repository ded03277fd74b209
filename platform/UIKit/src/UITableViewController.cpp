/*
 * Runs a controller whose view is a table: it builds the table itself or adopts the one a nib
 * brings, and offers itself as data source and delegate. A refresh control may arrive before or
 * after the view, so setView and setRefreshControl both end in placeRefreshControl, which joins
 * the two once both are there. The data source methods here describe an empty table.
 */
#include "UIKit/UITableViewController.h"

#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKitMainThread.h"

void UITableViewController::initWithStyle(UITableViewStyle style) {
    initWithNibName(nullptr, nullptr);
    style_ = style;
}

void UITableViewController::setTableView(const std::shared_ptr<UITableView>& tableView) { setView(tableView); }

std::shared_ptr<UITableView> UITableViewController::tableView() {
    return std::dynamic_pointer_cast<UITableView>(view());
}

void UITableViewController::loadView() {
    UIKitCheckMainThread("UITableViewController::loadView");
    auto self = std::dynamic_pointer_cast<UITableViewController>(selfController());
    if (nibName()) {
        UIViewController::loadView();
        // A table from the file serves this controller unless the file connected it elsewhere.
        if (auto table = std::dynamic_pointer_cast<UITableView>(view())) {
            if (!table->dataSource()) table->setDataSource(self);
            if (!table->delegate()) table->setDelegate(self);
        }
        return;
    }
    // The style is read at this moment, so initWithStyle has to come before the view is loaded.
    auto table = UIView::make<UITableView>(UIScreen::mainScreen()->applicationFrame(), style_);
    table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    table->setDataSource(self);
    table->setDelegate(self);
    setView(table);
}

void UITableViewController::setView(const std::shared_ptr<UIView>& view) {
    // The base class must take the view first, because placeRefreshControl reads it back through
    // tableView().
    UIViewController::setView(view);
    placeRefreshControl();
}

void UITableViewController::viewWillAppear(bool animated) {
    if (clearsSelectionOnViewWillAppear_) {
        if (auto table = tableView()) {
            if (auto selected = table->indexPathForSelectedRow()) table->deselectRowAtIndexPath(selected, animated);
        }
    }
    UIViewController::viewWillAppear(animated);
}

void UITableViewController::setRefreshControl(const std::shared_ptr<UIRefreshControl>& control) {
    UIKitCheckMainThread("UITableViewController::setRefreshControl");
    // Setting the same control again must not take it out of the table and put it back.
    if (control == refreshControl_) return;
    if (refreshControl_) refreshControl_->removeFromSuperview();
    refreshControl_ = control;
    placeRefreshControl();
}

void UITableViewController::placeRefreshControl() {
    // Loading is checked before tableView() is called, since asking a controller for its view can
    // load it.
    if (!refreshControl_ || !isViewLoaded()) return;
    auto table = tableView();
    // Index 0 puts the control behind the table's other subviews. A control already in this table
    // is left where it is.
    if (table && refreshControl_->superview() != table) table->insertSubviewAtIndex(refreshControl_, 0);
}

std::size_t UITableViewController::tableViewNumberOfRowsInSection(UITableView&, std::size_t) { return 0; }

std::shared_ptr<UITableViewCell> UITableViewController::tableViewCellForRowAtIndexPath(
    UITableView&, const std::shared_ptr<NSIndexPath>&) {
    return UITableViewCell::make(UITableViewCellStyle::Default, nullptr);
}
