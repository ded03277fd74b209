/*
 * Registers delegate classes by name and, when one of them launches, builds a key window of the
 * main screen's size from the options its registration captured. The factory copies name and
 * options, so each delegate it makes starts from the same values.
 */
#include "TestSupportUI/TestWindowApp.h"

#include <mutex>
#include <set>

#include "Foundation/NSClassRegistry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

bool TestWindowAppDelegate::applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                                     const std::shared_ptr<NSDictionary>&) {
    window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    if (options_.backgroundColor) window_->setBackgroundColor(options_.backgroundColor);
    if (options_.rootViewController) window_->setRootViewController(UIViewController::make());
    window_->makeKeyAndVisible();
    return true;
}

const std::string& registerTestWindowApp(const std::string& name, TestWindowAppOptions options) {
    static std::mutex mutex;
    static std::set<std::string> registered;
    std::lock_guard<std::mutex> lock(mutex);
    UIKitRegisterClasses();
    const auto [entry, added] = registered.insert(name);
    if (added) {
        NSRegisterClass({.name = name, .superclassName = "UIResponder", .factory = [name, options] {
                             return std::make_shared<TestWindowAppDelegate>(name, options);
                         }});
    }
    // Nothing is erased from the static set and later insertions do not move its elements, so this
    // reference outlives the lock.
    return *entry;
}
