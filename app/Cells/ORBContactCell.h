// A row of the contact screen, loaded fresh from "ORBContactCell" for each
// row: a group header (contactHeaderLabel) or a telephone number with its
// market's icon (contactView). The opening-hours view (schedualView) is
// hidden on that screen.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class UIImageView;
class UILabel;
class UIView;

class ORBContactCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBContactCell"; }

    std::shared_ptr<UIView> schedualView() const { return schedualView_; }
    std::shared_ptr<UILabel> weakdaysLaybel() const { return weakdaysLaybel_; }
    std::shared_ptr<UILabel> weakdaysTimeLaybel() const { return weakdaysTimeLaybel_; }
    std::shared_ptr<UILabel> saturdayLabel() const { return saturdayLabel_; }
    std::shared_ptr<UILabel> saturdayTimeLabel() const { return saturdayTimeLabel_; }
    std::shared_ptr<UILabel> sundayLabel() const { return sundayLabel_; }
    std::shared_ptr<UILabel> sundayTimeLabel() const { return sundayTimeLabel_; }
    std::shared_ptr<UIView> contactView() const { return contactView_; }
    std::shared_ptr<UIImageView> symboleIcon() const { return symboleIcon_; }
    std::shared_ptr<UILabel> phoneNumber() const { return phoneNumber_; }
    std::shared_ptr<UILabel> contactHeaderLabel() const { return contactHeaderLabel_; }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UIView> schedualView_;
    std::shared_ptr<UILabel> weakdaysLaybel_, weakdaysTimeLaybel_, saturdayLabel_, saturdayTimeLabel_, sundayLabel_,
        sundayTimeLabel_;
    std::shared_ptr<UIView> contactView_;
    std::shared_ptr<UIImageView> symboleIcon_;
    std::shared_ptr<UILabel> phoneNumber_;
    std::shared_ptr<UILabel> contactHeaderLabel_;
};
