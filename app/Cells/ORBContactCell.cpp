/*
 * Connects the contact row's interface file to the cell by matching each outlet's key to a member,
 * which then shares ownership of the view.
 */
#include "Cells/ORBContactCell.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

// Keys are compared exactly, so unusual spellings such as "schedualView" and "weakdaysLaybel" must
// stay the same here and in the interface file; a key that differs goes to the base class instead.
void ORBContactCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "schedualView")
        schedualView_ = as<UIView>(value);
    else if (key == "weakdaysLaybel")
        weakdaysLaybel_ = as<UILabel>(value);
    else if (key == "weakdaysTimeLaybel")
        weakdaysTimeLaybel_ = as<UILabel>(value);
    else if (key == "saturdayLabel")
        saturdayLabel_ = as<UILabel>(value);
    else if (key == "saturdayTimeLabel")
        saturdayTimeLabel_ = as<UILabel>(value);
    else if (key == "sundayLabel")
        sundayLabel_ = as<UILabel>(value);
    else if (key == "sundayTimeLabel")
        sundayTimeLabel_ = as<UILabel>(value);
    else if (key == "contactView")
        contactView_ = as<UIView>(value);
    else if (key == "symboleIcon")
        symboleIcon_ = as<UIImageView>(value);
    else if (key == "phoneNumber")
        phoneNumber_ = as<UILabel>(value);
    else if (key == "contactHeaderLabel")
        contactHeaderLabel_ = as<UILabel>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}
