// The animation side of CALayer: its animations, their begin at the
// transaction's commit and their end timers, presentation layers, and the
// key-value coding of the properties animations change.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "CATransactionInternal.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "QuartzCore/CABasicAnimation.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CAPropertyAnimation.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/NSValue+CATransform3D.h"

// One animation on a layer. Shared with its commit handler and end timer,
// which hold the layer weakly.
struct CALayerAnimationEntry {
    std::string key;
    std::shared_ptr<CAAnimation> animation;  // the layer's own copy
    bool begun = false;
    bool stopped = false;
    std::shared_ptr<NSTimer> endTimer;
    std::shared_ptr<CATransactionGroup> transaction;
};

struct CALayerAnimations {
    std::vector<std::shared_ptr<CALayerAnimationEntry>> entries;  // in the order added
    std::weak_ptr<CALayer> model;                                 // set on presentation layers
    bool committed = false;      // the layer has been through a commit: its changes have actions
    bool commitPending = false;  // a commit will mark it so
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

// The fields of boxed points, sizes and rectangles that key paths reach.
id field(const id& value, const std::string& name) {
    const auto* boxed = dynamic_cast<const NSValue*>(value.get());
    if (boxed && boxed->holds(kCGPointObjCType)) {
        const CGPoint p = CGPointValue(*boxed);
        if (name == "x") return NSNumber::numberWithDouble(p.x);
        if (name == "y") return NSNumber::numberWithDouble(p.y);
    } else if (boxed && boxed->holds(kCGSizeObjCType)) {
        const CGSize s = CGSizeValue(*boxed);
        if (name == "width") return NSNumber::numberWithDouble(s.width);
        if (name == "height") return NSNumber::numberWithDouble(s.height);
    } else if (boxed && boxed->holds(kCGRectObjCType)) {
        const CGRect r = CGRectValue(*boxed);
        if (name == "origin") return valueWithCGPoint(r.origin);
        if (name == "size") return valueWithCGSize(r.size);
    }
    return nullptr;
}

double numberOf(const id& value, const std::string& keyPath) {
    const auto number = as<NSNumber>(value);
    if (!number) NSException::raise(NSInvalidArgumentException, "CALayer: " + keyPath + " takes a number");
    return number->doubleValue();
}

// value with its field name replaced by fieldValue.
id withField(const id& value, const std::string& name, const id& fieldValue, const std::string& keyPath) {
    const auto* boxed = dynamic_cast<const NSValue*>(value.get());
    if (boxed && boxed->holds(kCGPointObjCType)) {
        CGPoint p = CGPointValue(*boxed);
        if (name == "x") return p.x = numberOf(fieldValue, keyPath), valueWithCGPoint(p);
        if (name == "y") return p.y = numberOf(fieldValue, keyPath), valueWithCGPoint(p);
    } else if (boxed && boxed->holds(kCGSizeObjCType)) {
        CGSize s = CGSizeValue(*boxed);
        if (name == "width") return s.width = numberOf(fieldValue, keyPath), valueWithCGSize(s);
        if (name == "height") return s.height = numberOf(fieldValue, keyPath), valueWithCGSize(s);
    } else if (boxed && boxed->holds(kCGRectObjCType)) {
        const auto part = as<NSValue>(fieldValue);
        CGRect r = CGRectValue(*boxed);
        if (name == "origin" && part) return r.origin = CGPointValue(*part), valueWithCGRect(r);
        if (name == "size" && part) return r.size = CGSizeValue(*part), valueWithCGRect(r);
    }
    NSException::raise(NSInvalidArgumentException, "CALayer: cannot set the key path " + keyPath);
}

std::vector<std::string> split(const std::string& keyPath) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    for (std::size_t dot; (dot = keyPath.find('.', start)) != std::string::npos; start = dot + 1) {
        keys.push_back(keyPath.substr(start, dot - start));
    }
    keys.push_back(keyPath.substr(start));
    return keys;
}

template <class T>
T unbox(const id& value, const std::string& key);

template <>
double unbox<double>(const id& value, const std::string& key) {
    return numberOf(value, key);
}
template <>
bool unbox<bool>(const id& value, const std::string& key) {
    return numberOf(value, key) != 0;
}
// The NSValue a key takes; raises NSInvalidArgumentException for anything else.
const NSValue& boxed(const id& value, const std::string& key, const char* what) {
    const auto* boxedValue = dynamic_cast<const NSValue*>(value.get());
    if (!boxedValue) NSException::raise(NSInvalidArgumentException, "CALayer: " + key + " takes " + what);
    return *boxedValue;
}
template <>
CGPoint unbox<CGPoint>(const id& value, const std::string& key) {
    return CGPointValue(boxed(value, key, "a point"));
}
template <>
CGSize unbox<CGSize>(const id& value, const std::string& key) {
    return CGSizeValue(boxed(value, key, "a size"));
}
template <>
CGRect unbox<CGRect>(const id& value, const std::string& key) {
    return CGRectValue(boxed(value, key, "a rectangle"));
}
template <>
CATransform3D unbox<CATransform3D>(const id& value, const std::string& key) {
    return CATransform3DValue(boxed(value, key, "a transform"));
}
template <>
CGColorRef unbox<CGColorRef>(const id& value, const std::string& key) {
    if (value && !isKind<CGColor>(value))
        NSException::raise(NSInvalidArgumentException, "CALayer: " + key + " takes a colour");
    return as<CGColor>(value);
}

id box(double v) { return NSNumber::numberWithDouble(v); }
id box(float v) { return NSNumber::numberWithFloat(v); }
id box(bool v) { return NSNumber::numberWithBool(v); }
id box(CGPoint v) { return valueWithCGPoint(v); }
id box(CGSize v) { return valueWithCGSize(v); }
id box(CGRect v) { return valueWithCGRect(v); }
id box(const CATransform3D& v) { return valueWithCATransform3D(v); }
id box(const CGColorRef& v) { return v; }

struct Property {
    std::function<id(const CALayer&)> get;
    std::function<void(CALayer&, const id&, const std::string&)> set;
};

// A property read by getter and written by setter, boxed as its type.
template <class Value, class Getter, class Setter>
Property property(Getter getter, Setter setter) {
    return {[getter](const CALayer& layer) { return box((layer.*getter)()); },
            [setter](CALayer& layer, const id& value, const std::string& key) {
                using Argument = std::decay_t<decltype((layer.*getter)())>;
                (layer.*setter)(static_cast<Argument>(unbox<Value>(value, key)));
            }};
}

const std::map<std::string, Property>& properties() {
    static const std::map<std::string, Property> table = {
        {"bounds", property<CGRect>(&CALayer::bounds, &CALayer::setBounds)},
        {"position", property<CGPoint>(&CALayer::position, &CALayer::setPosition)},
        {"zPosition", property<double>(&CALayer::zPosition, &CALayer::setZPosition)},
        {"anchorPoint", property<CGPoint>(&CALayer::anchorPoint, &CALayer::setAnchorPoint)},
        {"transform", property<CATransform3D>(&CALayer::transform, &CALayer::setTransform)},
        {"sublayerTransform", property<CATransform3D>(&CALayer::sublayerTransform, &CALayer::setSublayerTransform)},
        {"contentsRect", property<CGRect>(&CALayer::contentsRect, &CALayer::setContentsRect)},
        {"backgroundColor", property<CGColorRef>(&CALayer::backgroundColor, &CALayer::setBackgroundColor)},
        {"cornerRadius", property<double>(&CALayer::cornerRadius, &CALayer::setCornerRadius)},
        {"borderWidth", property<double>(&CALayer::borderWidth, &CALayer::setBorderWidth)},
        {"borderColor", property<CGColorRef>(&CALayer::borderColor, &CALayer::setBorderColor)},
        {"opacity", property<double>(&CALayer::opacity, &CALayer::setOpacity)},
        {"hidden", property<bool>(&CALayer::isHidden, &CALayer::setHidden)},
        {"doubleSided", property<bool>(&CALayer::isDoubleSided, &CALayer::setDoubleSided)},
        {"masksToBounds", property<bool>(&CALayer::masksToBounds, &CALayer::setMasksToBounds)},
        {"shadowColor", property<CGColorRef>(&CALayer::shadowColor, &CALayer::setShadowColor)},
        {"shadowOpacity", property<double>(&CALayer::shadowOpacity, &CALayer::setShadowOpacity)},
        {"shadowOffset", property<CGSize>(&CALayer::shadowOffset, &CALayer::setShadowOffset)},
        {"shadowRadius", property<double>(&CALayer::shadowRadius, &CALayer::setShadowRadius)},
    };
    return table;
}

}  // namespace

id CALayer::valueForKey(const std::string& key) {
    const auto it = properties().find(key);
    if (it == properties().end()) undefinedKey("valueForKey", key);
    return it->second.get(*this);
}

void CALayer::setValueForKey(const id& value, const std::string& key) {
    const auto it = properties().find(key);
    if (it == properties().end()) undefinedKey("setValueForKey", key);
    it->second.set(*this, value, key);
}

id CALayer::valueForAnimationKeyPath(const std::string& keyPath) const {
    const auto keys = split(keyPath);
    const auto it = properties().find(keys.front());
    if (it == properties().end()) undefinedKey("valueForKeyPath", keyPath);
    id value = it->second.get(*this);
    for (std::size_t i = 1; i < keys.size() && value; ++i) value = field(value, keys[i]);
    if (!value && keys.size() > 1) undefinedKey("valueForKeyPath", keyPath);
    return value;
}

void CALayer::setValueForAnimationKeyPath(const id& value, const std::string& keyPath) {
    const auto keys = split(keyPath);
    if (keys.size() == 1) return setValueForKey(value, keyPath);
    // The values along the path, then each rebuilt with its changed field.
    std::vector<id> values{valueForAnimationKeyPath(keys.front())};
    for (std::size_t i = 1; i + 1 < keys.size(); ++i) values.push_back(field(values.back(), keys[i]));
    id changed = value;
    for (std::size_t i = keys.size() - 1; i > 0; --i) changed = withField(values[i - 1], keys[i], changed, keyPath);
    setValueForKey(changed, keys.front());
}

void CALayer::addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key) {
    checkThread("animations");
    if (!animation) NSException::raise(NSInvalidArgumentException, "CALayer addAnimation: a nil animation");
    // A key path the layer does not have is refused here rather than at every frame.
    if (const auto* property = dynamic_cast<const CAPropertyAnimation*>(animation.get())) {
        if (!property->keyPath().empty()) (void)valueForAnimationKeyPath(property->keyPath());
    }
    if (!animations_) animations_ = std::make_shared<CALayerAnimations>();
    if (!key.empty()) removeAnimationForKey(key);

    auto entry = std::make_shared<CALayerAnimationEntry>();
    entry->key = key;
    entry->animation = animation->copy();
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
        const id value = animation->presentationValue(presentation->valueForAnimationKeyPath(keyPath), localTime);
        presentation->setValueForAnimationKeyPath(value, keyPath);
    }
    return presentation;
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
        return;
    }
    if (CATransaction::disableActions()) return;
    if (const auto action = actionForKey(key)) addAnimation(action, key);
}
