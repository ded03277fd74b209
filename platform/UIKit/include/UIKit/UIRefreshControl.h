// Refresh controls: the pull-to-refresh control of a table (or any vertical
// scroll view). Added to a scroll view (a table controller does it for its
// refreshControl), it sits above the content, kUIRefreshControlHeight points
// high across the scroll view's width, and follows the content offset.
//
// When the user pulls the content down by kUIRefreshControlTriggerDistance
// points past its resting top (contentOffset.y + the top inset it found,
// while the finger is still down), the control begins refreshing and sends
// value changed, once per pull: it sends nothing more until the content has
// come back to its top and refreshing has ended. Once the finger lifts, the
// scroll view's top inset grows by kUIRefreshControlHeight and the content
// moves to the new top (an animated setContentOffset, which ends with the
// delegate's scrollViewDidEndScrollingAnimation), so the control stays in
// view while refreshing; endRefreshing takes that inset away again
// (over kUIRefreshControlAnimationDuration, on the run-loop clock) and the
// content returns to its top. A short pull does nothing.
//
// beginRefreshing starts refreshing from code (no value changed, as on the
// phone) and holds the control open at once.
//
// It draws a spinner of twelve spokes in its tint colour, the spokes coming
// one by one as the pull nears the trigger and all of them while refreshing,
// with the attributed title centred under it.
//
// Main thread only.
#pragma once

#include <memory>

#include "UIKit/UIControl.h"

class NSAttributedString;
class NSKeyValueObservation;
class UIColor;
class UIScrollView;

// Points, and seconds.
inline constexpr CGFloat kUIRefreshControlHeight = 60;
inline constexpr CGFloat kUIRefreshControlTriggerDistance = 80;
inline constexpr double kUIRefreshControlAnimationDuration = 0.3;

class UIRefreshControl : public UIControl {
public:
    // A refresh control of kUIRefreshControlHeight, as wide as the screen.
    static std::shared_ptr<UIRefreshControl> make();
    void initWithFrame(CGRect frame) override;
    ~UIRefreshControl() override;
    std::string className() const override { return "UIRefreshControl"; }

    bool isRefreshing() const { return refreshing_; }
    // Starts refreshing and opens the inset; nothing while refreshing.
    void beginRefreshing();
    // Ends refreshing and closes the inset; nothing while not refreshing.
    void endRefreshing();

    // nil by default (no title).
    std::shared_ptr<NSAttributedString> attributedTitle() const { return attributedTitle_; }
    void setAttributedTitle(const std::shared_ptr<NSAttributedString>& title);
    // The spinner's colour; nil (the default) draws it grey.
    std::shared_ptr<UIColor> tintColor() const { return tintColor_; }
    void setTintColor(const std::shared_ptr<UIColor>& color);

    void didMoveToSuperview() override;
    void drawRect(CGRect rect) override;

private:
    // The scroll view the control is in; nil when its superview is none.
    std::shared_ptr<UIScrollView> scrollView() const;
    // How far the content is pulled below its resting top (the top without
    // this control's own inset); 0 outside a scroll view.
    CGFloat currentPull() const;
    void scrollViewDidMove();
    // The finger that pulled lifted: a refresh it began holds the control open.
    void fingerLifted();
    void setInsetOpen(bool open, bool animated);

    bool refreshing_ = false;
    // Whether a pull has triggered and the content has not come back to its top since.
    bool pullTriggered_ = false;
    // Whether the control's height is added to the scroll view's top inset.
    bool insetOpen_ = false;
    // The spokes the last drawing showed.
    int drawnSpokes_ = 0;
    std::shared_ptr<NSAttributedString> attributedTitle_;
    std::shared_ptr<UIColor> tintColor_;
    std::shared_ptr<NSKeyValueObservation> offsetObservation_;
    std::weak_ptr<UIScrollView> observed_;
};
