// A transparent view that draws the loader's first rope, so that rope can lie
// behind the card while the physics view draws the second one in front.
#pragma once

#include <memory>
#include <string>

#include "UIKit/UIView.h"

class LineDrawingView;
class NSMutableArray;

class DrawingHelper : public UIView {
public:
    // The physics view whose first rope this view draws.
    const std::shared_ptr<LineDrawingView>& stickProvider() const { return stickProvider_; }
    void setStickProvider(std::shared_ptr<LineDrawingView> provider) { stickProvider_ = std::move(provider); }

    // Marks the rope's last drawn place for display (the whole view before
    // the first drawing); the drawing adds its new place.
    void setNeedsRopeDisplay();
    // Draws the provider's first rope; nothing without a provider.
    void drawRect(CGRect rect) override;
    void drawLines(const std::shared_ptr<NSMutableArray>& sticks);

    std::string className() const override { return "DrawingHelper"; }

    // Draws the marked part widened to the rope's old and new places.
    bool displayLayer(CALayer& layer) override;

private:
    std::shared_ptr<LineDrawingView> stickProvider_;
    // Where the rope was last drawn.
    CGRect drawnRope_ = CGRectNull;
};
