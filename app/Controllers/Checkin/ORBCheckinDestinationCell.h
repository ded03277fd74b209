// The first row of the check-in list: where and when the direction of travel
// begins and ends. Interface file "ORBCheckinDestinationCell", object 0, 59
// points high. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class UILabel;

class ORBCheckinDestinationCell : public UITableViewCell {
public:
    static constexpr CGFloat kHeight = 59;

    std::string className() const override { return "ORBCheckinDestinationCell"; }

    void decorateWithOrigin(const std::shared_ptr<NSString>& origin, const std::shared_ptr<NSString>& destination);

    // Kept for the row's position; nothing reads it.
    long index() const { return index_; }
    void setIndex(long index) { index_ = index; }
    std::shared_ptr<UILabel> originLbl() const { return originLbl_; }
    std::shared_ptr<UILabel> destinationLbl() const { return destinationLbl_; }
    void setValueForKey(const id& value, const std::string& key) override;

private:
    long index_ = 0;
    std::shared_ptr<UILabel> originLbl_, destinationLbl_;
};
