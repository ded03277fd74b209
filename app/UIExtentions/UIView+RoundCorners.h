// Rounding chosen corners of a view.
#pragma once

#include "CoreGraphics/CGGeometry.h"

class UIView;

// Masks the view's layer with a shape layer over its bounds whose path is the
// bounds with the given corners (a mask of UIRectCorner) rounded by radius in
// both directions. The mask is made for the bounds of now: call again after
// a resize.
void setRadius(UIView& view, CGFloat radius, unsigned corners);
