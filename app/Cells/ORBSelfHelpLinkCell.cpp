/*
 * Keeps the title label handed over by key and passes other keys to the base class.
 */
#include "Cells/ORBSelfHelpLinkCell.h"

#include "UIKit/UILabel.h"

void ORBSelfHelpLinkCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "titleLabel")
        titleLabel_ = as<UILabel>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}
