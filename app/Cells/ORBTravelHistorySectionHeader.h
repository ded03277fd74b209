// The header of one past reservation in the travel history, loaded fresh from
// "ORBTravelHistorySectionHeader" for every section: the route as text over
// its background.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIView.h"

class UIImageView;
class UILabel;

class ORBTravelHistorySectionHeader : public UIView {
public:
    std::string className() const override { return "ORBTravelHistorySectionHeader"; }

    std::shared_ptr<UILabel> textLabel() const { return textLabel_; }
    std::shared_ptr<UIImageView> sectionBackground() const { return sectionBackground_.lock(); }

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> textLabel_;
    std::weak_ptr<UIImageView> sectionBackground_;
};
