// A row of the list of a day's departures: departure and arrival times,
// airports, flight and duration, and for a connection a line naming the stop.
// Its content comes from the interface file "ORBAvailableFlightsCell", loaded
// with the cell as owner when the cell is made. Setting viaFlights lays the
// cell out again: the lower line moves down 16 points per stop, and the via
// lines of an earlier configuration go before the new ones are added, so a
// reused cell never keeps a stop it no longer has.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Cells/ORBTableViewCell.h"

class NSArray;
class UIImageView;
class UILabel;

class ORBAvailableFlightsCell : public ORBTableViewCell {
public:
    // The row's height: 16 per stop named plus 35.
    static CGFloat heightForCellWithStops(std::size_t stops);

    std::string className() const override { return "ORBAvailableFlightsCell"; }

    std::shared_ptr<UILabel> fromTimeLabel() const { return fromTimeLabel_.lock(); }
    std::shared_ptr<UILabel> toTimeLabel() const { return toTimeLabel_.lock(); }
    std::shared_ptr<UILabel> flightNrLabel() const { return flightNrLabel_.lock(); }
    std::shared_ptr<UILabel> durationLabel() const { return durationLabel_.lock(); }
    std::shared_ptr<UILabel> fromLabel() const { return fromLabel_.lock(); }
    std::shared_ptr<UILabel> destinationlabel() const { return destinationlabel_.lock(); }
    std::shared_ptr<UIImageView> arrivalArrowImageView() const { return arrivalArrowImageView_.lock(); }
    std::shared_ptr<UIImageView> durationImageView() const { return durationImageView_.lock(); }

    // The airports the route stops at (nil for none).
    std::shared_ptr<NSArray> viaFlights() const { return viaFlights_; }
    void setViaFlights(const std::shared_ptr<NSArray>& viaFlights);
    // The via lines shown now: the name labels and the "via" captions.
    const std::vector<std::shared_ptr<UILabel>>& viaLabels() const { return viaLabels_; }

    void setValueForKey(const id& value, const std::string& key) override;

private:
    void layoutForStops();

    std::weak_ptr<UILabel> fromTimeLabel_, toTimeLabel_, flightNrLabel_, durationLabel_, fromLabel_, destinationlabel_;
    std::weak_ptr<UIImageView> arrivalArrowImageView_, durationImageView_;
    std::shared_ptr<NSArray> viaFlights_;
    std::vector<std::shared_ptr<UILabel>> viaLabels_;
};
