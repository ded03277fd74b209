// One frame of a flip deck: a root layer holding the frame's two half layers.
// The view that owns the deck adds the root to its own layer; the halves are
// the root's sublayers, and animationImages lists them in the order the view
// gave them to addLayers (a flip view gives the second half, then the first).
#pragma once

#include <memory>
#include <vector>

#include "Foundation/NSObject.h"

class CALayer;

class AnimationFrame : public NSObject {
public:
    // A new plain root layer and an empty list of halves.
    AnimationFrame();
    static std::shared_ptr<AnimationFrame> make() { return std::make_shared<AnimationFrame>(); }
    ~AnimationFrame() override;

    std::string className() const override { return "AnimationFrame"; }

    const std::shared_ptr<CALayer>& rootAnimationLayer() const { return rootAnimationLayer_; }
    void setRootAnimationLayer(std::shared_ptr<CALayer> layer) { rootAnimationLayer_ = std::move(layer); }
    std::vector<std::shared_ptr<CALayer>>& animationImages() { return animationImages_; }
    const std::vector<std::shared_ptr<CALayer>>& animationImages() const { return animationImages_; }
    void setAnimationImages(std::vector<std::shared_ptr<CALayer>> layers) { animationImages_ = std::move(layers); }
    int lastIndex() const { return lastIndex_; }
    void setLastIndex(int index) { lastIndex_ = index; }

    // Appends the layers to animationImages in the given order (nil entries are
    // skipped), then records in lastIndex how many sublayers the superlayer of
    // the first one holds (0 when it has none).
    void addLayers(const std::vector<std::shared_ptr<CALayer>>& layers);
    // Moves this frame's root directly below the other frame's root, in the
    // other root's superlayer. Nothing when either is missing or the other root
    // has no superlayer.
    void sendFrameToBack(const std::shared_ptr<AnimationFrame>& frame);
    // Moves this frame's root directly above the other frame's root, in this
    // root's superlayer. Nothing when either is missing, this root has no
    // superlayer or the other root is not in it.
    void sendFrameToFront(const std::shared_ptr<AnimationFrame>& frame);

private:
    std::shared_ptr<CALayer> rootAnimationLayer_;
    std::vector<std::shared_ptr<CALayer>> animationImages_;
    int lastIndex_ = 0;
};
