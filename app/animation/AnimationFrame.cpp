/*
 * Keeps a frame's half layers and moves its root layer next to another frame's root. Both moves
 * take the root out of its superlayer and insert it again beside the other root; they test their
 * conditions first, so a refused move leaves the layers as they were.
 */
#include "animation/AnimationFrame.h"

#include <algorithm>

#include "QuartzCore/CALayer.h"

AnimationFrame::AnimationFrame() : rootAnimationLayer_(CALayer::layer()) {}

AnimationFrame::~AnimationFrame() { animationImages_.clear(); }

void AnimationFrame::addLayers(const std::vector<std::shared_ptr<CALayer>>& layers) {
    for (const auto& layer : layers) {
        if (layer) animationImages_.push_back(layer);
    }
    // A leading nil entry is passed over here too: for {nil, A} the count comes from A's
    // superlayer.
    const auto first = std::find_if(layers.begin(), layers.end(), [](const auto& layer) { return layer != nullptr; });
    CALayer* superlayer = first == layers.end() ? nullptr : (*first)->superlayer();
    lastIndex_ = superlayer ? static_cast<int>(superlayer->sublayers().size()) : 0;
}

// Whether layer is one of parent's sublayers.
static bool holds(const CALayer& parent, const CALayer* layer) {
    return std::any_of(parent.sublayers().begin(), parent.sublayers().end(),
                       [layer](const auto& sublayer) { return sublayer.get() == layer; });
}

void AnimationFrame::sendFrameToBack(const std::shared_ptr<AnimationFrame>& frame) {
    if (!frame || frame.get() == this || !frame->rootAnimationLayer_ || !rootAnimationLayer_) return;
    // The other root's superlayer is used, so this root may change parents or get its first one;
    // sendFrameToFront stays within this root's own superlayer.
    CALayer* superlayer = frame->rootAnimationLayer_->superlayer();
    if (!superlayer) return;
    auto keep = superlayer->self();  // the superlayer stays alive while the root moves
    rootAnimationLayer_->removeFromSuperlayer();
    superlayer->insertSublayerBelow(rootAnimationLayer_, frame->rootAnimationLayer_.get());
}

void AnimationFrame::sendFrameToFront(const std::shared_ptr<AnimationFrame>& frame) {
    if (!frame || frame.get() == this || !frame->rootAnimationLayer_ || !rootAnimationLayer_) return;
    CALayer* superlayer = rootAnimationLayer_->superlayer();
    if (!superlayer || !holds(*superlayer, frame->rootAnimationLayer_.get())) return;
    auto keep = superlayer->self();
    rootAnimationLayer_->removeFromSuperlayer();
    superlayer->insertSublayerAbove(rootAnimationLayer_, frame->rootAnimationLayer_.get());
}
