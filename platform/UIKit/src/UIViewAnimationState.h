// What views ask the view-animation code. The animation code installs its
// state object when it first opens an animation block; until then no block
// was ever open, nothing animates and views need nothing from it.
#pragma once

#include <memory>
#include <optional>
#include <string>

class CAAnimation;
class CALayer;
class UIView;

class UIViewAnimationState {
public:
    virtual ~UIViewAnimationState() = default;

    // The action for a change of key of view's layer: inside an open
    // animation block (with animations enabled) the block's animation, or nil
    // for none; nullopt when no block is open (the view then answers "no action").
    virtual std::optional<std::shared_ptr<CAAnimation>> actionForLayer(UIView& view, CALayer& layer,
                                                                       const std::string& key) = 0;
    // Whether view animates now in a block without the allow-user-interaction
    // option (hit testing passes over it).
    virtual bool blocksInteraction(const UIView& view) const = 0;

    // The installed state, nil before any (defined with the views).
    static UIViewAnimationState* current();
    // Installs the state (kept for the process's life).
    static void install(UIViewAnimationState* state);
};
