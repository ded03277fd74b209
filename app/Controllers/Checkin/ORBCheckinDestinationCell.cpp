/*
 * Shows two given strings in the labels that setValueForKey connects; the labels must be in place
 * before decorateWithOrigin runs, because text for a label that is still missing is dropped, not
 * kept for later.
 */
#include "Controllers/Checkin/ORBCheckinDestinationCell.h"

#include "Foundation/NSString.h"
#include "UIKit/UILabel.h"

void ORBCheckinDestinationCell::decorateWithOrigin(const std::shared_ptr<NSString>& origin,
                                                   const std::shared_ptr<NSString>& destination) {
    if (originLbl_) originLbl_->setText(origin);
    if (destinationLbl_) destinationLbl_->setText(destination);
}

void ORBCheckinDestinationCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "originLbl") {
        originLbl_ = as<UILabel>(value);
    } else if (key == "destinationLbl") {
        destinationLbl_ = as<UILabel>(value);
    } else {
        UITableViewCell::setValueForKey(value, key);
    }
}
