/*
 * Looks up parts of the launched app's menu for tests, giving nil instead of failing when a part
 * is absent.
 */
#include "AppLaunchSupport/SideMenu.h"

#include "Cells/ORBSubMenuCell.h"
#include "Controllers/ORBSubMenuViewController.h"
#include "Controllers/SMMenuController.h"
#include "Foundation/NSIndexPath.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"

std::shared_ptr<UIView> barButton(const SMMenuController& menu, bool left) {
    // The root screen is the front of the stack, so an empty stack has to be ruled out first.
    if (menu.viewControllers().empty()) return nullptr;
    const auto item = menu.viewControllers().front()->navigationItem();
    const auto button = left ? item->leftBarButtonItem() : item->rightBarButtonItem();
    return button ? button->customView() : nullptr;
}

std::shared_ptr<ORBSubMenuCell> subMenuRow(const ORBSubMenuViewController& subMenu, std::size_t row) {
    const auto table = subMenu.tableView();
    // Rows count from 0: with 5 rows, row 4 is the last and row 5 gives nil.
    if (!table || row >= table->numberOfRowsInSection(0)) return nullptr;
    return std::dynamic_pointer_cast<ORBSubMenuCell>(
        table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
}
