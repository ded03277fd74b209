// A key of the drawn keyboard (UIKeyboard.h): a custom button whose title
// reads the same in every state, so a press, which changes only the state,
// leaves its content where it is. It places its title again only when the
// title, its font or the key's bounds change; a plain button measures its
// title anew at every layout it is asked for. Main thread only.
#pragma once

#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIButton.h"

class NSString;
class UIFont;

class UIKeyboardButton : public UIButton {
public:
    std::string className() const override { return "UIKeyboardButton"; }
    void layoutSubviews() override;

private:
    // What the last placement was made for.
    bool placed_ = false;
    CGRect placedBounds_ = CGRectZero;
    std::shared_ptr<NSString> placedTitle_;
    std::shared_ptr<UIFont> placedFont_;
};
