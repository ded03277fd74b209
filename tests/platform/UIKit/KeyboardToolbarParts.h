// The keyboard's toolbar as form screens build it: a black translucent bar
// in dark grey holding a momentary bar-style Previous/Next control 30 points
// high, a flexible space and a bordered Done item.
#pragma once

#include <memory>

#include "Foundation/NSString.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UIToolbar.h"

namespace keyboard_toolbar_parts {

inline std::shared_ptr<UISegmentedControl> makePreviousNext() {
    auto control =
        UISegmentedControl::initWithItems({NSString::stringWithText("Previous"), NSString::stringWithText("Next")});
    control->setSegmentedControlStyle(UISegmentedControlStyleBar);
    control->setTintColor(UIColor::darkGrayColor());
    control->setMomentary(true);
    CGRect frame = control->frame();
    frame.size.height = 30;
    control->setFrame(frame);
    return control;
}

// The bar of the given width with the control and done at its ends.
inline std::shared_ptr<UIToolbar> makeKeyboardToolbar(CGFloat width, const std::shared_ptr<UISegmentedControl>& control,
                                                      const std::shared_ptr<UIBarButtonItem>& done) {
    auto toolbar = UIView::make<UIToolbar>(CGRectMake(0, 0, width, kUIToolbarHeight));
    toolbar->setBarStyle(UIBarStyleBlackTranslucent);
    toolbar->setTintColor(UIColor::darkGrayColor());
    auto space = UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItemFlexibleSpace, nullptr, "");
    toolbar->setItems({UIBarButtonItem::initWithCustomView(control), space, done});
    return toolbar;
}

}  // namespace keyboard_toolbar_parts
