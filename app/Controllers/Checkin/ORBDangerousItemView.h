// One pictogram of the dangerous-goods strip with its caption. The item keeps a
// zero-size frame and does not clip: what shows is the content of its
// interface file ("ORBDangerousItemView", loaded with the item as owner) drawn
// from the item's origin. It takes no touches, so a drag that starts on it
// scrolls the strip. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIView.h"

class NSString;
class UIImageView;
class UILabel;
class UINib;

class ORBDangerousItemView : public UIView {
public:
    // A zero frame, the two strings kept, then the set-up of awakeFromNib.
    // A strip that makes several items passes the interface file it looked up
    // once ("ORBDangerousItemView" of the main bundle); without one, the item
    // looks the file up itself.
    static std::shared_ptr<ORBDangerousItemView> initWithImage(const std::shared_ptr<NSString>& imageName,
                                                               const std::shared_ptr<NSString>& description,
                                                               const std::shared_ptr<UINib>& nib = nullptr);

    std::string className() const override { return "ORBDangerousItemView"; }

    // Loads the interface file with the item as owner, adds its view and shows
    // the image and the caption.
    void awakeFromNib() override;

    std::shared_ptr<NSString> depictionImageFile() const { return depictionImageFile_; }
    std::shared_ptr<NSString> descriptionText() const { return descriptionText_; }
    std::shared_ptr<UIView> view() const { return view_; }
    std::shared_ptr<UIImageView> depictionContainer() const { return depictionContainer_; }
    std::shared_ptr<UILabel> descriptionLbl() const { return descriptionLbl_; }
    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::shared_ptr<NSString> depictionImageFile_, descriptionText_;
    std::shared_ptr<UINib> nib_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<UIImageView> depictionContainer_;
    std::shared_ptr<UILabel> descriptionLbl_;
};
