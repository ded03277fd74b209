#include "Misc/DrawingHelper.h"

#include "Misc/LineDrawingView.h"

void DrawingHelper::drawRect(CGRect) {
    if (stickProvider_) drawLines(stickProvider_->sticksForHelper());
}

void DrawingHelper::drawLines(const std::shared_ptr<NSMutableArray>& sticks) { LineDrawingView::strokeRope(sticks); }
