/*
 * Draws a ring of spokes whose bright one moves round as display ticks arrive. startAnimating
 * registers a stepper; each tick it calls step, which turns elapsed time into a spoke number and
 * asks for a redraw when that number changes, and drawRect shades the ring from it. Stopping only
 * lowers a flag, which the next tick reads, and the spoke number survives so that a later start
 * carries on from it.
 */
#include "UIKit/UIActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSCoder.h"
#include "UIDisplayTick.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UINibCoding.h"
#include "UIKitMainThread.h"

namespace {

// The faintest spoke's alpha; the others rise evenly to the brightest.
constexpr CGFloat kFaintestSpoke = 0.25;

// Only the large white style gets the large side; the other styles share the small one.
CGFloat sizeOfStyle(UIActivityIndicatorViewStyle style) {
    return style == UIActivityIndicatorViewStyleWhiteLarge ? kUIActivityIndicatorLargeSize : kUIActivityIndicatorSize;
}

}  // namespace

std::shared_ptr<UIActivityIndicatorView> UIActivityIndicatorView::initWithActivityIndicatorStyle(
    UIActivityIndicatorViewStyle style) {
    UIKitCheckMainThread("UIActivityIndicatorView initWithActivityIndicatorStyle");
    const CGFloat side = sizeOfStyle(style);
    auto view = UIView::make<UIActivityIndicatorView>(CGRectMake(0, 0, side, side));
    view->setActivityIndicatorViewStyle(style);
    return view;
}

// A fresh indicator is not animating, so it begins hidden, and startAnimating is what shows it.
void UIActivityIndicatorView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setOpaque(false);
    setUserInteractionEnabled(false);
    setHidden(true);
}

void UIActivityIndicatorView::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    setOpaque(false);
    // The range check comes before the cast, so a stored number outside the enum never becomes a
    // style.
    if (auto style =
            UINibDecodeIntegerInRange(coder, "activityIndicatorViewStyle", UIActivityIndicatorViewStyleWhiteLarge,
                                      UIActivityIndicatorViewStyleGray)) {
        setActivityIndicatorViewStyle(static_cast<UIActivityIndicatorViewStyle>(*style));
    }
    if (auto colour = UINibDecodeColor(coder, "color")) setColor(colour);
    // Written straight to the field: the setter would also show or hide the view, before it is
    // known whether the indicator animates.
    if (auto hides = UINibDecodeBool(coder, "hidesWhenStopped")) hidesWhenStopped_ = *hides;
    // Read last, so a start or a hide acts on the decoded style, colour and hiding rule.
    if (UINibDecodeBool(coder, "animating").value_or(false)) {
        startAnimating();
    } else if (hidesWhenStopped_) {
        setHidden(true);
    }
}

void UIActivityIndicatorView::setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style) {
    UIKitCheckMainThread("UIActivityIndicatorView setActivityIndicatorViewStyle");
    style_ = style;
    setNeedsDisplay();
}

void UIActivityIndicatorView::setColor(const std::shared_ptr<UIColor>& color) {
    color_ = color;
    setNeedsDisplay();
}

void UIActivityIndicatorView::setHidesWhenStopped(bool hides) {
    UIKitCheckMainThread("UIActivityIndicatorView setHidesWhenStopped");
    hidesWhenStopped_ = hides;
    // While stopped, the new rule shows or hides the view at once; while animating it waits for
    // stopAnimating.
    if (!animating_) setHidden(hides);
}

void UIActivityIndicatorView::startAnimating() {
    UIKitCheckMainThread("UIActivityIndicatorView startAnimating");
    if (animating_) return;
    animating_ = true;
    started_ = false;
    // Numbers this start. After a quick stop and start the earlier stepper may still be registered
    // with animating_ true again; its old number makes it answer false, so two steppers never
    // drive one view.
    const unsigned run = ++run_;
    setHidden(false);
    // Held weakly, so a running animation does not keep the view alive.
    std::weak_ptr<UIActivityIndicatorView> weak = std::static_pointer_cast<UIActivityIndicatorView>(selfView());
    UIDisplayTickAddStepper([weak, run](NSTimeInterval now) {
        auto view = weak.lock();
        return view && view->run_ == run && view->step(now);
    });
}

void UIActivityIndicatorView::stopAnimating() {
    UIKitCheckMainThread("UIActivityIndicatorView stopAnimating");
    if (!animating_) return;
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

bool UIActivityIndicatorView::step(NSTimeInterval now) {
    if (!animating_) return false;
    // The first step after a start fixes the time the turn counts from.
    if (!started_) {
        started_ = true;
        // Backdates the start by the spokes already turned. With 12 spokes and spoke_ at 3, the
        // start lies a quarter turn back, so this first step works out 3 again and the ring does
        // not jump.
        startTime_ = now - static_cast<double>(spoke_) / (kUIActivityIndicatorSpokes * kUIActivityIndicatorSpeed);
    }
    const double turns = (now - startTime_) * kUIActivityIndicatorSpeed;
    // A hair of slack keeps a step that lands exactly on a boundary from
    // rounding down a spoke.
    const auto steps = static_cast<long>(std::floor(turns * kUIActivityIndicatorSpokes + 1e-9));
    const int spoke = static_cast<int>(steps % kUIActivityIndicatorSpokes);
    // Ticks that fall within the same spoke cost no redraw.
    if (spoke != spoke_) {
        spoke_ = spoke;
        setNeedsDisplay();
    }
    return true;
}

CGSize UIActivityIndicatorView::sizeThatFits(CGSize) {
    const CGFloat side = sizeOfStyle(style_);
    return CGSizeMake(side, side);
}

void UIActivityIndicatorView::drawRect(CGRect) {
    const CGRect area = bounds();
    // An explicit colour wins over the style's own.
    const auto colour = color_                                       ? color_
                        : style_ == UIActivityIndicatorViewStyleGray ? UIColor::grayColor()
                                                                     : UIColor::whiteColor();
    const CGFloat radius = std::min(area.size.width, area.size.height) / 2;
    const CGPoint centre = CGPointMake(CGRectGetMidX(area), CGRectGetMidY(area));
    // The width follows the radius, with a floor of 1.5: a radius of 10 gives 1.8, while one of 5
    // would give 0.9 and gets 1.5.
    const CGFloat width = std::max<CGFloat>(1.5, radius * 0.18);
    for (int i = 0; i < kUIActivityIndicatorSpokes; ++i) {
        // Spoke i points i twelfths of a turn clockwise from straight up;
        // the brightest is the current one, those behind it fade.
        const int behind = (spoke_ - i + kUIActivityIndicatorSpokes) % kUIActivityIndicatorSpokes;
        // With 12 spokes, the current one has alpha 1 and the one 11 behind has 0.25. For spoke_ 2
        // and i 5, behind is (2 - 5 + 12) % 12 = 9, so alpha is about 0.39.
        const CGFloat alpha = 1 - (1 - kFaintestSpoke) * behind / (kUIActivityIndicatorSpokes - 1);
        const CGFloat angle = 2 * std::numbers::pi * i / kUIActivityIndicatorSpokes;
        // y grows downwards, hence the minus: i = 0 gives (0, -1), straight up, and i = 3 of 12
        // gives (1, 0), to the right.
        const CGFloat dx = std::sin(angle), dy = -std::cos(angle);
        auto path = UIBezierPath::bezierPath();
        path->moveToPoint(CGPointMake(centre.x + dx * radius * 0.45, centre.y + dy * radius * 0.45));
        // The round cap adds half a width beyond the end point, so the line stops that much short
        // to stay within the radius.
        path->addLineToPoint(CGPointMake(centre.x + dx * (radius - width / 2), centre.y + dy * (radius - width / 2)));
        path->setLineWidth(width);
        path->setLineCapStyle(kCGLineCapRound);
        colour->colorWithAlphaComponent(alpha)->setStroke();
        path->stroke();
    }
}
