/*
 * Reads parts of a view's frame and writes altered frames back. A setter for one part hands a
 * lambda to changeFrame, which applies it to a copy of the current frame; the anchored operations
 * compute origin and size themselves. Both ways end in setIntegralFrame, so rounding happens in
 * one place and after all other arithmetic. Nothing is stored between calls: the view's own frame
 * is the only state.
 */
#include "UIExtentions/UIView+frameExtra.h"

#include <cmath>

#include "UIKit/UIView.h"

namespace {

void setIntegralFrame(UIView& view, CGRect frame) { view.setFrame(CGRectIntegral(frame)); }

// The current frame changed by change, then rounded and set.
template <class Change>
void changeFrame(UIView& view, Change change) {
    CGRect frame = view.frame();
    change(frame);
    setIntegralFrame(view, frame);
}

}  // namespace

CGPoint frameOrigin(const UIView& view) { return view.frame().origin; }
CGSize frameSize(const UIView& view) { return view.frame().size; }
CGFloat frameX(const UIView& view) { return view.frame().origin.x; }
CGFloat frameY(const UIView& view) { return view.frame().origin.y; }
CGFloat frameWidth(const UIView& view) { return view.frame().size.width; }
CGFloat frameHeight(const UIView& view) { return view.frame().size.height; }

CGFloat frameXRight(const UIView& view) {
    CGRect frame = view.frame();
    return frame.origin.x + frame.size.width;
}

CGFloat frameYBottom(const UIView& view) {
    CGRect frame = view.frame();
    return frame.origin.y + frame.size.height;
}

CGFloat frameHeightHalf(const UIView& view) { return view.frame().size.width * 0.5; }
CGFloat frameWidthHalf(const UIView& view) { return view.frame().size.height * 0.5; }

// Truncation differs from rounding down for negative values: -3.7 gives -3, not -4.
CGPoint centerIntegral(const UIView& view) {
    CGPoint center = view.center();
    return {std::trunc(center.x), std::trunc(center.y)};
}

void setFrameOrigin(UIView& view, CGPoint origin) {
    changeFrame(view, [&](CGRect& frame) { frame.origin = origin; });
}

void setFrameSize(UIView& view, CGSize size) {
    changeFrame(view, [&](CGRect& frame) { frame.size = size; });
}

void setFrameX(UIView& view, CGFloat x) {
    changeFrame(view, [&](CGRect& frame) { frame.origin.x = x; });
}

void setFrameY(UIView& view, CGFloat y) {
    changeFrame(view, [&](CGRect& frame) { frame.origin.y = y; });
}

void setFrameWidth(UIView& view, CGFloat width) {
    changeFrame(view, [&](CGRect& frame) { frame.size.width = width; });
}

void setFrameHeight(UIView& view, CGFloat height) {
    changeFrame(view, [&](CGRect& frame) { frame.size.height = height; });
}

// The width is read from the same copy that is changed: right 100 with width 30 gives x 70.
void setFrameXRight(UIView& view, CGFloat right) {
    changeFrame(view, [&](CGRect& frame) { frame.origin.x = right - frame.size.width; });
}

void setFrameYBottom(UIView& view, CGFloat bottom) {
    changeFrame(view, [&](CGRect& frame) { frame.origin.y = bottom - frame.size.height; });
}

void setCenterIntegral(UIView& view, CGPoint center) {
    // The centre goes first because the frame read next must already reflect it. Rounding can then
    // shift the centre: 50.25 with width 21 spans 39.75 to 60.75, becomes 39 to 61, and the centre
    // ends at 50.
    view.setCenter(center);
    setIntegralFrame(view, view.frame());
}

void setWidth(UIView& view, float width, int anchor) {
    CGRect frame = view.frame();
    // Positive when the view grows. With x 10 and width 100 going to 140, delta is 40: anchor 3
    // moves x to -30 and the right edge stays at 110, anchor 2 moves x to -10 and the centre stays
    // at 60.
    CGFloat delta = width - frame.size.width;
    switch (anchor) {
        case 3:
        case 6:
        case 9:
            frame.origin.x -= delta;
            break;
        case 1:
        case 4:
        case 7:
            break;
        default:
            frame.origin.x -= delta * 0.5;
            break;
    }
    frame.size.width = width;
    setIntegralFrame(view, frame);
}

void setHeight(UIView& view, float height, int anchor) {
    CGRect frame = view.frame();
    CGFloat delta = height - frame.size.height;
    // With y 10 and height 50 going to 80, delta is 30: anchor 7 gives y -20 (bottom edge still
    // 60), anchor 4 gives y -5 (centre still 35).
    switch (anchor) {
        case 7:
        case 8:
        case 9:
            frame.origin.y -= delta;
            break;
        case 4:
        case 5:
        case 6:
            frame.origin.y -= delta * 0.5;
            break;
        default:
            break;
    }
    frame.size.height = height;
    setIntegralFrame(view, frame);
}

void scaleWithFactor(UIView& view, float factor, int anchor) {
    CGRect frame = view.frame();
    // The arithmetic is in 32-bit floats, whatever CGFloat is.
    auto x = static_cast<float>(frame.origin.x);
    auto y = static_cast<float>(frame.origin.y);
    auto w = static_cast<float>(frame.size.width);
    auto h = static_cast<float>(frame.size.height);
    float newWidth = w * factor;
    float newHeight = h * factor;
    // The range check must come before the remainder: 0 and 12 would otherwise count as right-hand
    // anchors. Example: anchor 5, factor 1.5 and frame (10, 20, 100, 40) give size 150 x 60, x 10
    // - 25 = -15 and y 20 - 10 = 10.
    if (anchor >= 2 && anchor <= 9) {
        switch (anchor % 3) {
            case 2:  // 2, 5, 8: the horizontal centre stays
                x -= (newWidth - w) * 0.5f;
                break;
            case 0:  // 3, 6, 9: the right edge stays
                x = x + w - newWidth;
                break;
            default:
                break;
        }
        if (anchor >= 7) {
            y = y + h - newHeight;
        } else if (anchor >= 4) {
            y -= (newHeight - h) * 0.5f;
        }
    }
    setIntegralFrame(view, CGRectMake(x, y, newWidth, newHeight));
}

CGPoint CGPointAddPoint(CGPoint a, CGPoint b) { return {a.x + b.x, a.y + b.y}; }
