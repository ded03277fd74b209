/*
 * Clips a view to a rounded outline by giving its layer a shape layer as mask, which replaces the
 * mask set before.
 */
#include "UIExtentions/UIView+RoundCorners.h"

#include "QuartzCore/CAShapeLayer.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIView.h"

void setRadius(UIView& view, CGFloat radius, unsigned corners) {
    CGRect bounds = view.bounds();
    auto path = UIBezierPath::bezierPathWithRoundedRect(bounds, corners, CGSizeMake(radius, radius));
    auto mask = CAShapeLayer::layer();
    // A mask is positioned in its layer's own coordinates, hence the bounds and not the view's
    // frame.
    mask->setFrame(bounds);
    mask->setPath(path->CGPath());
    view.layer()->setMask(mask);
}
