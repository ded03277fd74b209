// Reading the side-menu container of a launched app: the bar buttons it puts
// on its root screen and the rows of the side menu's table.
#pragma once

#include <cstddef>
#include <memory>

class ORBSubMenuCell;
class ORBSubMenuViewController;
class SMMenuController;
class UIView;

// The custom view of the root screen's left (menu) or right (notifications)
// bar button item; nil when the root screen has none.
std::shared_ptr<UIView> barButton(const SMMenuController& menu, bool left);

// The side menu's cell for a row of its only section, as its table makes it
// now; nil when the table or the row is missing.
std::shared_ptr<ORBSubMenuCell> subMenuRow(const ORBSubMenuViewController& subMenu, std::size_t row);
