/*
 * Makes one captioned pictogram from an image name and a text. The factory stores its arguments in
 * the item and then runs awakeFromNib itself, which loads the interface file and copies both into
 * the outlets. The outlets arrive through setValueForKey during that load, so they are used only
 * after it.
 */
#include "Controllers/Checkin/ORBDangerousItemView.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINib.h"

std::shared_ptr<ORBDangerousItemView> ORBDangerousItemView::initWithImage(const std::shared_ptr<NSString>& imageName,
                                                                          const std::shared_ptr<NSString>& description,
                                                                          const std::shared_ptr<UINib>& nib) {
    auto item = UIView::make<ORBDangerousItemView>(CGRectZero);
    // The strings and the file must be in place before awakeFromNib, which reads all three.
    item->depictionImageFile_ = imageName;
    item->descriptionText_ = description;
    item->nib_ = nib;
    item->awakeFromNib();
    return item;
}

void ORBDangerousItemView::awakeFromNib() {
    UIView::awakeFromNib();
    if (nib_)
        (void)nib_->instantiateWithOwner(self(), nullptr);
    else
        (void)loadNibNamed(*NSBundle::mainBundle(), "ORBDangerousItemView", self());
    setUserInteractionEnabled(false);
    setClipsToBounds(false);
    if (view_) addSubview(view_);
    // Without an image name the image view is given no image, rather than keeping one set in the
    // interface file.
    if (depictionContainer_)
        depictionContainer_->setImage(depictionImageFile_ ? ORBImageNamed(depictionImageFile_->text()) : nullptr);
    if (descriptionLbl_) descriptionLbl_->setText(descriptionText_);
}

void ORBDangerousItemView::setValueForKey(const id& value, const std::string& key) {
    if (key == "view") {
        view_ = as<UIView>(value);
    } else if (key == "depictionContainer") {
        depictionContainer_ = as<UIImageView>(value);
    } else if (key == "descriptionLbl") {
        descriptionLbl_ = as<UILabel>(value);
    } else {
        UIView::setValueForKey(value, key);
    }
}
