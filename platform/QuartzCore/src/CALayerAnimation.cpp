// The animation side of CALayer: its animations, their begin at the
// transaction's commit and their end timers, the layer's own time,
// presentation layers and implicit actions.
#include <algorithm>
#include <cmath>

#include "CARenderer.h"
#include "CATransactionInternal.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAPropertyAnimation.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransition.h"

// One animation on a layer. Shared with its commit handler and end timer,
// which hold the layer weakly.
struct CALayerAnimationEntry {
    std::string key;
    std::shared_ptr<CAAnimation> animation;  // the layer's own copy
    bool begun = false;
    bool stopped = false;
    std::shared_ptr<NSTimer> endTimer;
    std::shared_ptr<CATransactionGroup> transaction;
    uint64_t serial = 0;                            // tells this entry from every other, for renderings made with it
    std::shared_ptr<const CALayerOldTree> oldTree;  // a transition's: what it fades from
};

struct CALayerAnimations {
    std::vector<std::shared_ptr<CALayerAnimationEntry>> entries;  // in the order added
    std::weak_ptr<CALayer> model;                                 // set on presentation layers
    bool committed = false;      // the layer has been through a commit: its changes have actions
    bool commitPending = false;  // a commit will mark it so
    // The values and sublayers as the last commit after a change left them
    // (no values: never committed since made), and whether a change waits
    // for the next commit to be kept.
    std::shared_ptr<CALayer> committedValues;
    std::vector<std::shared_ptr<CALayer>> committedSublayers;
    bool keepPending = false;
};

namespace {

// Tells the delegate and the transaction that an animation stopped, once.
void stop(CALayerAnimationEntry& entry, bool finished) {
    if (entry.stopped) return;
    entry.stopped = true;
    if (entry.endTimer) entry.endTimer->invalidate();
    entry.endTimer = nullptr;
    if (const auto& delegate = entry.animation->delegate()) delegate->animationDidStop(entry.animation, finished);
    CATransactionAnimationStopped(entry.transaction);
}

void erase(CALayerAnimations& state, const CALayerAnimationEntry* entry) {
    std::erase_if(state.entries, [&](const auto& e) { return e.get() == entry; });
}

}  // namespace

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
    checkThread("animations");
    if (!animation) NSException::raise(NSInvalidArgumentException, "CALayer addAnimation: a nil animation");
    // A key path the layer does not have is refused here rather than at every frame.
    if (const auto* property = dynamic_cast<const CAPropertyAnimation*>(animation.get())) {
        if (!property->keyPath().empty()) (void)valueForKeyPath(property->keyPath());
    }
    if (!animations_) animations_ = std::make_shared<CALayerAnimations>();
    if (!key.empty()) removeAnimationForKey(key);

    auto entry = std::make_shared<CALayerAnimationEntry>();
    entry->key = key;
    entry->animation = animation->copy();
    if (dynamic_cast<const CATransition*>(animation.get())) entry->oldTree = committedTree();
    static uint64_t serials = 0;
    entry->serial = ++serials;
    animations_->entries.push_back(entry);
    changed(true);

    const std::weak_ptr<CALayer> weakLayer = std::static_pointer_cast<CALayer>(self());
    entry->transaction = CATransactionAddAnimation([weakLayer, entry](CFTimeInterval commitTime) {
        if (entry->stopped) return;
        CAAnimation& copy = *entry->animation;
        const auto layer = weakLayer.lock();
        if (copy.beginTime() == 0)
            copy.setBeginTime(layer ? layer->convertTimeFromLayer(commitTime, nullptr) : commitTime);
        entry->begun = true;
        if (layer) layer->changed(true);
        if (const auto& delegate = copy.delegate()) delegate->animationDidStart(entry->animation);
        // The media time of the end, through the layer's time as it is now.
        const CFTimeInterval end = layer ? layer->convertTimeToLayer(copy.endTime(), nullptr) : copy.endTime();
        if (std::isinf(end)) return;
        entry->endTimer = NSTimer::timerWithFireTime(end, 0, false, [weakLayer, entry](const auto&) {
            const auto layer = weakLayer.lock();
            if (layer && entry->animation->isRemovedOnCompletion() && layer->animations_) {
                erase(*layer->animations_, entry.get());
            }
            if (layer) layer->changed(true);
            entry->endTimer = nullptr;
            stop(*entry, true);
        });
        NSRunLoop::mainRunLoop()->addTimer(entry->endTimer, std::string(NSRunLoopCommonModes));
    });
}

std::shared_ptr<CAAnimation> CALayer::animationForKey(const std::string& key) const {
    if (!animations_ || key.empty()) return nullptr;
    for (const auto& entry : animations_->entries) {
        if (entry->key == key) return entry->animation;
    }
    return nullptr;
}

std::vector<std::string> CALayer::animationKeys() const {
    std::vector<std::string> keys;
    if (!animations_) return keys;
    for (const auto& entry : animations_->entries) {
        if (!entry->key.empty()) keys.push_back(entry->key);
    }
    return keys;
}

void CALayer::removeAnimationForKey(const std::string& key) {
    checkThread("animations");
    if (!animations_ || key.empty()) return;
    std::shared_ptr<CALayerAnimationEntry> removed;
    for (const auto& entry : animations_->entries) {
        if (entry->key == key) removed = entry;
    }
    if (!removed) return;
    erase(*animations_, removed.get());
    changed(true);
    stop(*removed, false);
}

void CALayer::removeAllAnimations() {
    checkThread("animations");
    if (!animations_ || animations_->entries.empty()) return;
    const auto entries = std::move(animations_->entries);
    animations_->entries.clear();
    changed(true);
    for (const auto& entry : entries) stop(*entry, false);
}

void CALayer::setBeginTime(CFTimeInterval time) {
    checkThread("beginTime");
    if (!std::isfinite(time)) NSException::raise(NSInvalidArgumentException, "CALayer: invalid begin time");
    beginTime_ = time;
    changed(true);
}

void CALayer::setSpeed(float speed) {
    checkThread("speed");
    if (!std::isfinite(speed) || speed < 0) NSException::raise(NSInvalidArgumentException, "CALayer: invalid speed");
    speed_ = speed;
    changed(true);
}

void CALayer::setTimeOffset(CFTimeInterval offset) {
    checkThread("timeOffset");
    if (!std::isfinite(offset)) NSException::raise(NSInvalidArgumentException, "CALayer: invalid time offset");
    timeOffset_ = offset;
    changed(true);
}

namespace {

// Media time to a layer's time, down from its root.
double fromMediaTime(const CALayer* layer, double time) {
    if (!layer) return time;
    const double parent = fromMediaTime(layer->superlayer(), time);
    return (parent - layer->beginTime()) * layer->speed() + layer->timeOffset();
}

// A layer's time to media time, up to its root.
double toMediaTime(const CALayer* layer, double time) {
    for (; layer; layer = layer->superlayer()) {
        if (layer->speed() == 0) return INFINITY;
        time = (time - layer->timeOffset()) / layer->speed() + layer->beginTime();
    }
    return time;
}

}  // namespace

CFTimeInterval CALayer::convertTimeFromLayer(CFTimeInterval time, const CALayer* layer) const {
    return fromMediaTime(this, toMediaTime(layer, time));
}

CFTimeInterval CALayer::convertTimeToLayer(CFTimeInterval time, const CALayer* layer) const {
    return fromMediaTime(layer, toMediaTime(this, time));
}

std::shared_ptr<CALayer> CALayer::presentationLayer() const { return presentationLayerAtTime(CACurrentMediaTime()); }

std::shared_ptr<CALayer> CALayer::presentationLayerAtTime(CFTimeInterval time) const {
    auto presentation = makeLayerCopy();
    presentation->animations_ = std::make_shared<CALayerAnimations>();
    presentation->animations_->model =
        std::const_pointer_cast<CALayer>(std::static_pointer_cast<const CALayer>(self()));
    if (!animations_) return presentation;
    const CFTimeInterval localTime = convertTimeFromLayer(time, nullptr);
    for (const auto& entry : animations_->entries) {
        const auto* animation = dynamic_cast<const CAPropertyAnimation*>(entry->animation.get());
        if (!entry->begun || !animation || animation->keyPath().empty()) continue;
        const std::string& keyPath = animation->keyPath();
        const id value = animation->presentationValue(presentation->valueForKeyPath(keyPath), localTime);
        presentation->setValueForKeyPath(value, keyPath);
    }
    return presentation;
}

namespace {

// The begun property animation of an entry, or nullptr.
const CAPropertyAnimation* begunPropertyAnimation(const CALayerAnimationEntry& entry) {
    const auto* animation = dynamic_cast<const CAPropertyAnimation*>(entry.animation.get());
    if (!entry.begun || !animation || animation->keyPath().empty()) return nullptr;
    return animation;
}

// Whether a key path names part of where and how a layer is placed, which a
// flat rendering of the layer's own plane does not show.
bool isPlacementKeyPath(const std::string& keyPath) {
    const std::string key = keyPath.substr(0, keyPath.find('.'));
    return key == "position" || key == "anchorPoint" || key == "zPosition" || key == "transform" || key == "opacity";
}

}  // namespace

void CALayer::keepAtNextPass() {
    // Changes off the main thread are refused by the setters; a layer made
    // there (not yet shown) keeps nothing.
    if (!NSThread::isMainThread()) return;
    if (!animations_) animations_ = std::make_shared<CALayerAnimations>();
    CALayerAnimations& state = *animations_;
    // Presentation layers are never shown as a tree of their own.
    if (!state.model.expired() || state.keepPending) return;
    state.keepPending = true;
    // Kept at the next pass of the main run loop, when this pass's changes are
    // committed (not through the transaction: a change that opens none, such
    // as new contents, must not open one).
    const auto weakLayer = std::weak_ptr<CALayer>(std::static_pointer_cast<CALayer>(self()));
    NSRunLoop::mainRunLoop()->performBlock({std::string(NSRunLoopCommonModes)}, [weakLayer] {
        const auto layer = weakLayer.lock();
        if (!layer) return;
        CALayerAnimations& kept = *layer->animations_;
        kept.keepPending = false;
        kept.committedValues = layer->makeLayerCopy();
        kept.committedSublayers = layer->sublayers_;
    });
}

std::shared_ptr<const CALayerOldTree> CALayer::committedTree() const {
    auto tree = std::make_shared<CALayerOldTree>();
    std::vector<const CALayer*> pending = {this};
    while (!pending.empty()) {
        const CALayer* layer = pending.back();
        pending.pop_back();
        if (tree->nodes.contains(layer)) continue;
        CALayerOldTree::Node node;
        const CALayerAnimations* state = layer->animations_.get();
        if (state && state->committedValues) {
            // As the last commit after a change left it (unchanged since, or changed in this transaction).
            node.values = state->committedValues;
            node.sublayers = state->committedSublayers;
        } else if (state && state->keepPending) {
            // Made before the last commit, changed only since: as it was made.
            node.values = layer->makeEmptyLayer();
        } else {
            node.values = layer->makeLayerCopy();
            node.sublayers = layer->sublayers_;
        }
        for (const auto& sublayer : node.sublayers) pending.push_back(sublayer.get());
        if (const auto& mask = node.values->mask()) pending.push_back(mask.get());
        tree->nodes.emplace(layer, std::move(node));
    }
    return tree;
}

std::optional<std::pair<double, std::shared_ptr<const CALayerOldTree>>> CALayer::transitionAt(
    CFTimeInterval time) const {
    if (!animations_) return std::nullopt;
    const CFTimeInterval localTime = convertTimeFromLayer(time, nullptr);
    for (auto entry = animations_->entries.rbegin(); entry != animations_->entries.rend(); ++entry) {
        if (!(*entry)->begun || !(*entry)->oldTree) continue;
        if (const auto progress = (*entry)->animation->progressAtTime(localTime)) {
            return std::make_pair(*progress, (*entry)->oldTree);
        }
    }
    return std::nullopt;
}

std::shared_ptr<CALayer> CALayer::presentationForFrame(CFTimeInterval time) const {
    if (!animations_ || animations_->entries.empty()) return nullptr;
    const CFTimeInterval localTime = convertTimeFromLayer(time, nullptr);
    for (const auto& entry : animations_->entries) {
        const auto* animation = begunPropertyAnimation(*entry);
        if (animation && animation->progressAtTime(localTime)) return presentationLayerAtTime(time);
    }
    return nullptr;
}

bool CALayer::animatesAfter(CFTimeInterval time) const {
    if (!animations_ || animations_->entries.empty()) return false;
    for (const CALayer* layer = this; layer; layer = layer->superlayer()) {
        if (layer->speed() == 0) return false;
    }
    for (const auto& entry : animations_->entries) {
        if (!entry->begun) {
            if (!entry->stopped) return true;
            continue;
        }
        const CAAnimation& animation = *entry->animation;
        if (animation.speed() == 0) continue;
        if (convertTimeToLayer(animation.endTime(), nullptr) > time) return true;
    }
    return false;
}

void CALayer::appendAnimationState(CFTimeInterval time, bool placementToo,
                                   std::vector<std::pair<uint64_t, double>>& state) const {
    if (!animations_) return;
    const CFTimeInterval localTime = convertTimeFromLayer(time, nullptr);
    for (const auto& entry : animations_->entries) {
        // A transition on the layer is drawn where the layer is composed, one below it within its picture.
        if (entry->begun && entry->oldTree && placementToo) {
            if (const auto progress = entry->animation->progressAtTime(localTime)) {
                state.emplace_back(entry->serial, *progress);
            }
            continue;
        }
        const auto* animation = begunPropertyAnimation(*entry);
        if (!animation || (!placementToo && isPlacementKeyPath(animation->keyPath()))) continue;
        if (const auto progress = animation->progressAtTime(localTime)) state.emplace_back(entry->serial, *progress);
    }
}

std::shared_ptr<CALayer> CALayer::modelLayer() {
    if (animations_) {
        if (auto model = animations_->model.lock()) return model;
    }
    return std::static_pointer_cast<CALayer>(self());
}

std::optional<std::shared_ptr<CAAnimation>> CALayerDelegate::actionForLayerForKey(CALayer&, const std::string&) {
    return std::nullopt;
}

std::shared_ptr<CAAnimation> CALayer::actionForKey(const std::string& key) {
    if (const auto delegate = this->delegate()) {
        if (auto answer = delegate->actionForLayerForKey(*this, key)) return *answer;
    }
    auto animation = CABasicAnimation::animationWithKeyPath(key);
    animation->setFromValue(presentationLayer()->valueForKey(key));
    animation->setDuration(CATransaction::animationDuration());
    auto timing = CATransaction::animationTimingFunction();
    animation->setTimingFunction(timing ? timing
                                        : CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionDefault));
    return animation;
}

void CALayer::willChangeAnimatable(const char* key) {
    checkThread(key);
    if (!animations_) animations_ = std::make_shared<CALayerAnimations>();
    CALayerAnimations& state = *animations_;
    // Presentation layers are set by their animations, never animated themselves.
    if (!state.model.expired()) return;
    CATransactionNoteChange();
    if (!state.committed) {
        if (!state.commitPending) {
            state.commitPending = true;
            CATransactionOnCommit([weakState = std::weak_ptr<CALayerAnimations>(animations_)](CFTimeInterval) {
                if (const auto committed = weakState.lock()) committed->committed = true;
            });
        }
        // A new layer has no actions of its own. Once it is in a tree, an
        // action its delegate gives still runs: a view placed and changed in a
        // view-animation block in the pass it was made animates, while the
        // values it was set up with before being placed take effect at once.
        if (!superlayer_ || CATransaction::disableActions()) return;
        if (const auto delegate = this->delegate()) {
            if (auto answer = delegate->actionForLayerForKey(*this, key); answer && *answer) addAnimation(*answer, key);
        }
        return;
    }
    if (CATransaction::disableActions()) return;
    if (const auto action = actionForKey(key)) addAnimation(action, key);
}
