// The flip view: each print cuts the rendered picture into two halves and
// lays a new frame built from them on top of the deck; the engine turns one
// half of the top frame and asks the view to re-stack the deck.
//
// A frame's layers: its root, a sublayer of the view's layer above every
// earlier frame's root; under it the first half, then the second half (for
// type 0 the top and bottom halves, for type 1 the left and right halves),
// placed at the view's centre and anchored on the centre line; under each
// half four faces of the half's size: the front face (the half's piece of
// the picture), the front shade (black, transparent), the back face (empty,
// turned by a half-turn about the turning axis) and the back shade (black,
// transparent, turned the same). The frame's animationImages are the second
// half, then the first half.
#pragma once

#include <memory>
#include <string>

#include "animation/GenericAnimationView.h"

class FlipView : public GenericAnimationView {
public:
    explicit FlipView(int animationType) : GenericAnimationView(animationType) {}
    std::string className() const override { return "FlipView"; }

    static std::shared_ptr<FlipView> initWithAnimationType(int type, CGRect frame);
    // The base init step, then two pieces per picture for types 0 and 1.
    void initWithFrame(CGRect frame) override;

    // The corner radius of the faces of frames printed afterwards.
    CGFloat sublayerCornerRadius() const { return sublayerCornerRadius_; }
    void setSublayerCornerRadius(CGFloat radius) { sublayerCornerRadius_ = radius; }

    // The base rendering, then a new frame on top of the deck. NO (and no new
    // frame) when the rendering gives no picture or the type is neither 0 nor 1.
    // Without text the halves are cut from the given image itself, which
    // fills them when it is s W x s H pixels (s the screen's scale).
    bool printText(const std::shared_ptr<NSString>& text, const std::shared_ptr<UIImage>& image,
                   const std::shared_ptr<UIColor>& backgroundColor, const std::shared_ptr<UIColor>& textColor) override;
    // Re-stacks the deck for a pair of (direction, step code):
    //   (2, 1) raises the bottom frame directly above the below-top frame (3 frames or more);
    //   (2, 2) puts the bottom frame back directly below the second frame (3 frames or more);
    //   (2, 3) moves the bottom frame to the top, layer and deck;
    //   (1, 3) moves the top frame to the bottom, layer and deck;
    // any other pair, fewer than two frames or a view not cut in two does nothing.
    void rearrangeLayers(int direction, int stepCode) override;
    // An empty hook.
    void addOverlay() {}

private:
    CGFloat sublayerCornerRadius_ = 0;
};
