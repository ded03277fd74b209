/*
 * Dresses a menu row from its data object. setInfo copies the texts and the icon, lets shapeOf
 * pick one of a few fixed layouts by the entry's type, then applies its frames, the enabled state
 * and the background images. The label and arrow frames are absolute, but the icon is moved from
 * where it stands, so setInfo expects a freshly loaded cell.
 */
#include "Cells/ORBSubMenuCell.h"

#include <cmath>

#include "Controllers/ORBSubMenuDO.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace {

// One fixed layout. The rectangles replace the views' frames, while iconShift is added to the
// icon's y; a null image name means no background.
struct Shape {
    const char* background;
    const char* selectedBackground;
    CGRect mainText;
    CGRect subText;
    CGRect arrow;
    CGFloat iconShift;
};

// The layouts are function statics, so the returned reference stays valid after the call.
const Shape& shapeOf(const ORBSubMenuDO& info) {
    static const Shape singleTwoLines{"cell_bg_single.png",  "cell_bg_single_s.png", {{65, 0}, {150, 30}},
                                      {{65, 25}, {150, 30}}, {{225, 17}, {25, 25}},  0};
    static const Shape singleOneLine{"cell_bg_single.png",  "cell_bg_single_s.png", {{65, 7}, {150, 30}},
                                     {{65, 25}, {150, 30}}, {{225, 17}, {25, 25}},  0};
    static const Shape top{"cell_bg_top.png", "cell_bg_top_s.png",   {{65, 13}, {150, 30}},
                           CGRectZero,        {{225, 19}, {25, 25}}, 3};
    static const Shape middle{
        "cell_bg_standard.png", "cell_bg_standard_s.png", {{65, 12}, {150, 30}}, CGRectZero, {{225, 8}, {25, 25}}, -1};
    static const Shape bottom{"cell_bg_buttom.png", "cell_bg_buttom_s.png", {{65, 7}, {150, 30}},
                              CGRectZero,           {{225, 8}, {25, 25}},   -4};
    static const Shape none{nullptr, nullptr, CGRectZero, CGRectZero, CGRectZero, 0};
    switch (info.type()) {
        case ORBSubMenuRowSingle: {
            auto sub = info.subText();
            // A second line at y 25 needs room, so the main text then starts at y 0 instead of 7.
            // A null and an empty sub-text both count as one line.
            return sub && sub->length() > 0 ? singleTwoLines : singleOneLine;
        }
        case ORBSubMenuRowTop:
            return top;
        case ORBSubMenuRowMiddle:
            return middle;
        case ORBSubMenuRowBottom:
            return bottom;
        // An unlisted type gets zero-sized labels and arrow and no backgrounds; the icon stays in
        // place.
        default:
            return none;
    }
}

}  // namespace

void ORBSubMenuCell::setInfo(const std::shared_ptr<ORBSubMenuDO>& info) {
    // Without data the cell stays as it was loaded.
    if (!info) return;
    if (mainText_) mainText_->setText(info->mainText());
    if (subText_) subText_->setText(info->subText());
    if (image_) image_->setImage(info->image() ? ORBImageNamed(info->image()->text()) : nullptr);

    const Shape& shape = shapeOf(*info);
    if (mainText_) mainText_->setFrame(shape.mainText);
    if (subText_) subText_->setFrame(shape.subText);
    if (arrow_) arrow_->setFrame(shape.arrow);
    if (image_ && shape.iconShift != 0) {
        CGRect frame = image_->frame();
        // An icon at y 20 goes to 23 in a top row, 19 in a middle row and 16 in a bottom row. The
        // shift adds up if applied again to the same cell.
        frame.origin.y += shape.iconShift;
        image_->setFrame(frame);
    }

    if (info->enabled())
        enableCell();
    else
        disableCell();

    auto background = shape.background ? ORBImageNamed(shape.background) : nullptr;
    auto selected = shape.selectedBackground ? ORBImageNamed(shape.selectedBackground) : nullptr;
    if (backgroundImage_) backgroundImage_->setImage(background);
    if (selectedBackgroundImage_) selectedBackgroundImage_->setImage(selected);
    // The background decides the row's drawn height.
    const auto height = static_cast<std::int32_t>(background ? background->size().height : 0);
    // The height was cut to whole points, so an image 44.5 high gives 44, and no image gives 0.
    if (auto view = accessoryView()) ORBUIHelper::setHeight(*view, height);
    if (auto view = backgroundView()) ORBUIHelper::setHeight(*view, height);
}

void ORBSubMenuCell::enableCell() { toggleCellInteraction(true); }

void ORBSubMenuCell::disableCell() { toggleCellInteraction(false); }

// The labels are dimmed through their own enabled flag, the icon and arrow through alpha. Both
// directions set every value, so a cell can be switched back and forth.
void ORBSubMenuCell::toggleCellInteraction(bool enabled) {
    setUserInteractionEnabled(enabled);
    if (mainText_) mainText_->setEnabled(enabled);
    if (subText_) subText_->setEnabled(enabled);
    const CGFloat alpha = enabled ? 1.0 : ORBSubMenuDisabledAlpha;
    if (image_) image_->setAlpha(alpha);
    if (arrow_) arrow_->setAlpha(alpha);
}

void ORBSubMenuCell::setValueForKey(const id& value, const std::string& key) {
    if (key == "mainText")
        mainText_ = as<UILabel>(value);
    else if (key == "subText")
        subText_ = as<UILabel>(value);
    else if (key == "image")
        image_ = as<UIImageView>(value);
    else if (key == "backgroundImage") {
        // The file's background image views are the cell's background views.
        backgroundImage_ = as<UIImageView>(value);
        // setInfo sets the image through backgroundImage_ but the height through backgroundView(),
        // so both must refer to the same view.
        setBackgroundView(backgroundImage_);
    } else if (key == "selectedBackgroundImage") {
        selectedBackgroundImage_ = as<UIImageView>(value);
        setSelectedBackgroundView(selectedBackgroundImage_);
    } else if (key == "arrow")
        arrow_ = as<UIImageView>(value);
    else
        UITableViewCell::setValueForKey(value, key);
}
