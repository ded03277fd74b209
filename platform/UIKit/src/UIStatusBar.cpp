#include "UIStatusBar.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDateFormatter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "UIDisplayTick.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBezierPath.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKitMainThread.h"

namespace {

constexpr CGFloat kHeight = 20;
// The glyphs' places: the activity glyph's centre, and the battery's body.
constexpr CGPoint kActivityCentre{14, 10};
constexpr CGFloat kActivityOuter = 6;
constexpr CGFloat kActivityInner = 3;
constexpr CGRect kBattery{{284, 6}, {24, 9}};
// The activity glyph's view: the spokes' reach and their round caps, with a margin.
constexpr CGRect kActivityFrame{{4, 0}, {20, 20}};

// The activity glyph: a view of its own over the bar's left end, so that a
// spoke's step redraws these few points only, never the time and the battery.
class StatusBarActivityGlyph : public UIView {
public:
    void initWithFrame(CGRect frame) override {
        UIView::initWithFrame(frame);
        setOpaque(false);
        setBackgroundColor(UIColor::clearColor());
        setUserInteractionEnabled(false);
    }
    std::string className() const override { return "UIStatusBarActivityGlyph"; }

    int phase() const { return phase_; }
    void setPhase(int phase) {
        if (phase == phase_) return;
        phase_ = phase;
        setNeedsDisplay();
    }

    void drawRect(CGRect) override {
        // Twelve spokes, the leading one solid and those behind it fading.
        const auto ink = UIColor::whiteColor();
        const CGPoint centre{kActivityCentre.x - frame().origin.x, kActivityCentre.y - frame().origin.y};
        auto context = UIGraphicsGetCurrentContext();
        for (int spoke = 0; spoke < kUIStatusBarActivitySpokes; ++spoke) {
            const int behind = (phase_ - spoke + kUIStatusBarActivitySpokes) % kUIStatusBarActivitySpokes;
            const CGFloat alpha = 1.0 - 0.75 * behind / (kUIStatusBarActivitySpokes - 1);
            const double angle = 2 * std::numbers::pi * spoke / kUIStatusBarActivitySpokes;
            const CGFloat dx = static_cast<CGFloat>(std::sin(angle));
            const CGFloat dy = static_cast<CGFloat>(-std::cos(angle));
            ink->colorWithAlphaComponent(alpha)->setStroke();
            CGContextSetLineWidth(context, 1.5);
            CGContextSetLineCap(context, kCGLineCapRound);
            CGContextMoveToPoint(context, centre.x + dx * kActivityInner, centre.y + dy * kActivityInner);
            CGContextAddLineToPoint(context, centre.x + dx * kActivityOuter, centre.y + dy * kActivityOuter);
            CGContextStrokePath(context);
        }
    }

private:
    int phase_ = 0;
};

// The bar itself draws the band, the time and the battery: it redraws when
// the minute or the style changes, and for nothing else. The activity glyph
// turns in its own view above it.
class StatusBarWindow : public UIWindow {
public:
    void initWithFrame(CGRect frame) override {
        UIWindow::initWithFrame(frame);
        setPlatformWindow(true);
        setWindowLevel(UIWindowLevelStatusBar);
        setOpaque(false);
        setUserInteractionEnabled(false);
        glyph_ = UIView::make<StatusBarActivityGlyph>(kActivityFrame);
        glyph_->setHidden(true);
        addSubview(glyph_);
    }
    std::string className() const override { return "UIStatusBarWindow"; }

    ~StatusBarWindow() override {
        if (minuteTimer_) minuteTimer_->invalidate();
    }

    void start() {
        scheduleMinute();
        update();
    }

    // Follows the application's values: the bar redraws when the style
    // differs from the one it drew; the glyph shows, and its stepper runs,
    // while the indicator is on. Setting a value to what it was redraws
    // nothing.
    void update() {
        const auto style = UIApplication::sharedApplication()->statusBarStyle();
        if (style != drawnStyle_) {
            drawnStyle_ = style;
            setNeedsDisplay();
        }
        const bool visible = activityVisible();
        if (glyph_->isHidden() == visible) glyph_->setHidden(!visible);
        if (!visible || spinning_) return;
        spinning_ = true;
        glyph_->setPhase(phaseAt(NSRunLoopClock::now()));
        const std::weak_ptr<StatusBarWindow> weak = std::static_pointer_cast<StatusBarWindow>(self());
        UIDisplayTickAddStepper([weak](NSTimeInterval now) {
            auto bar = weak.lock();
            if (!bar) return false;
            if (!bar->activityVisible()) {
                bar->spinning_ = false;
                bar->glyph_->setHidden(true);
                return false;
            }
            bar->glyph_->setPhase(phaseAt(now));
            return true;
        });
    }

    void stop() {
        if (minuteTimer_) minuteTimer_->invalidate();
        minuteTimer_ = nullptr;
    }

    void drawRect(CGRect) override {
        // Screens are laid out below the bar, never under it, so by default the bar
        // is a band of its own, black, as the phone shows it over such screens.
        // Light content is the application's word that what lies under the bar is
        // dark: the band is left clear. The glyphs are light either way.
        const CGRect b = bounds();
        if (drawnStyle_ == UIStatusBarStyle::Default) {
            UIColor::blackColor()->set();
            UIRectFill(b);
        }
        const auto ink = UIColor::whiteColor();

        NSDateFormatter formatter;
        formatter.setTimeStyle(NSDateFormatterStyle::NSDateFormatterShortStyle);
        if (const auto time = formatter.stringFromDate(NSDate::date())) {
            const auto font = UIFont::boldSystemFontOfSize(12);
            const CGSize size = sizeWithFont(*time, font);
            ink->set();
            drawAtPoint(
                *time,
                CGPointMake(std::round((b.size.width - size.width) / 2), std::round((kHeight - size.height) / 2)),
                font);
        }

        // The battery: an outlined body, its terminal, and the charge filling it.
        ink->set();
        auto body = UIBezierPath::bezierPathWithRect(CGRectInset(kBattery, 0.5, 0.5));
        body->setLineWidth(1);
        body->stroke();
        UIRectFill(CGRectMake(CGRectGetMaxX(kBattery), kBattery.origin.y + 3, 1.5, kBattery.size.height - 6));
        UIRectFill(CGRectInset(kBattery, 2, 2));
    }

private:
    static bool activityVisible() { return UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible(); }

    // The spoke in front at a time of the run loop's clock: a hair on, so
    // that a tick at a whole spoke's time (in decimal steps of the clock)
    // shows that spoke.
    static int phaseAt(NSTimeInterval now) {
        return static_cast<int>(std::floor(now / kUIStatusBarActivityTurn * kUIStatusBarActivitySpokes + 1e-6)) %
               kUIStatusBarActivitySpokes;
    }

    // Redraws at the start of every minute of NSDate's clock.
    void scheduleMinute() {
        if (minuteTimer_) minuteTimer_->invalidate();
        const NSTimeInterval now = NSRunLoopClock::now();
        const NSTimeInterval date = NSRunLoopClock::dateNow();
        // A millisecond on, so that a timer firing a hair early finds the next minute.
        const NSTimeInterval next = (std::floor((date + 1e-3) / 60) + 1) * 60;
        const std::weak_ptr<StatusBarWindow> weak = std::static_pointer_cast<StatusBarWindow>(self());
        minuteTimer_ =
            NSTimer::timerWithFireTime(now + (next - date), 0, false, [weak](const std::shared_ptr<NSTimer>&) {
                if (auto bar = weak.lock()) {
                    bar->setNeedsDisplay();
                    bar->scheduleMinute();
                }
            });
        NSRunLoop::mainRunLoop()->addTimer(minuteTimer_, NSRunLoopCommonModes);
    }

    std::shared_ptr<StatusBarActivityGlyph> glyph_;
    std::shared_ptr<NSTimer> minuteTimer_;
    // The style the bar draws, taken by update(); none before the first.
    std::optional<UIStatusBarStyle> drawnStyle_;
    bool spinning_ = false;
};

std::shared_ptr<StatusBarWindow>& statusBar() {
    static std::shared_ptr<StatusBarWindow> bar;
    return bar;
}

}  // namespace

void UIStatusBarShow() {
    UIKitCheckMainThread("UIStatusBarShow");
    auto& bar = statusBar();
    if (bar) return;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    bar = UIView::make<StatusBarWindow>(CGRectMake(0, 0, screen.size.width, kHeight));
    bar->setHidden(false);
    bar->start();
}

void UIStatusBarDiscard() {
    UIKitCheckMainThread("UIStatusBarDiscard");
    auto& bar = statusBar();
    if (!bar) return;
    bar->stop();
    bar->setHidden(true);
    bar = nullptr;
}

void UIStatusBarUpdate() {
    UIKitCheckMainThread("UIStatusBarUpdate");
    if (auto& bar = statusBar()) bar->update();
}

std::shared_ptr<UIWindow> UIStatusBarWindow() { return statusBar(); }
