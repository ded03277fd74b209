/*
 * Suppresses the back button in two places: the flag covers this item's own screen, the blank back
 * item the screen pushed over it.
 */
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationItem.h"

void forceBackButtonToHide(UINavigationItem& item) {
    item.setHidesBackButton(true);
    item.setBackBarButtonItem(UIBarButtonItem::initWithTitle(" ", UIBarButtonItemStyleBordered, nullptr, ""));
}
