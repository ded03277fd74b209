// What the front page's tests and its benchmark host it in: an application
// delegate with a key window that fills the screen, owning the side-menu
// container and giving the loader its window, as the app's does; and a front
// page that counts the folder pages it makes. Without gtest, so that the
// benchmark can use it too.
#pragma once

#include <ctime>
#include <memory>
#include <string>

#include "Controllers/ORBFrontPageBannerController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "Foundation/NSString.h"
#include "Misc/LoaderWindowProvider.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace front_page_tests {

// 2026-12-15 09:41:00 UTC: the demo apps API renders its fixtures against it
// and the app's clock starts there.
inline constexpr std::time_t kNow = 1797327660;

// Registered under this name (UITestApp launches it by name).
class FrontPageAppDelegate : public UIResponder, public LoaderWindowProvider, public ORBMenuControllerProvider {
public:
    static constexpr const char* kClassName = "FrontPageApp";
    std::string className() const override { return kClassName; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }
    std::shared_ptr<SMMenuController> menuController() const override { return menu_; }
    void setMenuController(const std::shared_ptr<SMMenuController>& menu) {
        menu_ = menu;
        if (menu) window_->setRootViewController(menu);
    }

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<SMMenuController> menu_;
};

// Counts the folder pages it makes.
class CountingFrontpage : public ORBFrontpageController {
public:
    int foldersMade = 0;

protected:
    std::shared_ptr<ORBFrontPageBannerController> makeFolderPage(const std::shared_ptr<NSString>& pnr) override {
        ++foldersMade;
        return ORBFrontpageController::makeFolderPage(pnr);
    }
};

}  // namespace front_page_tests
