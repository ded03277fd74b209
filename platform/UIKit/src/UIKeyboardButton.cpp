/*
 * Skips the button's layout pass while title, font and bounds all equal those of the last
 * placement.
 */
#include "UIKeyboardButton.h"

#include "Foundation/NSString.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"

void UIKeyboardButton::layoutSubviews() {
    const CGRect bounds = this->bounds();
    const auto title = currentTitle();
    const auto font = titleLabel()->font();
    if (placed_ && CGRectEqualToRect(bounds, placedBounds_) && font == placedFont_ &&
        isEqualObjects(title, placedTitle_))
        return;
    UIButton::layoutSubviews();
    // Recorded only after a full layout, so the first pass runs.
    placed_ = true;
    placedBounds_ = bounds;
    placedTitle_ = title;
    placedFont_ = font;
}
