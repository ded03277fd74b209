// A self-help row of the contact screen, loaded fresh from
// "ORBSelfHelpLinkCell" for each row: the link's title.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class UILabel;

class ORBSelfHelpLinkCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBSelfHelpLinkCell"; }

    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }

    // The outlet of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> titleLabel_;
};
