// Table view controllers: the table they make as their view (style, frame,
// data source and delegate) or take from an interface file, the selection
// they clear when they appear again, and the refresh control they put into
// their table.
#include <gtest/gtest.h>

#include <memory>

#include "Foundation/NSBundle.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSString.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIRefreshControl.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace table_view_controller_tests {

using controller_log::ControllerLogTest;
using controller_log::rootMaker;

// Ten rows of plain cells.
class TenRows : public UITableViewController {
public:
    std::size_t tableViewNumberOfRowsInSection(UITableView&, std::size_t) override { return 10; }
    std::shared_ptr<UITableViewCell> tableViewCellForRowAtIndexPath(
        UITableView& table, const std::shared_ptr<NSIndexPath>& indexPath) override {
        // One identifier serves all ten rows, so a cell that scrolled away from one row can be
        // handed to another.
        auto identifier = NSString::stringWithText("row");
        auto cell = table.dequeueReusableCellWithIdentifier(identifier);
        // An empty queue gives null here. The new cell carries the same identifier, without which
        // the table could not offer it for reuse under "row".
        if (!cell) cell = UITableViewCell::make(UITableViewCellStyle::Default, identifier);
        // Set on both new and reused cells, because a reused one still holds the text of its
        // former row.
        cell->textLabel()->setText("Row " + std::to_string(indexPath->row()));
        return cell;
    }
    void viewWillAppear(bool animated) override {
        UITableViewController::viewWillAppear(animated);
        // Read after the base call on purpose: the base class clears the selection there, so what
        // is recorded tells whether the clearing was already done by the time a subclass runs its
        // own code.
        selectedAtWillAppear = tableView()->indexPathForSelectedRow();
    }
    // Overwritten at each appearance. The first one records null, as nothing is selected yet; the
    // value the test reads comes from the second one, after the covering screen is dismissed.
    std::shared_ptr<NSIndexPath> selectedAtWillAppear;
};

class UITableViewControllerTest : public ControllerLogTest {};

TEST_F(UITableViewControllerTest, ItsViewIsATableItServes) {
    struct Case {
        const char* name;
        std::shared_ptr<UITableViewController> controller;
        UITableViewStyle style;
    };
    const Case cases[] = {
        {"plain init", UIViewController::make<UITableViewController>(), UITableViewStylePlain},
        {"plain", UITableViewController::makeWithStyle(UITableViewStylePlain), UITableViewStylePlain},
        {"grouped", UITableViewController::makeWithStyle(UITableViewStyleGrouped), UITableViewStyleGrouped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before tableView(), which loads the view as a side effect and would make this
        // check fail.
        EXPECT_FALSE(c.controller->isViewLoaded());
        auto table = c.controller->tableView();
        ASSERT_TRUE(table);
        EXPECT_EQ(table, c.controller->view());
        EXPECT_EQ(table->style(), c.style);
        EXPECT_TRUE(CGRectEqualToRect(table->frame(), UIScreen::mainScreen()->applicationFrame()));
        // The controller inherits the data source and delegate interfaces as separate bases, whose
        // addresses may differ from the controller's own. The casts make both sides pointers to
        // the same base.
        EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(c.controller.get()));
        EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(c.controller.get()));
        EXPECT_EQ(table->numberOfRowsInSection(0), 0u) << "no rows of its own";
    }
}

TEST_F(UITableViewControllerTest, AnInterfaceFilesTableIsServedByTheController) {
    UIKitRegisterClasses();
    auto controller = UIViewController::makeWithNib<TenRows>(NSString::stringWithText("TableScreen"),
                                                             NSBundle::bundleWithPath(WAYMINDER_CONTENT_NIBS));
    // Asking for the table loads the view, here from the interface file instead of building a
    // default table.
    auto table = controller->tableView();
    ASSERT_TRUE(table);
    // Grouped style and disabled scrolling show that the file's table was taken: a controller made
    // without a file or a style gets a plain table.
    EXPECT_EQ(table->style(), UITableViewStyleGrouped);
    EXPECT_FALSE(table->isScrollEnabled());
    EXPECT_TRUE(CGRectEqualToRect(table->frame(), CGRectMake(0, 0, 320, 460)));
    EXPECT_EQ(table->dataSource().get(), static_cast<UITableViewDataSource*>(controller.get()));
    EXPECT_EQ(table->delegate().get(), static_cast<UITableViewDelegate*>(controller.get()));
    // The count comes from TenRows, so the call really reaches the controller through the table's
    // data source.
    EXPECT_EQ(table->numberOfRowsInSection(0), 10u);
}

TEST_F(UITableViewControllerTest, AppearingAgainClearsTheSelectionUnlessTold) {
    for (const bool clears : {true, false}) {
        SCOPED_TRACE(clears ? "clears" : "keeps");
        auto controller = UIViewController::make<TenRows>();
        controller->setClearsSelectionOnViewWillAppear(clears);
        // Set before the app is built, and returning this very controller, so that the test holds
        // the instance that goes on screen.
        rootMaker() = [controller] { return controller; };
        UITestApp app("ScreenTestsApp");
        app.advance(0.1);
        auto table = controller->tableView();
        auto row = NSIndexPath::indexPathForRow(2, 0);
        table->selectRowAtIndexPath(row, false, UITableViewScrollPositionNone);
        app.advance(0.1);
        auto cell = table->cellForRowAtIndexPath(row);
        ASSERT_TRUE(cell);
        // Guards the clearing case: if the row had never been selected, the checks for an empty
        // selection below would pass without proving anything.
        ASSERT_TRUE(cell->isSelected());

        // Covered by another screen and uncovered.
        controller->presentViewController(UIViewController::make(), false, nullptr);
        // The covering has to take effect before the dismissal starts; otherwise the controller
        // might not disappear and appear again.
        app.advance(0.1);
        controller->dismissViewControllerAnimated(false, nullptr);
        app.advance(0.5);
        if (clears) {
            EXPECT_FALSE(controller->selectedAtWillAppear) << "cleared before the subclass's viewWillAppear";
            EXPECT_FALSE(table->indexPathForSelectedRow());
            EXPECT_FALSE(cell->isSelected());
        } else {
            // A null here has to stop the test, because the next line dereferences it.
            ASSERT_TRUE(controller->selectedAtWillAppear);
            EXPECT_EQ(controller->selectedAtWillAppear->row(), 2u);
            EXPECT_TRUE(cell->isSelected());
        }
        // The maker outlives this round and its lambda owns the controller, so it is emptied to
        // release the controller and leave nothing behind for the next round or test.
        rootMaker() = nullptr;
    }
}

TEST_F(UITableViewControllerTest, TheRefreshControlGoesIntoTheTableAboveItsContent) {
    auto controller = UIViewController::make<TenRows>();
    auto first = UIRefreshControl::make();
    // Set before the view loads: it goes in when the table is made.
    controller->setRefreshControl(first);
    // Storing the control must not load the view. With no table yet, the control has no superview
    // either.
    EXPECT_FALSE(controller->isViewLoaded());
    EXPECT_FALSE(first->superview());
    auto table = controller->tableView();
    // Fixes the width at 320 so the expected frame is known; the layout pass then places the
    // control. Its negative y puts it just above the content, out of sight while the table rests
    // at offset 0.
    table->setFrame(CGRectMake(0, 0, 320, 400));
    table->layoutIfNeeded();
    ASSERT_EQ(first->superview(), table);
    EXPECT_TRUE(
        CGRectEqualToRect(first->frame(), CGRectMake(0, -kUIRefreshControlHeight, 320, kUIRefreshControlHeight)));

    // Replaced once loaded: the old one leaves.
    auto second = UIRefreshControl::make();
    controller->setRefreshControl(second);
    EXPECT_FALSE(first->superview());
    EXPECT_EQ(second->superview(), table);
    // Null takes the current control out and puts nothing in its place.
    controller->setRefreshControl(nullptr);
    EXPECT_FALSE(second->superview());
}

}  // namespace table_view_controller_tests
