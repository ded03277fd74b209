/*
 * Stores the interface file's outlets by key and passes unknown keys to the base class. The two
 * labels are owned by the cell, the arrival icon is held only weakly.
 */
#include "Cells/ORBChooseFlightToChangeCell.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

void ORBChooseFlightToChangeCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "content")
        setContent(as<UIView>(value));
    else if (key == "originLabel")
        originLabel_ = as<UILabel>(value);
    else if (key == "destinationLabel")
        destinationLabel_ = as<UILabel>(value);
    else if (key == "arrivalIconImageView")
        arrivalIconImageView_ = as<UIImageView>(value);
    else
        ORBTableViewCell::setValueForKey(value, key);
}
