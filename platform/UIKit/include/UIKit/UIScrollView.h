// Scroll views: a view whose bounds' origin (the content offset) moves over a
// larger content, by the finger or by code.
//
// Dragging: the scroll view installs a UIPanGestureRecognizer on itself
// (panGestureRecognizer). Once the pan begins the content follows the finger
// one to one; beyond the content's edges (when bouncing) every point of finger
// travel moves it less the further it is already pulled (rubber band). On
// release the content decelerates exponentially at decelerationRate per
// millisecond from the finger's velocity, springs back (critically damped)
// when it runs past an edge or was let go beyond one, and with paging it
// settles on the nearest page, or on the next one in the direction of a fast
// flick, in about 0.3 s. The motion steps on the display tick, 60 times a
// virtual second.
//
// The delegate hears, in this order: scrollViewWillBeginDragging,
// scrollViewDidScroll on every change of the offset, scrollViewDidEndDragging
// (whether the content goes on moving), scrollViewWillBeginDecelerating and
// scrollViewDidEndDecelerating when it does. setContentOffset with animation
// and scrollRectToVisible with animation move in 0.3 s and end with
// scrollViewDidEndScrollingAnimation, never with the deceleration callbacks.
// Setting contentOffset directly calls scrollViewDidScroll once.
//
// Subclasses: every change of the offset moves bounds.origin, marks the view
// for layout (setNeedsLayout), calls contentOffsetDidChange and then the
// delegate's scrollViewDidScroll, so a subclass tiles its content in
// layoutSubviews.
//
// While the user drags or the content decelerates the main run loop runs in
// UITrackingRunLoopMode: timers of the default mode wait, those of the common
// modes go on.
//
// Content touches: with delaysContentTouches (the default) a touch that begins
// on a view inside the scroll view reaches that view only 150 ms later, if the
// pan has not begun by then (a tap that lifts sooner is delivered down and up
// at the lift). With canCancelContentTouches (the default) a pan that begins
// after the touch was delivered cancels it in the view (touchesCancelled, a
// control's touch cancel), so a swipe scrolls instead of pressing buttons.
//
// Main thread only, as all of UIKit.
#pragma once

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIView.h"

class NSCoder;
class UIPanGestureRecognizer;
class UIScrollAxisMotion;
class UIScrollView;
class UIScrollViewDelegate;
struct UIScrollAxisRange;
struct UIScrollViewState;

// The content keeps this much of its velocity per millisecond.
inline constexpr CGFloat UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr CGFloat UIScrollViewDecelerationRateFast = 0.99;

class UIScrollView : public UIView {
public:
    UIScrollView();
    ~UIScrollView() override;

    std::string className() const override { return "UIScrollView"; }
    // Installs the pan recognizer; clips to bounds.
    void initWithFrame(CGRect frame) override;

    // Interface files (UIKit/UINibCoding.h): after UIView's keys,
    // contentSize, contentInset, scrollIndicatorInsets, bounces,
    // alwaysBounceVertical, alwaysBounceHorizontal, pagingEnabled,
    // scrollEnabled, showsHorizontalScrollIndicator,
    // showsVerticalScrollIndicator, directionalLockEnabled,
    // delaysContentTouches, canCancelContentTouches, scrollsToTop and
    // decelerationRate.
    void initWithCoder(NSCoder& coder) override;

    std::shared_ptr<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& delegate) { delegate_ = delegate; }

    // The point of the content at the bounds' top left (bounds.origin).
    // Setting it stops any motion and calls scrollViewDidScroll once (when it
    // changes); animated, it moves there in 0.3 s and ends with
    // scrollViewDidEndScrollingAnimation.
    CGPoint contentOffset() const;
    void setContentOffset(CGPoint offset);
    void setContentOffset(CGPoint offset, bool animated);
    // The size of the content; zero by default. The offset is not changed,
    // but a paging settle under way that heads past the new edges turns to
    // the nearest page inside them.
    CGSize contentSize() const { return contentSize_; }
    void setContentSize(CGSize size);
    // Room around the content that scrolling can reach: the offset ranges from
    // -left/-top to contentSize - bounds size + right/bottom.
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets insets);
    UIEdgeInsets scrollIndicatorInsets() const { return scrollIndicatorInsets_; }
    void setScrollIndicatorInsets(UIEdgeInsets insets);

    // Whether the content may go past its edges (and spring back); true.
    bool bounces() const { return bounces_; }
    void setBounces(bool bounces) { bounces_ = bounces; }
    // Whether dragging may move along an axis where the content fits the
    // bounds (bouncing back); false.
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool bounce) { alwaysBounceVertical_ = bounce; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool bounce) { alwaysBounceHorizontal_ = bounce; }
    // Pages are the bounds' size; false.
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool paging) { pagingEnabled_ = paging; }
    // Off, the pan recognizer is disabled (a drag in progress is cancelled).
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool enabled);
    // Thin bars along the right and bottom edges while scrolling, fading out
    // after; true.
    bool showsHorizontalScrollIndicator() const { return showsHorizontalScrollIndicator_; }
    void setShowsHorizontalScrollIndicator(bool shows);
    bool showsVerticalScrollIndicator() const { return showsVerticalScrollIndicator_; }
    void setShowsVerticalScrollIndicator(bool shows);
    // The share of velocity kept per millisecond; Normal by default.
    CGFloat decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(CGFloat rate);
    // A drag that starts mostly along one axis stays on it; false.
    bool isDirectionalLockEnabled() const { return directionalLockEnabled_; }
    void setDirectionalLockEnabled(bool enabled) { directionalLockEnabled_ = enabled; }
    // See "Content touches" above; both true.
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool delays) { delaysContentTouches_ = delays; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool cancels) { canCancelContentTouches_ = cancels; }
    // Whether a tap on the status bar should bring this view to its top: a
    // value kept for the app (nothing here taps the status bar); true.
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool scrolls) { scrollsToTop_ = scrolls; }

    // Whether a finger is down on the content (it may not have moved yet),
    // whether the content is being dragged, and whether it moves on after a
    // release (decelerating, springing back or settling on a page).
    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }

    std::shared_ptr<UIPanGestureRecognizer> panGestureRecognizer() const { return pan_; }

    // Scrolls the least that brings rect (in the content's coordinates) into
    // the bounds; nothing when it is visible already.
    void scrollRectToVisible(CGRect rect, bool animated);

    // Keeps the indicators in the corners (they are not subviews).
    void layoutSubviews() override;

protected:
    // Called after each change of the offset, after the layout mark and before
    // the delegate hears scrollViewDidScroll; empty here.
    virtual void contentOffsetDidChange();

private:
    friend class UIScrollViewPan;
    enum class MotionKind { Release, Animation };

    void setUp();
    // Moves bounds.origin, marks for layout, tells the subclass and the delegate.
    void applyOffset(CGPoint offset);
    UIScrollAxisRange rangeX() const;
    UIScrollAxisRange rangeY() const;
    bool scrollsHorizontally() const;
    bool scrollsVertically() const;
    void enterTrackingMode();
    void leaveTrackingMode();
    // The pan and the finger (UIScrollView.cpp's UIScrollViewPan).
    bool panShouldBegin();
    void fingerDown();
    void fingerUp();
    void handlePan();
    // After a drag (or a caught motion let go): decelerate, spring back or
    // settle on a page, with the callbacks.
    void releaseWithVelocity(CGPoint velocity, bool endsDrag);
    // Aims a release under way at the edges as they are now.
    void reaimRelease();
    // The same for a paging settle: to the nearest page inside the edges.
    void reaimPageSettle();
    void startMotion(MotionKind kind, UIScrollAxisMotion x, UIScrollAxisMotion y);
    bool stepMotion(unsigned generation, NSTimeInterval now);
    // Stops any motion where it is, without callbacks.
    void stopMotion();
    void showIndicators();
    void fadeIndicators();
    void placeIndicators();

    std::weak_ptr<UIScrollViewDelegate> delegate_;
    std::shared_ptr<UIPanGestureRecognizer> pan_;
    std::unique_ptr<UIScrollViewState> state_;
    CGSize contentSize_{};
    UIEdgeInsets contentInset_{};
    UIEdgeInsets scrollIndicatorInsets_{};
    CGFloat decelerationRate_ = UIScrollViewDecelerationRateNormal;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool pagingEnabled_ = false;
    bool scrollEnabled_ = true;
    bool showsHorizontalScrollIndicator_ = true;
    bool showsVerticalScrollIndicator_ = true;
    bool directionalLockEnabled_ = false;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    bool scrollsToTop_ = true;
    bool tracking_ = false;
    bool dragging_ = false;
    bool decelerating_ = false;
};
