// Shorthands for single parts of a view's frame, anchored resizing and
// scaling, and placement on whole points.
//
// Getters read the frame as it is. Every setter builds the new frame from the
// current one, rounds it with CGRectIntegral (origin down, far edges up) and
// sets it, so a view laid out with these always sits on whole points.
#pragma once

#include "CoreGraphics/CGGeometry.h"

class UIView;

// Anchors of the anchored operations: the points of a 3 x 3 grid over the
// view in reading order. The anchor stays in place while the view changes size.
enum UIViewFrameAnchor : int {
    UIViewFrameAnchorTopLeft = 1,
    UIViewFrameAnchorTopCenter = 2,
    UIViewFrameAnchorTopRight = 3,
    UIViewFrameAnchorMiddleLeft = 4,
    UIViewFrameAnchorCenter = 5,
    UIViewFrameAnchorMiddleRight = 6,
    UIViewFrameAnchorBottomLeft = 7,
    UIViewFrameAnchorBottomCenter = 8,
    UIViewFrameAnchorBottomRight = 9,
};

CGPoint frameOrigin(const UIView& view);
CGSize frameSize(const UIView& view);
CGFloat frameX(const UIView& view);
CGFloat frameY(const UIView& view);
CGFloat frameWidth(const UIView& view);
CGFloat frameHeight(const UIView& view);
// x + width.
CGFloat frameXRight(const UIView& view);
// y + height.
CGFloat frameYBottom(const UIView& view);
// Beware the names: this answers half the WIDTH and frameWidthHalf half the
// HEIGHT. That is how they are defined; nothing in the app calls either, and
// the swap is kept rather than changing what a caller would get.
CGFloat frameHeightHalf(const UIView& view);
// Half the HEIGHT (see frameHeightHalf).
CGFloat frameWidthHalf(const UIView& view);
// The centre with each coordinate truncated toward zero.
CGPoint centerIntegral(const UIView& view);

void setFrameOrigin(UIView& view, CGPoint origin);
void setFrameSize(UIView& view, CGSize size);
void setFrameX(UIView& view, CGFloat x);
void setFrameY(UIView& view, CGFloat y);
void setFrameWidth(UIView& view, CGFloat width);
void setFrameHeight(UIView& view, CGFloat height);
// Moves the view so that its right edge is at right (size kept).
void setFrameXRight(UIView& view, CGFloat right);
// Moves the view so that its bottom edge is at bottom (size kept).
void setFrameYBottom(UIView& view, CGFloat bottom);
// Sets the centre, then rounds the resulting frame.
void setCenterIntegral(UIView& view, CGPoint center);

// New width, keeping the anchor's column in place: anchors 3, 6, 9 keep the
// right edge, 1, 4, 7 the left edge, any other value the horizontal centre.
void setWidth(UIView& view, float width, int anchor);
// New height, keeping the anchor's row in place: anchors 7, 8, 9 keep the
// bottom edge, 4, 5, 6 the vertical centre, any other value the top edge.
void setHeight(UIView& view, float height, int anchor);
// Scales the size by factor (in 32-bit floats) about the anchor; anchor 1 and
// values outside 2 ... 9 keep the origin.
void scaleWithFactor(UIView& view, float factor, int anchor);

// (a.x + b.x, a.y + b.y).
CGPoint CGPointAddPoint(CGPoint a, CGPoint b);
