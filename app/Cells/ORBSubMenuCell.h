// A row of the side menu, loaded fresh from "ORBSubMenuCell" for each entry:
// the icon, one or two lines and an arrow over a background of the entry's
// shape (single, or top, middle or bottom of a group). A disabled entry is
// drawn faded and takes no touches.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class ORBSubMenuDO;
class UIImageView;
class UILabel;

// The alpha of a disabled entry's icon and arrow.
inline constexpr double ORBSubMenuDisabledAlpha = 0.4392159879207611;

class ORBSubMenuCell : public UITableViewCell {
public:
    std::string className() const override { return "ORBSubMenuCell"; }

    std::shared_ptr<UILabel> mainText() const { return mainText_; }
    std::shared_ptr<UILabel> subText() const { return subText_; }
    std::shared_ptr<UIImageView> image() const { return image_; }
    std::shared_ptr<UIImageView> backgroundImage() const { return backgroundImage_; }
    std::shared_ptr<UIImageView> selectedBackgroundImage() const { return selectedBackgroundImage_; }
    std::shared_ptr<UIImageView> arrow() const { return arrow_; }

    // Texts, icon, the shape's frames and backgrounds, and the enabled state.
    void setInfo(const std::shared_ptr<ORBSubMenuDO>& info);
    void enableCell();
    void disableCell();
    void toggleCellInteraction(bool enabled);

    // The outlets of the interface file.
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<UILabel> mainText_, subText_;
    std::shared_ptr<UIImageView> image_, backgroundImage_, selectedBackgroundImage_, arrow_;
};
