/*
 * Places views by rewriting the origin of their frame while the size stays. The centring functions
 * meet in centerIn, which takes the size of the space and the axes to change; the edge setters
 * work the origin out from the wanted edge.
 */
#include "UIExtentions/UIView+Position.h"

#include <cmath>

#include "UIKit/UIView.h"

namespace {

// The origin that puts a length in the middle of a space, on a whole point.
CGFloat centered(CGFloat space, CGFloat length) { return std::trunc((space - length) * 0.5); }

void centerIn(UIView& view, CGSize space, bool horizontally, bool vertically) {
    CGRect frame = view.frame();
    // A space of 101 and a length of 50 give 25.5, cut to 25. A view larger than the space gets a
    // negative origin: 100 and 151 give -25.
    if (horizontally) frame.origin.x = centered(space.width, frame.size.width);
    if (vertically) frame.origin.y = centered(space.height, frame.size.height);
    view.setFrame(frame);
}

void centerInSuperview(UIView& view, bool horizontally, bool vertically) {
    if (auto superview = view.superview()) {
        centerIn(view, superview->bounds().size, horizontally, vertically);
    }
}

}  // namespace

CGFloat frameRight(const UIView& view) { return frameXRight(view); }
CGFloat frameBottom(const UIView& view) { return frameYBottom(view); }

void setFrameRight(UIView& view, CGFloat right) {
    CGRect frame = view.frame();
    // Unlike centring, this does not truncate: a right edge of 100 and a width of 30.5 ask for x =
    // 69.5.
    frame.origin.x = right - frame.size.width;
    view.setFrame(frame);
}

void setFrameBottom(UIView& view, CGFloat bottom) {
    CGRect frame = view.frame();
    frame.origin.y = bottom - frame.size.height;
    view.setFrame(frame);
}

void centerHorizontallyInSuperview(UIView& view) { centerInSuperview(view, true, false); }
void centerVerticallyInSuperview(UIView& view) { centerInSuperview(view, false, true); }
void moveToCenterOfSuperview(UIView& view) { centerInSuperview(view, true, true); }

void addCenteredSubview(UIView& view, const std::shared_ptr<UIView>& subview) {
    if (!subview) {
        return;
    }
    // Centred against view's bounds directly, because before addSubview the subview has no
    // superview, or a different one, to be measured against.
    centerIn(*subview, view.bounds().size, true, true);
    view.addSubview(subview);
}
