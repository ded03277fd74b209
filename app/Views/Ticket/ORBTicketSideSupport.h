// What both sides of a ticket card share: the outlet tables of their
// interface files, the grey of the details header and the corner radius of
// the headers, and the resize that ends a side's view at its bottom part.
#pragma once

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

namespace ticket_side {

// The label's text, or empty text for nil; nothing for a nil label.
inline void setLabelText(const std::shared_ptr<UILabel>& label, const std::shared_ptr<NSString>& text) {
    if (label) label->setText(text ? text : NSString::stringWithText(""));
}

inline constexpr CGFloat kHeaderCornerRadius = 10;

// RGB (77, 77, 77): the mobile ticket's and the details side's header.
inline std::shared_ptr<UIColor> headerGrey() { return UIColor::colorWithRed(77 / 255.0, 77 / 255.0, 77 / 255.0, 1); }

// An outlet of an interface file: its name and the member it sets.
template <class Owner, class View>
struct Outlet {
    const char* name;
    std::shared_ptr<View> Owner::*member;
};

// Sets the outlet named `key` when the table has it.
template <class Owner, class View, std::size_t N>
bool setOutlet(Owner& owner, const Outlet<Owner, View> (&outlets)[N], const id& value, const std::string& key) {
    for (const auto& outlet : outlets) {
        if (key != outlet.name) continue;
        owner.*outlet.member = as<View>(value);
        return true;
    }
    return false;
}

// The side's view becomes (its x, its y, the bottom part's width, the bottom
// part's bottom edge); answers that size.
inline CGSize resizeToEndAt(UIView& view, const UIView& bottom) {
    const CGRect end = bottom.frame();
    const CGSize size = CGSizeMake(end.size.width, end.origin.y + end.size.height);
    CGRect frame = view.frame();
    frame.size = size;
    view.setFrame(frame);
    return size;
}

}  // namespace ticket_side
