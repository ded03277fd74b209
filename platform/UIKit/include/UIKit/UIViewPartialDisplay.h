// Redrawing part of a view. A view marked for display only in rectangles
// (setNeedsDisplayInRect) redraws only their union, grown to whole pixels:
// drawRect gets it, with the context clipped to it and cleared there, and
// draws into the backing image the view keeps from its last drawing, when
// that image is still the layer's, nothing else holds it, and the bounds and
// scale are unchanged. Otherwise, and after setNeedsDisplay, the whole view is
// drawn into a new image.
#pragma once

#include "CoreGraphics/CGGeometry.h"

class CALayer;
class UIView;

// For a view's displayLayer override that learns only while drawing what it
// will show (its drawing moves things): draws the part marked for display
// and rect, as UIView::displayLayer draws the part marked.
bool UIViewDisplayLayerIncludingRect(UIView& view, CALayer& layer, CGRect rect);
