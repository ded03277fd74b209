// The demo's application delegate: a departures card with a button that
// boards it, sliding the card off with an animation.
#pragma once

#include <memory>

#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIResponder.h"

class UIButton;
class UILabel;
class UIView;

class DemoAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::string className() const override { return "DemoAppDelegate"; }
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>& application,
                                                  const std::shared_ptr<NSDictionary>& options) override;
    // Registers the class by name, once.
    static void registerClass();

private:
    void board();

    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> card_;
    std::shared_ptr<UILabel> status_;
    std::shared_ptr<UIButton> button_;
};
