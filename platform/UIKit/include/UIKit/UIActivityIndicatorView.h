// Activity indicators: twelve spokes around a centre, one of them brightest,
// the brightness running round once a second while the indicator animates
// (a step of a twelfth of a turn every 1/12 s on the run-loop clock, through
// the display tick). Stopped, it shows its spokes still, or nothing when
// hidesWhenStopped (the default): startAnimating shows the view and
// stopAnimating hides it then.
//
// Styles: white large (37 points, white), white (20 points, white) and grey
// (20 points, grey); `color` replaces the style's colour. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSDate.h"
#include "UIKit/UIView.h"

class UIColor;

enum UIActivityIndicatorViewStyle : long {
    UIActivityIndicatorViewStyleWhiteLarge = 0,
    UIActivityIndicatorViewStyleWhite = 1,
    UIActivityIndicatorViewStyleGray = 2,
};

inline constexpr CGFloat kUIActivityIndicatorLargeSize = 37;
inline constexpr CGFloat kUIActivityIndicatorSize = 20;
inline constexpr int kUIActivityIndicatorSpokes = 12;
// Turns a second.
inline constexpr double kUIActivityIndicatorSpeed = 1;

class UIActivityIndicatorView : public UIView {
public:
    // An indicator of the style's size at the origin, stopped (and hidden).
    static std::shared_ptr<UIActivityIndicatorView> initWithActivityIndicatorStyle(UIActivityIndicatorViewStyle style);

    std::string className() const override { return "UIActivityIndicatorView"; }

    // The white style, stopped and hidden.
    void initWithFrame(CGRect frame) override;

    // Interface files (UIKit/UINibCoding.h).
    // The keys: activityIndicatorViewStyle (0 to 2), hidesWhenStopped,
    // animating, color (after UIView's).
    void initWithCoder(NSCoder& coder) override;
    // (end of interface files)

    UIActivityIndicatorViewStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(UIActivityIndicatorViewStyle style);
    // Nil: the style's colour.
    std::shared_ptr<UIColor> color() const { return color_; }
    void setColor(const std::shared_ptr<UIColor>& color);
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The brightest spoke, 0 (straight up) to 11 going clockwise.
    int currentSpoke() const { return spoke_; }

    // The style's size.
    CGSize sizeThatFits(CGSize size) override;
    void drawRect(CGRect rect) override;

private:
    bool step(NSTimeInterval now);

    UIActivityIndicatorViewStyle style_ = UIActivityIndicatorViewStyleWhite;
    std::shared_ptr<UIColor> color_;
    bool hidesWhenStopped_ = true;
    bool animating_ = false;
    // Bumped by every start, so a stepper left from an earlier run ends.
    unsigned run_ = 0;
    bool started_ = false;
    NSTimeInterval startTime_ = 0;
    int spoke_ = 0;
};
