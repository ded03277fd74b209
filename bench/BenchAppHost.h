// The app's host in the benchmarks that drive its screens against the demo
// apps API in process: a temporary home for the store and the caches, the test
// CA trusted, the front page's test host launched in the test driver on the
// manual clock at a given instant, and a profile logged in and its bookings
// fetched as the app does.
#pragma once

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "BenchTemporaryHome.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/CDKCoreDataAction.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "FrontPageApp.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"

namespace bench {

// The front page's test host launched at `now`; the kit's and the app's
// classes, and whatever `registerMore` adds, registered once.
inline std::unique_ptr<UITestApp> launchFrontPageHost(std::time_t now, const std::function<void()>& registerMore = {}) {
    using front_page_tests::FrontPageAppDelegate;
    static std::once_flag once;
    std::call_once(once, [&registerMore] {
        UIKitRegisterClasses();
        WayminderAppRegisterClasses();
        if (registerMore) registerMore();
        NSRegisterClass({.name = FrontPageAppDelegate::kClassName, .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FrontPageAppDelegate>();
                         }});
    });
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(static_cast<double>(now));
    return std::make_unique<UITestApp>(FrontPageAppDelegate::kClassName, options);
}

// The profile logged in through the user manager, waiting up to `seconds` of
// real time for the answer; false when it did not log in.
inline bool logIn(UITestApp& app, const char* user, const char* password, double seconds) {
    bool answered = false, ok = false;
    ORBUserManager::sharedORBUserManager()->logInUser(NSStr(user), NSStr(password), nullptr,
                                                      [&](bool success, const std::shared_ptr<ORBBaseObject>&) {
                                                          ok = success;
                                                          answered = true;
                                                      });
    return app.waitFor([&] { return answered; }, seconds) && ok;
}

// The logged-in profile's bookings fetched through the travel manager and
// the background saves set off so far finished, waiting up to `seconds` of
// real time for each; false when the fetch failed.
inline bool fetchAllBookings(UITestApp& app, double seconds) {
    bool answered = false, ok = false;
    ORBTravelManager::fetchAllBookingsWithCallBack([&](bool success, const std::shared_ptr<ORBBaseObject>&) {
        ok = success;
        answered = true;
    });
    if (!app.waitFor([&] { return answered; }, seconds) || !ok) return false;
    // The save queue is serial: an empty save set off now ends after the fetch's.
    bool saved = false;
    CDKCoreDataAction::saveDataInBackgroundWithBlock([](const std::shared_ptr<NSManagedObjectContext>&) {},
                                                     [&saved] { saved = true; });
    return app.waitFor([&saved] { return saved; }, seconds);
}

// The remote configuration fetched through its manager, waiting up to
// `seconds` of real time for the answer; false when it failed.
inline bool fetchConfiguration(UITestApp& app, double seconds) {
    bool answered = false, ok = false;
    (void)ORBConfigManager::getConfigurationWithCallBack([&](bool success, const std::shared_ptr<ORBBaseObject>&) {
        ok = success;
        answered = true;
    });
    return app.waitFor([&] { return answered; }, seconds) && ok;
}

// The screens' references: a controller that loads a screen's interface file
// and keeps its outlets by name, nothing more. `Name` is the class name it is
// registered under, with the file's actions doing nothing.
template <const char* Name>
class OutletController : public UIViewController {
public:
    static constexpr const char* kClassName = Name;
    std::string className() const override { return kClassName; }
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "view") return UIViewController::setValueForKey(value, key);
        outlets[key] = value;
    }
    template <typename T>
    std::shared_ptr<T> outlet(const std::string& key) const {
        auto found = outlets.find(key);
        return found == outlets.end() ? nullptr : as<T>(found->second);
    }
    std::map<std::string, id> outlets;
};

}  // namespace bench
