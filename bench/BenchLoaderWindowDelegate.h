// An app delegate for the benchmarks that show the app's loader: a key window
// of the screen's size, which it provides to the loader.
#pragma once

#include <memory>

#include "Misc/LoaderWindowProvider.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

class BenchLoaderWindowDelegate : public UIResponder, public LoaderWindowProvider {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};
