// A traveller row of the check-in list: the name, the infant line (in the
// taller of the two cells) and the luggage text, with a check box that says
// whether the traveller is to be checked in. The interface file
// "ORBCheckinTravelerCell" holds the cell without the infant line (47 points),
// "ORBCheckinTravelerCellWithInfant" the one with it (64 points), each as its
// only object. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class ORBCheckinTravelerCellDelegate;
class TravellerBeforeCheckin;
class UIButton;
class UILabel;

class ORBCheckinTravelerCell : public UITableViewCell {
public:
    static constexpr CGFloat kHeight = 47;
    static constexpr CGFloat kHeightWithInfant = 64;

    std::string className() const override { return "ORBCheckinTravelerCell"; }

    std::shared_ptr<ORBCheckinTravelerCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBCheckinTravelerCellDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<TravellerBeforeCheckin> traveller() const { return traveller_; }
    // Keeps the row and shows its name, infant, luggage and tick.
    void setTraveller(const std::shared_ptr<TravellerBeforeCheckin>& traveller);
    // The check box's action: inverts its state and tells the delegate.
    void toggleCheckBox(const id& sender);

    std::shared_ptr<UILabel> travelerInfo() const { return travelerInfo_; }
    std::shared_ptr<UILabel> infantNameLabel() const { return infantNameLabel_; }
    std::shared_ptr<UILabel> lugageInfo() const { return lugageInfo_; }
    std::shared_ptr<UIButton> checkbox() const { return checkbox_; }
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<ORBCheckinTravelerCellDelegate> delegate_;
    std::shared_ptr<TravellerBeforeCheckin> traveller_;
    std::shared_ptr<UILabel> travelerInfo_, infantNameLabel_, lugageInfo_;
    std::shared_ptr<UIButton> checkbox_;
};
