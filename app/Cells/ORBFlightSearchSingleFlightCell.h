// A flight status row laid out for one flight looked up by its number: times,
// the two airports, the flight number, a delay message, an info icon and the
// on-time text. Its initWithStyle loads "ORBFlightSearchResultFlightNrCell"
// with the cell as owner and puts the file's view into the content view.
// No screen makes it yet; the lookup by flight number is not offered.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class UIImageView;
class UILabel;

class ORBFlightSearchSingleFlightCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBFlightSearchSingleFlightCell"; }

    void initWithStyle(UITableViewCellStyle style, const std::shared_ptr<NSString>& reuseIdentifier) override;

    std::shared_ptr<UILabel> departureTimeLabel() const { return departureTimeLabel_; }
    std::shared_ptr<UILabel> arrivalTimeLabel() const { return arrivalTimeLabel_; }
    std::shared_ptr<UILabel> originLabel() const { return originLabel_; }
    std::shared_ptr<UILabel> destinationLabel() const { return destinationLabel_; }
    std::shared_ptr<UILabel> flightNumberLabel() const { return flightNumberLabel_; }
    std::shared_ptr<UILabel> delayedMsgLabel() const { return delayedMsgLabel_; }
    std::shared_ptr<UIImageView> infoImage() const { return infoImage_; }
    std::shared_ptr<UILabel> onTimeLabel() const { return onTimeLabel_; }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> departureTimeLabel_, arrivalTimeLabel_, originLabel_, destinationLabel_,
        flightNumberLabel_, delayedMsgLabel_, onTimeLabel_;
    std::shared_ptr<UIImageView> infoImage_;
};
