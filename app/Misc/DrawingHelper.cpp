/*
 * Draws a rope it neither owns nor moves: the sticks come from the provider at each drawing,
 * LineDrawingView's static functions do the work, and drawnRope_ carries the last place from
 * displayLayer to setNeedsRopeDisplay.
 */
#include "Misc/DrawingHelper.h"

#include "Misc/LineDrawingView.h"

void DrawingHelper::setNeedsRopeDisplay() { LineDrawingView::markRopeForDisplay(*this, drawnRope_); }

bool DrawingHelper::displayLayer(CALayer& layer) {
    if (&layer != this->layer().get()) return false;
    return LineDrawingView::displayRope(*this, layer, drawnRope_,
                                        stickProvider_ ? stickProvider_->sticksForHelper() : nullptr);
}

void DrawingHelper::drawRect(CGRect) {
    if (stickProvider_) drawLines(stickProvider_->sticksForHelper());
}

void DrawingHelper::drawLines(const std::shared_ptr<NSMutableArray>& sticks) { LineDrawingView::strokeRope(sticks); }
