// Placing a view by its edges and in the middle of its superview.
//
// The single-part getters and setters (frameOrigin, frameX, setFrameX, ...)
// are the frame shorthands of UIView+frameExtra.h, which this header brings
// in: one definition for both, so every such setter lands on whole points.
#pragma once

#include <memory>

#include "CoreGraphics/CGGeometry.h"
#include "UIExtentions/UIView+frameExtra.h"

class UIView;

// x + width.
CGFloat frameRight(const UIView& view);
// y + height.
CGFloat frameBottom(const UIView& view);
// Moves the view so that its right / bottom edge is at the value (size kept).
void setFrameRight(UIView& view, CGFloat right);
void setFrameBottom(UIView& view, CGFloat bottom);

// x := (superview's bounds width - own width) x 0.5, truncated to a whole
// number; y alike; moveToCenterOfSuperview does both. Nothing happens to a
// view without a superview.
void centerHorizontallyInSuperview(UIView& view);
void centerVerticallyInSuperview(UIView& view);
void moveToCenterOfSuperview(UIView& view);

// Places subview in the middle of view's bounds the same way, then adds it.
void addCenteredSubview(UIView& view, const std::shared_ptr<UIView>& subview);
