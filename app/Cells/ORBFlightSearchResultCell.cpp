/*
 * Stores the outlets of a flight status row by key, leaving unknown keys to the base class.
 */
#include "Cells/ORBFlightSearchResultCell.h"

#include "Misc/UILabelStrikeThrough.h"
#include "UIKit/UILabel.h"

// The two times are cast to UILabelStrikeThrough, the rest to plain UILabel, so the interface file
// must give the time labels that class.
void ORBFlightSearchResultCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "flightNumberLabel")
        flightNumberLabel_ = as<UILabel>(value);
    else if (key == "locationLabel")
        locationLabel_ = as<UILabel>(value);
    else if (key == "extendedInformationLabel")
        extendedInformationLabel_ = as<UILabel>(value);
    else if (key == "departureTimeLabel")
        departureTimeLabel_ = as<UILabelStrikeThrough>(value);
    else if (key == "arrivalTimeLabel")
        arrivalTimeLabel_ = as<UILabelStrikeThrough>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}
