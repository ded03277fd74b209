/*
 * Shows one traveller and reports changes of the tick. setTraveller copies the model's state into
 * the connected views, while toggleCheckBox flips the button and hands the new state to the
 * delegate together with the stored traveller. The cell never writes the tick into the model
 * itself.
 */
#include "Controllers/Checkin/ORBCheckinTravelerCell.h"

#include "Controllers/Checkin/ORBCheckinTravelerCellDelegate.h"
#include "Controllers/Checkin/Objects/TravellerBeforeCheckin.h"
#include "Controllers/Checkin/Objects/TravellerTicket.h"
#include "Foundation/NSString.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

void ORBCheckinTravelerCell::setTraveller(const std::shared_ptr<TravellerBeforeCheckin>& traveller) {
    traveller_ = traveller;
    // A null traveller is stored, but the labels and the checkbox keep what they showed before.
    if (!traveller) return;
    auto ticket = traveller->travellerTicket();
    if (travelerInfo_) travelerInfo_->setText(ticket ? ticket->fullNameAndSalutation() : nullptr);
    if (infantNameLabel_) infantNameLabel_->setText(traveller->infantFullName());
    if (lugageInfo_) lugageInfo_->setText(traveller->luggageDescription());
    if (checkbox_) checkbox_->setSelected(traveller->isSelectedForCheckin());
}

void ORBCheckinTravelerCell::toggleCheckBox(const id&) {
    if (!checkbox_) return;
    const bool checked = !checkbox_->isSelected();
    checkbox_->setSelected(checked);
    // The delegate is held weakly: once it is gone, the button still flips but nobody is told.
    if (auto delegate = delegate_.lock()) delegate->checkedStateChanged(checked, traveller_);
}

void ORBCheckinTravelerCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "travelerInfo") {
        travelerInfo_ = as<UILabel>(value);
    } else if (key == "infantNameLabel") {
        infantNameLabel_ = as<UILabel>(value);
    } else if (key == "lugageInfo") {
        lugageInfo_ = as<UILabel>(value);
    } else if (key == "checkbox") {
        checkbox_ = as<UIButton>(value);
    } else {
        UITableViewCell::setValueForKey(value, key);
    }
}
