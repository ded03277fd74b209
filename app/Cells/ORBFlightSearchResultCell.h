// One flight of the flight status results, loaded from
// "ORBFlightSearchResultCell" (its first object, the screen as owner) when the
// table has none to reuse under ORBFlightSearchResultCellIdentifier: the
// flight number, the other airport, the status text and the two times, which
// can be struck through.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class UILabel;
class UILabelStrikeThrough;

inline constexpr const char* ORBFlightSearchResultCellIdentifier = "flightSearchResultCellDelay";

class ORBFlightSearchResultCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBFlightSearchResultCell"; }

    std::shared_ptr<UILabel> flightNumberLabel() const { return flightNumberLabel_; }
    std::shared_ptr<UILabel> locationLabel() const { return locationLabel_; }
    std::shared_ptr<UILabel> extendedInformationLabel() const { return extendedInformationLabel_; }
    std::shared_ptr<UILabelStrikeThrough> departureTimeLabel() const { return departureTimeLabel_; }
    std::shared_ptr<UILabelStrikeThrough> arrivalTimeLabel() const { return arrivalTimeLabel_; }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> flightNumberLabel_, locationLabel_, extendedInformationLabel_;
    std::shared_ptr<UILabelStrikeThrough> departureTimeLabel_, arrivalTimeLabel_;
};
