// The decoration row of the trip summary, from "ORBTripSummaryEyeCandyCell"
// (reuse identifier "candyCell"): a section's top edge (headerCandy), its
// bottom edge (footerCandy), the bottom edge of the last section
// (finalFooterCandy), and the table's banner with the booking reference and
// the entire-trip text (tableInfoHeader). The summary shows one of them.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class UIImageView;
class UILabel;

class ORBTripSummaryEyeCandyCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBTripSummaryEyeCandyCell"; }

    std::shared_ptr<UIImageView> headerCandy() const { return headerCandy_; }
    std::shared_ptr<UIImageView> footerCandy() const { return footerCandy_; }
    std::shared_ptr<UIImageView> finalFooterCandy() const { return finalFooterCandy_; }
    std::shared_ptr<UIView> tableInfoHeader() const { return tableInfoHeader_; }
    std::shared_ptr<UILabel> pnrLabel() const { return pnrLabel_; }
    std::shared_ptr<UILabel> entireTripLabel() const { return entireTripLabel_; }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UIImageView> headerCandy_, footerCandy_, finalFooterCandy_;
    std::shared_ptr<UIView> tableInfoHeader_;
    std::shared_ptr<UILabel> pnrLabel_, entireTripLabel_;
};
