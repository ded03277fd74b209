// The small app the alert, action sheet and status bar tests run: one white
// window with a tappable view, on a pinned date, time zone and locale, and a
// delegate that writes what alerts and action sheets tell it into a log.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITouch.h"
#include "UIKit/UIWindow.h"

namespace alert_tests {

// Counts the touches that end on it.
class TapView : public UIView {
public:
    std::string className() const override { return "TapView"; }
    int taps = 0;
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { ++taps; }
};

class AlertTestsAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        under = UIView::make<TapView>(CGRectMake(0, 0, 320, 568));
        window_->addSubview(under);
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

    // Covers the screen, under everything an alert shows.
    std::shared_ptr<TapView> under;

private:
    std::shared_ptr<UIWindow> window_;
};

// What the alerts and sheets told it, one entry a call.
class AlertLog : public NSObject, public UIAlertViewDelegate, public UIActionSheetDelegate {
public:
    std::vector<std::string> entries;
    // Run inside willPresentAlertView, before the entry is written.
    std::function<void(UIAlertView&)> onWillPresent;

    void alertViewClickedButtonAtIndex(UIAlertView&, long index) override { note("clicked", index); }
    void willPresentAlertView(UIAlertView& alert) override {
        if (onWillPresent) onWillPresent(alert);
        entries.push_back(std::string("willPresent") + (alert.isVisible() ? " visible" : ""));
    }
    void didPresentAlertView(UIAlertView&) override { entries.push_back("didPresent"); }
    void alertViewWillDismissWithButtonIndex(UIAlertView&, long index) override { note("willDismiss", index); }
    void alertViewDidDismissWithButtonIndex(UIAlertView& alert, long index) override {
        note(alert.isVisible() ? "didDismiss visible" : "didDismiss", index);
    }

    void actionSheetClickedButtonAtIndex(UIActionSheet&, long index) override { note("clicked", index); }
    void willPresentActionSheet(UIActionSheet&) override { entries.push_back("willPresent"); }
    void didPresentActionSheet(UIActionSheet&) override { entries.push_back("didPresent"); }
    void actionSheetWillDismissWithButtonIndex(UIActionSheet&, long index) override { note("willDismiss", index); }
    void actionSheetDidDismissWithButtonIndex(UIActionSheet& sheet, long index) override {
        note(sheet.isVisible() ? "didDismiss visible" : "didDismiss", index);
    }

private:
    void note(const std::string& what, long index) { entries.push_back(what + " " + std::to_string(index)); }
};

inline std::vector<std::shared_ptr<NSString>> titles(std::initializer_list<const char*> texts) {
    std::vector<std::shared_ptr<NSString>> out;
    for (const char* text : texts) out.push_back(NSStr(text));
    return out;
}

inline std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// The subviews of a class, back to front.
template <class T>
std::vector<std::shared_ptr<T>> subviewsOf(const UIView& view) {
    std::vector<std::shared_ptr<T>> found;
    for (const auto& subview : view.subviews())
        if (auto typed = std::dynamic_pointer_cast<T>(subview)) found.push_back(typed);
    return found;
}

// The button of an alert or sheet with that title; nil when none.
inline std::shared_ptr<UIButton> buttonTitled(const UIView& box, const std::string& title) {
    for (const auto& button : subviewsOf<UIButton>(box))
        if (textOf(button->titleForState(UIControlStateNormal)) == title) return button;
    return nullptr;
}

// 14 March 2026, 09:41:00 UTC (seconds since 1970).
inline constexpr double kPinnedDate = 1773481260;

// Runs the app on the pinned date in UTC and the en_US locale.
class AlertTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "AlertTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AlertTestsAppDelegate>();
                             }});
        });
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSince1970(kPinnedDate);
        app = std::make_unique<UITestApp>("AlertTestsApp", options);
    }
    void TearDown() override {
        app.reset();
        NSTimeZone::setDefaultTimeZone(nullptr);
        NSLocale::setCurrentLocale(nullptr);
    }
    std::shared_ptr<AlertTestsAppDelegate> appDelegate() const { return app->delegateAs<AlertTestsAppDelegate>(); }

    std::unique_ptr<UITestApp> app;
};

}  // namespace alert_tests
