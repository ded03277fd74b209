// A flight of the travel history, loaded from "ORBTravelHistoryCell" (reuse
// identifier "Cell"): the departure date, the departure and arrival times
// with their cities, the two airport-name labels as the interface file has
// them, and the backgrounds and separator the list sets per row.
//
// The emulated system is 7.0 or later, where the list's content sits 10 points
// further right: the first layout of a cell moves the title background, the
// separator, the date and the main content view by that much, once.
#pragma once

#include <memory>
#include <string>

#include "Cells/ORBTableViewCell.h"

class UIImageView;
class UILabel;

class ORBTravelHistoryCell : public ORBTableViewCell {
public:
    std::string className() const override { return "ORBTravelHistoryCell"; }

    std::shared_ptr<UILabel> dateLabel() const { return dateLabel_; }
    std::shared_ptr<UILabel> originTime() const { return originTime_; }
    std::shared_ptr<UILabel> originCity() const { return originCity_; }
    std::shared_ptr<UILabel> originAirportName() const { return originAirportName_; }
    std::shared_ptr<UILabel> destinationTime() const { return destinationTime_; }
    std::shared_ptr<UILabel> destinationCity() const { return destinationCity_; }
    std::shared_ptr<UILabel> destinationAirportName() const { return destinationAirportName_; }
    std::shared_ptr<UIView> mainContentView() const { return mainContentView_; }
    std::shared_ptr<UIImageView> mainContentBackground() const { return mainContentBackground_; }
    std::shared_ptr<UIImageView> horizontalSeparator() const { return horizontalSeparator_; }
    std::shared_ptr<UIImageView> titleBackground() const { return titleBackground_.lock(); }

    // The content view (when the file gives one), the cell's content view and
    // the cell itself get a clear background.
    void awakeFromNib() override;
    // The first layout on a system of 7.0 or later moves four views 10 points right.
    void layoutSubviews() override;

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> dateLabel_, originTime_, originCity_, originAirportName_, destinationTime_,
        destinationCity_, destinationAirportName_;
    std::shared_ptr<UIView> mainContentView_;
    std::shared_ptr<UIImageView> mainContentBackground_, horizontalSeparator_;
    std::weak_ptr<UIImageView> titleBackground_;
    bool layoutFixed_ = false;
};
