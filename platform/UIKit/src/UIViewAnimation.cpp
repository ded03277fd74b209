// View animations: blocks of changes that views' layers animate.
//
// A block (animateWithDuration, transitionWithView, or beginAnimations up to
// commitAnimations) is open while the code that makes its changes runs. A
// change of an animatable property of a view's layer asks the view for an
// action (UIView::actionForLayerForKey), and the innermost open block answers
// with a basic animation of the change, which the layer adds under the
// property's key and begins at the commit of the current transaction. The
// block is the delegate of the animations it made: when the last of them has
// stopped, its completion (and its animation delegate's did-stop selector)
// runs on the main run loop.
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAMediaTiming.h"
#include "QuartzCore/CAMediaTimingFunction.h"
#include "UIDisplayTick.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIViewAnimationSelectors.h"
#include "UIKitMainThread.h"
#include "UIViewAnimationState.h"

namespace {

// The options this system builds; the transition styles are checked apart.
constexpr UIViewAnimationOptions kCurveMask = 3 << 16;
constexpr UIViewAnimationOptions kTransitionMask = 7 << 20;
constexpr UIViewAnimationOptions kKnownOptions =
    UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionAllowUserInteraction |
    UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionOverrideInheritedDuration |
    UIViewAnimationOptionOverrideInheritedCurve | kCurveMask | kTransitionMask;

// A begin/commit block runs for 0.2 s unless told otherwise, as on the phone.
constexpr NSTimeInterval kDefaultBlockDuration = 0.2;

std::shared_ptr<CAMediaTimingFunction> timingFunctionFor(UIViewAnimationCurve curve) {
    switch (curve) {
        case UIViewAnimationCurve::EaseIn:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseIn);
        case UIViewAnimationCurve::EaseOut:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseOut);
        case UIViewAnimationCurve::Linear:
            return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear);
        case UIViewAnimationCurve::EaseInOut:
            break;
    }
    return CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut);
}

void checkInterval(NSTimeInterval seconds, const char* method, const char* what) {
    if (!std::isfinite(seconds) || seconds < 0) {
        NSException::raise(NSInvalidArgumentException, std::string("UIView ") + method + ": the " + what + " " +
                                                           std::to_string(seconds) +
                                                           " is not a finite number of seconds of at least 0");
    }
}

// One animation block: its settings, and what waits for its animations.
class AnimationBlock final : public CAAnimationDelegate, public std::enable_shared_from_this<AnimationBlock> {
public:
    NSTimeInterval duration = kDefaultBlockDuration;
    NSTimeInterval delay = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut;
    bool beginsFromCurrentState = false;
    bool allowsUserInteraction = false;
    bool layoutsSubviews = false;
    // Opened by beginAnimations, so closed by commitAnimations.
    bool named = false;
    std::string animationID;
    void* context = nullptr;
    // Held until the block has ended, so that its selectors reach it.
    id delegate;
    UIViewAnimationWillStartSelector willStartSelector;
    UIViewAnimationDidStopSelector didStopSelector;
    std::function<void(bool finished)> completion;

    // The animation of a change of key of view's layer, made now, before the
    // change: from the value the layer shows (begin from current state) or
    // from its model value, to the model value, which the change is about to
    // set. The layer adds it under the key, replacing (and stopping) one that
    // runs there. Only begin-from-current-state starts such a replacement
    // where the old animation shows the property; without it the new one
    // starts where the old one was heading (its model value), as on the
    // phone, so that the option keeps its meaning.
    std::shared_ptr<CAAnimation> animationFor(UIView& view, CALayer& layer, const std::string& key) {
        // A block of no duration changes at once.
        if (duration <= 0) return nullptr;
        auto animation = CABasicAnimation::animationWithKeyPath(key);
        animation->setFromValue(beginsFromCurrentState ? layer.presentationLayer()->valueForKey(key)
                                                       : layer.valueForKey(key));
        animation->setDuration(duration);
        animation->setTimingFunction(timingFunctionFor(curve));
        if (delay > 0) {
            // Waits in the layer's time, showing the value it starts from meanwhile.
            animation->setBeginTime(layer.convertTimeFromLayer(CACurrentMediaTime() + delay, nullptr));
            animation->setFillMode(std::string(kCAFillModeBackwards));
        }
        animation->setDelegate(shared_from_this());
        // The frames of a shown window follow the animation (a layer changed
        // directly, not through its view, asks for none itself).
        UIDisplayTickRequest();
        ++running_;
        animated_ = true;
        if (layoutsSubviews) changedViews_.push_back(std::static_pointer_cast<UIView>(view.shared_from_this()));
        return animation;
    }

    // The block's code has run: lays out the views it changed when asked to
    // (still inside the block, so that the layout animates with it).
    void layOut() {
        if (!layoutsSubviews) return;
        const auto views = std::move(changedViews_);
        changedViews_.clear();
        for (const auto& weakView : views) {
            if (const auto view = weakView.lock()) view->layoutIfNeeded();
        }
    }

    // The block is closed: it ends once its animations have stopped (on the
    // next pass when it made none).
    void close() {
        closed_ = true;
        endIfDone();
    }

    void animationDidStart(const std::shared_ptr<CAAnimation>&) override { announceStart(); }

    void animationDidStop(const std::shared_ptr<CAAnimation>&, bool finished) override {
        if (running_ > 0) --running_;
        if (finished) finishedAny_ = true;
        endIfDone();
    }

private:
    // The will-start selector, queued once: when the first animation begins,
    // or just before the end of a block that animated nothing.
    void announceStart() {
        if (startAnnounced_) return;
        startAnnounced_ = true;
        NSRunLoop::mainRunLoop()->performBlock([block = shared_from_this()] {
            if (block->delegate && block->willStartSelector.perform) {
                block->willStartSelector.perform(block->delegate, block->animationID, block->context);
            }
        });
    }

    void endIfDone() {
        if (!closed_ || running_ > 0 || ended_) return;
        ended_ = true;
        // Finished unless every animation it made was stopped before its end.
        const bool finished = !animated_ || finishedAny_;
        announceStart();
        NSRunLoop::mainRunLoop()->performBlock([block = shared_from_this(), finished] {
            auto delegate = std::move(block->delegate);
            auto completion = std::move(block->completion);
            block->delegate = nullptr;
            block->completion = nullptr;
            if (delegate && block->didStopSelector.perform) {
                block->didStopSelector.perform(delegate, block->animationID, finished, block->context);
            }
            if (completion) completion(finished);
        });
    }

    std::vector<std::weak_ptr<UIView>> changedViews_;
    std::size_t running_ = 0;
    bool animated_ = false;
    bool finishedAny_ = false;
    bool closed_ = false;
    bool startAnnounced_ = false;
    bool ended_ = false;
};

class ViewAnimations final : public UIViewAnimationState {
public:
    // Innermost last.
    std::vector<std::shared_ptr<AnimationBlock>> open;
    bool enabled = true;

    std::optional<std::shared_ptr<CAAnimation>> actionForLayer(UIView& view, CALayer& layer,
                                                               const std::string& key) override {
        if (open.empty()) return std::nullopt;
        if (!enabled) return std::shared_ptr<CAAnimation>();
        return open.back()->animationFor(view, layer, key);
    }

    bool blocksInteraction(const UIView& view) const override {
        const auto& layer = view.layer();
        if (!layer) return false;
        for (const auto& key : layer->animationKeys()) {
            const auto animation = layer->animationForKey(key);
            const auto block = animation ? std::dynamic_pointer_cast<AnimationBlock>(animation->delegate()) : nullptr;
            if (block && !block->allowsUserInteraction) return true;
        }
        return false;
    }

    // A new block, nested blocks taking their enclosing block's duration and curve.
    std::shared_ptr<AnimationBlock> makeBlock() const {
        auto block = std::make_shared<AnimationBlock>();
        if (!open.empty()) {
            block->duration = open.back()->duration;
            block->curve = open.back()->curve;
        }
        return block;
    }

    // The innermost open block; none outside blocks, where the settings are
    // ignored, as on the phone.
    AnimationBlock* innermost() { return open.empty() ? nullptr : open.back().get(); }

    // Runs a block's code with the block open, then closes it, also when the
    // code raises (the changes made up to then animate as usual).
    void run(const std::shared_ptr<AnimationBlock>& block, const std::function<void()>& animations) {
        open.push_back(block);
        try {
            animations();
        } catch (...) {
            finish(block);
            throw;
        }
        finish(block);
    }

    void finish(const std::shared_ptr<AnimationBlock>& block) {
        block->layOut();
        std::erase(open, block);
        block->close();
    }
};

ViewAnimations& viewAnimations() {
    static ViewAnimations state;
    static const bool installed = (UIViewAnimationState::install(&state), true);
    (void)installed;
    return state;
}

void runBlock(const char* method, NSTimeInterval duration, NSTimeInterval delay, UIViewAnimationOptions options,
              std::function<void()> animations, std::function<void(bool)> completion) {
    checkInterval(duration, method, "duration");
    checkInterval(delay, method, "delay");
    if (!animations)
        NSException::raise(NSInvalidArgumentException, std::string("UIView ") + method + ": no animations");
    if ((options & ~kKnownOptions) != 0) {
        NSException::raise(NSInvalidArgumentException, std::string("UIView ") + method +
                                                           ": unsupported animation options " +
                                                           std::to_string(options & ~kKnownOptions));
    }
    auto& state = viewAnimations();
    auto block = state.makeBlock();
    // A nested block animates with its enclosing block's duration and curve
    // unless its options override them, as on the phone.
    if (state.open.empty() || (options & UIViewAnimationOptionOverrideInheritedDuration)) block->duration = duration;
    if (state.open.empty() || (options & UIViewAnimationOptionOverrideInheritedCurve)) {
        block->curve = static_cast<UIViewAnimationCurve>((options & kCurveMask) >> 16);
    }
    block->delay = delay;
    block->beginsFromCurrentState = (options & UIViewAnimationOptionBeginFromCurrentState) != 0;
    block->allowsUserInteraction = (options & UIViewAnimationOptionAllowUserInteraction) != 0;
    block->layoutsSubviews = (options & UIViewAnimationOptionLayoutSubviews) != 0;
    block->completion = std::move(completion);
    state.run(block, animations);
}

}  // namespace

void UIView::animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, UIViewAnimationOptions options,
                                 std::function<void()> animations, std::function<void(bool finished)> completion) {
    UIKitCheckMainThread("UIView animateWithDuration");
    if ((options & kTransitionMask) != 0) {
        NSException::raise(NSInvalidArgumentException,
                           "UIView animateWithDuration: a transition style is no option "
                           "of an animation block");
    }
    runBlock("animateWithDuration", duration, delay, options, std::move(animations), std::move(completion));
}

void UIView::animateWithDuration(NSTimeInterval duration, std::function<void()> animations,
                                 std::function<void(bool finished)> completion) {
    animateWithDuration(duration, 0, 0, std::move(animations), std::move(completion));
}

void UIView::animateWithDuration(NSTimeInterval duration, std::function<void()> animations) {
    animateWithDuration(duration, 0, 0, std::move(animations), nullptr);
}

void UIView::transitionWithView(const std::shared_ptr<UIView>& view, NSTimeInterval duration,
                                UIViewAnimationOptions options, std::function<void()> animations,
                                std::function<void(bool finished)> completion) {
    UIKitCheckMainThread("UIView transitionWithView");
    if (!view) NSException::raise(NSInvalidArgumentException, "UIView transitionWithView: a nil view");
    // The transition styles (flips, curls, the cross-dissolve of the view's
    // picture) are not built: refused rather than run as a plain block.
    if ((options & kTransitionMask) != UIViewAnimationOptionTransitionNone) {
        NSException::raise(NSInvalidArgumentException, "UIView transitionWithView: unsupported transition style " +
                                                           std::to_string((options & kTransitionMask) >> 20));
    }
    runBlock("transitionWithView", duration, 0, options, std::move(animations), std::move(completion));
}

void UIView::beginAnimations(const std::string& animationID, void* context) {
    UIKitCheckMainThread("UIView beginAnimations");
    auto& state = viewAnimations();
    auto block = state.makeBlock();
    block->named = true;
    block->animationID = animationID;
    block->context = context;
    state.open.push_back(std::move(block));
}

void UIView::commitAnimations() {
    UIKitCheckMainThread("UIView commitAnimations");
    auto& state = viewAnimations();
    for (auto it = state.open.rbegin(); it != state.open.rend(); ++it) {
        if ((*it)->named) {
            const auto block = *it;
            state.finish(block);
            return;
        }
    }
    // A commit without its begin does nothing, as on the phone.
}

void UIView::setAnimationDuration(NSTimeInterval duration) {
    UIKitCheckMainThread("UIView setAnimationDuration");
    checkInterval(duration, "setAnimationDuration", "duration");
    if (auto* block = viewAnimations().innermost()) block->duration = duration;
}

void UIView::setAnimationDelay(NSTimeInterval delay) {
    UIKitCheckMainThread("UIView setAnimationDelay");
    checkInterval(delay, "setAnimationDelay", "delay");
    if (auto* block = viewAnimations().innermost()) block->delay = delay;
}

void UIView::setAnimationCurve(UIViewAnimationCurve curve) {
    UIKitCheckMainThread("UIView setAnimationCurve");
    if (auto* block = viewAnimations().innermost()) block->curve = curve;
}

void UIView::setAnimationBeginsFromCurrentState(bool fromCurrentState) {
    UIKitCheckMainThread("UIView setAnimationBeginsFromCurrentState");
    if (auto* block = viewAnimations().innermost()) block->beginsFromCurrentState = fromCurrentState;
}

void UIView::setAnimationDelegate(const id& delegate) {
    UIKitCheckMainThread("UIView setAnimationDelegate");
    if (auto* block = viewAnimations().innermost()) block->delegate = delegate;
}

void UIView::setAnimationWillStartSelector(UIViewAnimationWillStartSelector selector) {
    UIKitCheckMainThread("UIView setAnimationWillStartSelector");
    if (auto* block = viewAnimations().innermost()) block->willStartSelector = std::move(selector);
}

void UIView::setAnimationDidStopSelector(UIViewAnimationDidStopSelector selector) {
    UIKitCheckMainThread("UIView setAnimationDidStopSelector");
    if (auto* block = viewAnimations().innermost()) block->didStopSelector = std::move(selector);
}

void UIView::setAnimationsEnabled(bool enabled) {
    UIKitCheckMainThread("UIView setAnimationsEnabled");
    viewAnimations().enabled = enabled;
}

bool UIView::areAnimationsEnabled() {
    UIKitCheckMainThread("UIView areAnimationsEnabled");
    return viewAnimations().enabled;
}
