/*
 * Stores each view that arrives under one of six outlet keys in the matching field, converted to
 * the field's type.
 */
#include "Cells/ORBTripSummaryEyeCandyCell.h"

#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

// The keys are compared exactly, so they must match the outlet names in the interface file; other
// keys go to the base class.
void ORBTripSummaryEyeCandyCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "headerCandy")
        headerCandy_ = as<UIImageView>(value);
    else if (key == "footerCandy")
        footerCandy_ = as<UIImageView>(value);
    else if (key == "finalFooterCandy")
        finalFooterCandy_ = as<UIImageView>(value);
    else if (key == "tableInfoHeader")
        tableInfoHeader_ = as<UIView>(value);
    else if (key == "pnrLabel")
        pnrLabel_ = as<UILabel>(value);
    else if (key == "entireTripLabel")
        entireTripLabel_ = as<UILabel>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}
