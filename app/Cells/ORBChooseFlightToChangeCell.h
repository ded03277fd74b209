// A row of the choose-flight box: the departure's time and airport over the
// arrival's, on a clear background. Its content comes from the interface
// file "ORBChooseFlightToChangeCell", loaded with the cell as owner when the
// cell is made.
#pragma once

#include <memory>
#include <string>

#include "Cells/ORBTableViewCell.h"

class UIImageView;
class UILabel;

class ORBChooseFlightToChangeCell : public ORBTableViewCell {
public:
    std::string className() const override { return "ORBChooseFlightToChangeCell"; }

    std::shared_ptr<UILabel> originLabel() const { return originLabel_; }
    std::shared_ptr<UILabel> destinationLabel() const { return destinationLabel_; }
    std::shared_ptr<UIImageView> arrivalIconImageView() const { return arrivalIconImageView_.lock(); }

    // The content view and the outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> originLabel_, destinationLabel_;
    std::weak_ptr<UIImageView> arrivalIconImageView_;
};
