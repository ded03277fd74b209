#include "UIKit/UIScrollView.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Foundation/NSRunLoopClock.h"
#include "QuartzCore/CALayer.h"
#include "QuartzCore/CATransaction.h"
#include "UIApplicationRunLoopMode.h"
#include "UIDisplayTick.h"
#include "UIGestureDispatch.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINibCoding.h"
#include "UIKit/UIPanGestureRecognizer.h"
#include "UIKit/UIScrollViewDelegate.h"
#include "UIKitMainThread.h"
#include "UIScrollViewMotion.h"

namespace {

// The indicators: bars this thick, this far from the edges, never shorter
// than kIndicatorMinimum, fading out over kIndicatorFade once scrolling stops.
constexpr CGFloat kIndicatorThickness = 2.5;
constexpr CGFloat kIndicatorMargin = 1;
constexpr CGFloat kIndicatorMinimum = 7;
constexpr NSTimeInterval kIndicatorFade = 0.3;

// A drag that starts this much more along one axis than the other stays on
// it when the lock is on.
constexpr CGFloat kDirectionalLockRatio = 2;

enum class Axis { None, Horizontal, Vertical };

// Layer changes without implicit animations.
struct NoLayerActions {
    NoLayerActions() {
        CATransaction::begin();
        CATransaction::setDisableActions(true);
    }
    ~NoLayerActions() { CATransaction::commit(); }
    NoLayerActions(const NoLayerActions&) = delete;
    NoLayerActions& operator=(const NoLayerActions&) = delete;
};

}  // namespace

// The scroll view's pan: a UIPanGestureRecognizer that also tells the scroll
// view when a finger comes down and lifts, and asks it whether to begin.
class UIScrollViewPan : public UIPanGestureRecognizer {
public:
    explicit UIScrollViewPan(std::weak_ptr<UIScrollView> scrollView) : scrollView_(std::move(scrollView)) {}

    bool gestureRecognizerShouldBegin() override {
        const auto scrollView = scrollView_.lock();
        return UIPanGestureRecognizer::gestureRecognizerShouldBegin() && scrollView && scrollView->panShouldBegin();
    }

protected:
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override {
        UIPanGestureRecognizer::touchesBegan(touches, event);
        if (const auto scrollView = scrollView_.lock()) scrollView->fingerDown();
    }
    void reset() override {
        UIPanGestureRecognizer::reset();
        if (const auto scrollView = scrollView_.lock()) scrollView->fingerUp();
    }

private:
    std::weak_ptr<UIScrollView> scrollView_;
};

// What moves the scroll view: the drag under way, the motion after a
// release or of an animated scroll, and the indicators.
struct UIScrollViewState {
    enum class Kind {
        None,
        // After a release (or a caught motion let go off its rest): ends
        // with scrollViewDidEndDecelerating.
        Release,
        // setContentOffset / scrollRectToVisible with animation: ends with
        // scrollViewDidEndScrollingAnimation.
        Animation,
    };
    Kind kind = Kind::None;
    NSTimeInterval start = 0;
    UIScrollAxisMotion x = UIScrollAxisMotion::still(0);
    UIScrollAxisMotion y = UIScrollAxisMotion::still(0);
    // Bumped whenever a motion starts or stops, so that a stepper of an older
    // one ends.
    unsigned generation = 0;

    // The drag: where the free offset started, the translation when the pan
    // began, the pages it started on, the axes it may move along.
    CGPoint freeStart{};
    CGPoint translationAtBegin{};
    long startPageX = 0;
    long startPageY = 0;
    bool moveX = false;
    bool moveY = false;
    // A finger came down on moving content and stopped it.
    bool caught = false;
    // The run loop is in the tracking mode for this view.
    bool inTrackingMode = false;

    // The indicators (sublayers, not subviews) and when they began to fade.
    std::shared_ptr<CALayer> horizontalIndicator;
    std::shared_ptr<CALayer> verticalIndicator;
    bool fading = false;
    NSTimeInterval fadeStart = 0;
};

UIScrollView::UIScrollView() : state_(std::make_unique<UIScrollViewState>()) {}

UIScrollView::~UIScrollView() {
    if (state_->inTrackingMode) UIApplicationEndTracking();
}

void UIScrollView::initWithFrame(CGRect frame) {
    UIView::initWithFrame(frame);
    setUp();
}

void UIScrollView::setUp() {
    setClipsToBounds(true);
    pan_ = std::make_shared<UIScrollViewPan>(std::static_pointer_cast<UIScrollView>(selfView()));
    const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(selfView());
    pan_->addTarget(pan_, "handlePan:", [weak](const id&, const id&, const id&) {
        if (const auto scrollView = weak.lock()) scrollView->handlePan();
    });
    pan_->setCancelsTouchesInView(true);
    addGestureRecognizer(pan_);
}

void UIScrollView::initWithCoder(NSCoder& coder) {
    UIView::initWithCoder(coder);
    setUp();
    // The file's clipping wins over the scroll view's own default.
    if (auto clips = UINibDecodeBool(coder, "clipsToBounds")) setClipsToBounds(*clips);
    if (auto size = UINibDecodeSize(coder, "contentSize")) setContentSize(*size);
    if (auto insets = UINibDecodeInsets(coder, "contentInset")) setContentInset(*insets);
    if (auto insets = UINibDecodeInsets(coder, "scrollIndicatorInsets")) setScrollIndicatorInsets(*insets);
    if (auto value = UINibDecodeBool(coder, "bounces")) setBounces(*value);
    if (auto value = UINibDecodeBool(coder, "alwaysBounceVertical")) setAlwaysBounceVertical(*value);
    if (auto value = UINibDecodeBool(coder, "alwaysBounceHorizontal")) setAlwaysBounceHorizontal(*value);
    if (auto value = UINibDecodeBool(coder, "pagingEnabled")) setPagingEnabled(*value);
    if (auto value = UINibDecodeBool(coder, "scrollEnabled")) setScrollEnabled(*value);
    if (auto value = UINibDecodeBool(coder, "showsHorizontalScrollIndicator")) {
        setShowsHorizontalScrollIndicator(*value);
    }
    if (auto value = UINibDecodeBool(coder, "showsVerticalScrollIndicator")) setShowsVerticalScrollIndicator(*value);
    if (auto value = UINibDecodeBool(coder, "directionalLockEnabled")) setDirectionalLockEnabled(*value);
    if (auto value = UINibDecodeBool(coder, "delaysContentTouches")) setDelaysContentTouches(*value);
    if (auto value = UINibDecodeBool(coder, "canCancelContentTouches")) setCanCancelContentTouches(*value);
    if (auto value = UINibDecodeBool(coder, "scrollsToTop")) setScrollsToTop(*value);
    if (auto rate = UINibDecodeReal(coder, "decelerationRate")) setDecelerationRate(*rate);
}

// The offset.

CGPoint UIScrollView::contentOffset() const { return bounds().origin; }

void UIScrollView::setContentOffset(CGPoint offset) {
    UIKitCheckMainThread("UIScrollView setContentOffset");
    stopMotion();
    if (CGPointEqualToPoint(offset, contentOffset())) return;
    applyOffset(offset);
}

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) {
        setContentOffset(offset);
        return;
    }
    UIKitCheckMainThread("UIScrollView setContentOffset");
    stopMotion();
    const CGPoint from = contentOffset();
    if (CGPointEqualToPoint(offset, from)) return;
    startMotion(
        MotionKind::Animation,
        UIScrollAxisMotion::ease(from.x, offset.x, kUIScrollSettleDuration, UIScrollAxisMotion::Curve::EaseInOut),
        UIScrollAxisMotion::ease(from.y, offset.y, kUIScrollSettleDuration, UIScrollAxisMotion::Curve::EaseInOut));
}

void UIScrollView::applyOffset(CGPoint offset) {
    CGRect bounds = this->bounds();
    bounds.origin = offset;
    setBounds(bounds);
    setNeedsLayout();
    placeIndicators();
    contentOffsetDidChange();
    if (const auto delegate = this->delegate()) delegate->scrollViewDidScroll(*this);
}

void UIScrollView::contentOffsetDidChange() {}

void UIScrollView::setContentSize(CGSize size) {
    UIKitCheckMainThread("UIScrollView setContentSize");
    // A negative or undefined length is no content along that axis.
    const auto length = [](CGFloat value) { return value >= 0 ? value : CGFloat(0); };
    contentSize_ = CGSizeMake(length(size.width), length(size.height));
    placeIndicators();
    // A page removed while a swipe settles on it: the settle goes to a page
    // the content still has.
    if (pagingEnabled_) reaimRelease();
}

void UIScrollView::setContentInset(UIEdgeInsets insets) {
    contentInset_ = insets;
    placeIndicators();
    reaimRelease();
}

void UIScrollView::reaimRelease() {
    auto& motion = *state_;
    if (motion.kind != UIScrollViewState::Kind::Release) return;
    if (pagingEnabled_) {
        reaimPageSettle();
        return;
    }
    // A release under way heads for the edges as they were when the finger
    // lifted (a refresh control opens the top inset just then): it goes on
    // from where the content is, as fast as it moves, towards the edges as
    // they are now, and still ends with the deceleration's callback.
    const NSTimeInterval t = NSRunLoopClock::now() - motion.start;
    constexpr NSTimeInterval kStep = 0.001;
    const auto velocity = [&](const UIScrollAxisMotion& axis) {
        bool resting = false;
        return (axis.position(t, resting) - axis.position(t - kStep, resting)) / kStep;
    };
    const CGPoint offset = contentOffset();
    const CGPoint speed = CGPointMake(t > kStep ? velocity(motion.x) : 0, t > kStep ? velocity(motion.y) : 0);
    startMotion(MotionKind::Release,
                UIScrollAxisMotion::release(offset.x, speed.x, decelerationRate_, rangeX(), bounces_),
                UIScrollAxisMotion::release(offset.y, speed.y, decelerationRate_, rangeY(), bounces_));
}

void UIScrollView::reaimPageSettle() {
    auto& motion = *state_;
    // A settle heads for the page it was aimed at when the finger lifted. When
    // the edges have moved so that the page is no longer in the range, it goes
    // on from where the content is to the nearest page that is, easing out
    // as a settle does, and still ends with the deceleration's callback.
    const auto pageWithin = [](const UIScrollAxisMotion& axis, const UIScrollAxisRange& range) {
        bool resting = false;
        const CGFloat to = axis.position(std::numeric_limits<NSTimeInterval>::max(), resting);
        if (range.clamp(to) == to) return std::pair<CGFloat, CGFloat>{to, to};
        const long page = range.length > 0 ? static_cast<long>(std::lround(to / range.length)) : 0L;
        return std::pair<CGFloat, CGFloat>{to, UIScrollPageTarget(to, 0, page, range)};
    };
    const auto [toX, pageX] = pageWithin(motion.x, rangeX());
    const auto [toY, pageY] = pageWithin(motion.y, rangeY());
    if (toX == pageX && toY == pageY) return;
    const CGPoint offset = contentOffset();
    const auto settle = [](CGFloat from, CGFloat to) {
        return UIScrollAxisMotion::ease(from, to, kUIScrollSettleDuration, UIScrollAxisMotion::Curve::EaseOut);
    };
    startMotion(MotionKind::Release, settle(offset.x, pageX), settle(offset.y, pageY));
}

void UIScrollView::setScrollIndicatorInsets(UIEdgeInsets insets) {
    scrollIndicatorInsets_ = insets;
    placeIndicators();
}

void UIScrollView::setScrollEnabled(bool enabled) {
    scrollEnabled_ = enabled;
    pan_->setEnabled(enabled);
}

void UIScrollView::setShowsHorizontalScrollIndicator(bool shows) {
    showsHorizontalScrollIndicator_ = shows;
    placeIndicators();
}

void UIScrollView::setShowsVerticalScrollIndicator(bool shows) {
    showsVerticalScrollIndicator_ = shows;
    placeIndicators();
}

void UIScrollView::setDecelerationRate(CGFloat rate) {
    // Kept as given; a release at a rate outside (0, 1), which would never
    // stop or would run backwards, stops at once (UIScrollViewMotion.cpp).
    decelerationRate_ = std::isfinite(rate) ? rate : UIScrollViewDecelerationRateNormal;
}

void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    UIKitCheckMainThread("UIScrollView scrollRectToVisible");
    const CGRect bounds = this->bounds();
    const auto along = [](CGFloat offset, CGFloat length, CGFloat start, CGFloat size) {
        if (size >= length || start < offset) return start;
        if (start + size > offset + length) return start + size - length;
        return offset;
    };
    CGPoint target = CGPointMake(along(bounds.origin.x, bounds.size.width, rect.origin.x, rect.size.width),
                                 along(bounds.origin.y, bounds.size.height, rect.origin.y, rect.size.height));
    target.x = rangeX().clamp(target.x);
    target.y = rangeY().clamp(target.y);
    if (CGPointEqualToPoint(target, bounds.origin)) return;
    setContentOffset(target, animated);
}

// Ranges.

UIScrollAxisRange UIScrollView::rangeX() const {
    const CGFloat length = bounds().size.width;
    const CGFloat min = -contentInset_.left;
    return {min, std::max(min, contentSize_.width + contentInset_.right - length), length};
}

UIScrollAxisRange UIScrollView::rangeY() const {
    const CGFloat length = bounds().size.height;
    const CGFloat min = -contentInset_.top;
    return {min, std::max(min, contentSize_.height + contentInset_.bottom - length), length};
}

bool UIScrollView::scrollsHorizontally() const {
    return alwaysBounceHorizontal_ ||
           contentSize_.width + contentInset_.left + contentInset_.right > bounds().size.width;
}

bool UIScrollView::scrollsVertically() const {
    return alwaysBounceVertical_ ||
           contentSize_.height + contentInset_.top + contentInset_.bottom > bounds().size.height;
}

// The tracking run-loop mode.

void UIScrollView::enterTrackingMode() {
    if (state_->inTrackingMode) return;
    state_->inTrackingMode = true;
    UIApplicationBeginTracking();
}

void UIScrollView::leaveTrackingMode() {
    if (!state_->inTrackingMode) return;
    state_->inTrackingMode = false;
    UIApplicationEndTracking();
}

// Touches and the drag.

bool UIScrollView::panShouldBegin() {
    const bool horizontally = scrollsHorizontally();
    const bool vertically = scrollsVertically();
    if (!horizontally && !vertically) return false;
    // A finger that sets off along an axis this view cannot scroll is left to the views around it: a
    // sideways swipe on a page that scrolls only up and down turns the pager that holds it.
    const CGPoint moved = pan_->translationInView(this);
    const CGFloat across = std::abs(moved.x);
    const CGFloat along = std::abs(moved.y);
    if (across > along && !horizontally) return false;
    if (along > across && !vertically) return false;
    // A content view that has the touch already keeps it unless it may be taken.
    return canCancelContentTouches_ || !UIGestureDispatch::contentTouchDelivered(*pan_);
}

void UIScrollView::fingerDown() {
    tracking_ = true;
    if (state_->kind == UIScrollViewState::Kind::Release) {
        // The finger catches the moving content: it stops where it is.
        state_->caught = true;
        state_->kind = UIScrollViewState::Kind::None;
        ++state_->generation;
        decelerating_ = false;
    }
}

void UIScrollView::fingerUp() {
    tracking_ = false;
    if (!state_->caught) return;
    state_->caught = false;
    if (dragging_ || state_->kind != UIScrollViewState::Kind::None) return;
    // Let go without dragging: content caught off its rest goes back to it.
    releaseWithVelocity(CGPointZero, false);
}

void UIScrollView::handlePan() {
    const auto state = pan_->state();
    switch (state) {
        case UIGestureRecognizerStateBegan: {
            stopMotion();
            state_->caught = false;
            dragging_ = true;
            enterTrackingMode();
            const CGPoint offset = contentOffset();
            const CGPoint translation = pan_->translationInView(this);
            state_->translationAtBegin = translation;
            state_->freeStart =
                CGPointMake(UIScrollFreeOffset(offset.x, rangeX()), UIScrollFreeOffset(offset.y, rangeY()));
            const auto page = [](CGFloat at, CGFloat length) {
                return length > 0 ? static_cast<long>(std::lround(at / length)) : 0L;
            };
            state_->startPageX = page(offset.x, bounds().size.width);
            state_->startPageY = page(offset.y, bounds().size.height);
            state_->moveX = scrollsHorizontally();
            state_->moveY = scrollsVertically();
            if (directionalLockEnabled_ && state_->moveX && state_->moveY) {
                const CGFloat dx = std::abs(translation.x);
                const CGFloat dy = std::abs(translation.y);
                if (dx > kDirectionalLockRatio * dy) state_->moveY = false;
                if (dy > kDirectionalLockRatio * dx) state_->moveX = false;
            }
            showIndicators();
            if (const auto delegate = this->delegate()) delegate->scrollViewWillBeginDragging(*this);
            break;
        }
        case UIGestureRecognizerStateChanged: {
            if (!dragging_) break;
            const CGPoint translation = pan_->translationInView(this);
            CGPoint offset = contentOffset();
            if (state_->moveX) {
                const CGFloat free = state_->freeStart.x - (translation.x - state_->translationAtBegin.x);
                offset.x = UIScrollDragOffset(free, rangeX(), bounces_);
            }
            if (state_->moveY) {
                const CGFloat free = state_->freeStart.y - (translation.y - state_->translationAtBegin.y);
                offset.y = UIScrollDragOffset(free, rangeY(), bounces_);
            }
            if (!CGPointEqualToPoint(offset, contentOffset())) applyOffset(offset);
            break;
        }
        case UIGestureRecognizerStateEnded:
        case UIGestureRecognizerStateCancelled: {
            if (!dragging_) break;
            dragging_ = false;
            CGPoint velocity = CGPointZero;
            if (state == UIGestureRecognizerStateEnded) {
                const CGPoint finger = pan_->velocityInView(this);
                velocity = CGPointMake(state_->moveX ? -finger.x : 0, state_->moveY ? -finger.y : 0);
            }
            releaseWithVelocity(velocity, true);
            break;
        }
        default:
            break;
    }
}

void UIScrollView::releaseWithVelocity(CGPoint velocity, bool endsDrag) {
    const CGPoint offset = contentOffset();
    const auto rx = rangeX();
    const auto ry = rangeY();
    UIScrollAxisMotion x = UIScrollAxisMotion::still(offset.x);
    UIScrollAxisMotion y = UIScrollAxisMotion::still(offset.y);
    if (pagingEnabled_) {
        const auto settle = [](CGFloat from, CGFloat to) {
            return UIScrollAxisMotion::ease(from, to, kUIScrollSettleDuration, UIScrollAxisMotion::Curve::EaseOut);
        };
        const auto nearestPage = [](CGFloat at, CGFloat length) {
            return length > 0 ? static_cast<long>(std::lround(at / length)) : 0L;
        };
        const long startX = endsDrag ? state_->startPageX : nearestPage(offset.x, rx.length);
        const long startY = endsDrag ? state_->startPageY : nearestPage(offset.y, ry.length);
        x = settle(offset.x, UIScrollPageTarget(offset.x, velocity.x, startX, rx));
        y = settle(offset.y, UIScrollPageTarget(offset.y, velocity.y, startY, ry));
    } else {
        x = UIScrollAxisMotion::release(offset.x, velocity.x, decelerationRate_, rx, bounces_);
        y = UIScrollAxisMotion::release(offset.y, velocity.y, decelerationRate_, ry, bounces_);
    }
    const bool willDecelerate = x.moves() || y.moves();
    const unsigned generation = state_->generation;
    const auto delegate = this->delegate();
    if (endsDrag && delegate) delegate->scrollViewDidEndDragging(*this, willDecelerate);
    // The delegate may have moved the content or started a drag meanwhile.
    if (generation != state_->generation || dragging_ || !CGPointEqualToPoint(offset, contentOffset())) return;
    if (!willDecelerate) {
        leaveTrackingMode();
        fadeIndicators();
        return;
    }
    enterTrackingMode();
    decelerating_ = true;
    if (const auto later = this->delegate()) later->scrollViewWillBeginDecelerating(*this);
    if (generation != state_->generation || !decelerating_) return;
    startMotion(MotionKind::Release, x, y);
}

// Motion on the display tick.

void UIScrollView::startMotion(MotionKind kind, UIScrollAxisMotion x, UIScrollAxisMotion y) {
    auto& motion = *state_;
    motion.kind = kind == MotionKind::Release ? UIScrollViewState::Kind::Release : UIScrollViewState::Kind::Animation;
    motion.start = NSRunLoopClock::now();
    motion.x = x;
    motion.y = y;
    const unsigned generation = ++motion.generation;
    if (motion.kind == UIScrollViewState::Kind::Release) showIndicators();
    const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(selfView());
    UIDisplayTickAddStepper([weak, generation](NSTimeInterval now) {
        const auto scrollView = weak.lock();
        return scrollView && scrollView->stepMotion(generation, now);
    });
}

bool UIScrollView::stepMotion(unsigned generation, NSTimeInterval now) {
    auto& motion = *state_;
    if (generation != motion.generation || motion.kind == UIScrollViewState::Kind::None) return false;
    const NSTimeInterval t = now - motion.start;
    bool restX = true;
    bool restY = true;
    const CGPoint offset = CGPointMake(motion.x.position(t, restX), motion.y.position(t, restY));
    if (!CGPointEqualToPoint(offset, contentOffset())) {
        applyOffset(offset);
        if (generation != motion.generation) return false;
    }
    if (!restX || !restY) return true;
    const auto kind = motion.kind;
    motion.kind = UIScrollViewState::Kind::None;
    ++motion.generation;
    const auto delegate = this->delegate();
    if (kind == UIScrollViewState::Kind::Release) {
        decelerating_ = false;
        leaveTrackingMode();
        fadeIndicators();
        if (delegate) delegate->scrollViewDidEndDecelerating(*this);
    } else if (delegate) {
        delegate->scrollViewDidEndScrollingAnimation(*this);
    }
    return false;
}

void UIScrollView::stopMotion() {
    auto& motion = *state_;
    if (motion.kind == UIScrollViewState::Kind::None) return;
    if (motion.kind == UIScrollViewState::Kind::Release) {
        decelerating_ = false;
        if (!dragging_) leaveTrackingMode();
        fadeIndicators();
    }
    motion.kind = UIScrollViewState::Kind::None;
    ++motion.generation;
}

// The indicators.

void UIScrollView::showIndicators() {
    auto& motion = *state_;
    motion.fading = false;
    const auto make = [this](std::shared_ptr<CALayer>& indicator) {
        if (!indicator) {
            indicator = CALayer::layer();
            indicator->setBackgroundColor(UIColor::colorWithWhite(0, 0.35)->CGColor());
            indicator->setCornerRadius(kIndicatorThickness / 2);
        }
        // Above the content, whatever was added since.
        const auto& sublayers = layer()->sublayers();
        if (sublayers.empty() || sublayers.back() != indicator) layer()->addSublayer(indicator);
        indicator->setOpacity(1);
    };
    NoLayerActions noActions;
    make(motion.horizontalIndicator);
    make(motion.verticalIndicator);
    placeIndicators();
}

void UIScrollView::fadeIndicators() {
    auto& motion = *state_;
    if (motion.fading || (!motion.horizontalIndicator && !motion.verticalIndicator)) return;
    motion.fading = true;
    motion.fadeStart = NSRunLoopClock::now();
    const std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(selfView());
    UIDisplayTickAddStepper([weak](NSTimeInterval now) {
        const auto scrollView = weak.lock();
        if (!scrollView) return false;
        auto& state = *scrollView->state_;
        if (!state.fading) return false;
        const double left = 1 - (now - state.fadeStart) / kIndicatorFade;
        NoLayerActions noActions;
        for (const auto& indicator : {state.horizontalIndicator, state.verticalIndicator}) {
            if (indicator) indicator->setOpacity(static_cast<float>(std::max(left, 0.0)));
        }
        if (left > 0) return true;
        state.fading = false;
        return false;
    });
}

void UIScrollView::placeIndicators() {
    auto& motion = *state_;
    if (!motion.horizontalIndicator && !motion.verticalIndicator) return;
    const CGRect bounds = this->bounds();
    const UIEdgeInsets insets = scrollIndicatorInsets_;
    NoLayerActions noActions;
    // A bar's length and place along a track: the share of the content shown.
    const auto bar = [](CGFloat track, CGFloat length, CGFloat content, CGFloat offset, CGFloat min) {
        if (content <= 0 || track <= 0) return std::pair<CGFloat, CGFloat>{0, 0};
        const CGFloat size = std::clamp(track * length / content, std::min(kIndicatorMinimum, track), track);
        const CGFloat room = std::max<CGFloat>(content - length, 0);
        const CGFloat share = room > 0 ? std::clamp((offset - min) / room, CGFloat(0), CGFloat(1)) : 0;
        return std::pair<CGFloat, CGFloat>{size, (track - size) * share};
    };
    if (const auto& indicator = motion.verticalIndicator) {
        const CGFloat track = bounds.size.height - insets.top - insets.bottom - 2 * kIndicatorMargin;
        const CGFloat content = contentSize_.height + contentInset_.top + contentInset_.bottom;
        const auto [size, at] = bar(track, bounds.size.height, content, bounds.origin.y, -contentInset_.top);
        indicator->setFrame(
            CGRectMake(bounds.origin.x + bounds.size.width - insets.right - kIndicatorMargin - kIndicatorThickness,
                       bounds.origin.y + insets.top + kIndicatorMargin + at, kIndicatorThickness, size));
        indicator->setHidden(!showsVerticalScrollIndicator_ || !scrollsVertically() || size <= 0);
    }
    if (const auto& indicator = motion.horizontalIndicator) {
        const CGFloat track = bounds.size.width - insets.left - insets.right - 2 * kIndicatorMargin;
        const CGFloat content = contentSize_.width + contentInset_.left + contentInset_.right;
        const auto [size, at] = bar(track, bounds.size.width, content, bounds.origin.x, -contentInset_.left);
        indicator->setFrame(
            CGRectMake(bounds.origin.x + insets.left + kIndicatorMargin + at,
                       bounds.origin.y + bounds.size.height - insets.bottom - kIndicatorMargin - kIndicatorThickness,
                       size, kIndicatorThickness));
        indicator->setHidden(!showsHorizontalScrollIndicator_ || !scrollsHorizontally() || size <= 0);
    }
}

void UIScrollView::layoutSubviews() {
    UIView::layoutSubviews();
    placeIndicators();
}
