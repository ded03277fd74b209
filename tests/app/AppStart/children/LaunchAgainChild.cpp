// A later launch of the app on the home an earlier launch used: started by the
// start-up tests with that home, the demo servers' variables and the test
// program's bundle (WAYMINDER_BUNDLE). Launches ORBAppDelegate with the test
// driver and prints what it saw, one "key=value" line each, for the test.
//
// With the arguments "login <user name> <password>" the launch then logs that
// profile in through the user manager, as the log-in screen does, and prints
// the outcome: the home then holds a stored user with a keychain token for the
// next launch.
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "Controllers/SMMenuController.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBUserManager.h"
#include "Shell/ORBAppDelegate.h"
#include "Shell/WayminderLaunch.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

int main(int argc, char** argv) {
    const std::string step = argc > 1 ? argv[1] : "";
    if (!WayminderPrepareLaunch()) return 3;
    UITestApp app("ORBAppDelegate");
    app.advance(1);
    const auto defaults = NSUserDefaults::standardUserDefaults();
    const auto status = as<NSNumber>(defaults->objectForKey("DKCrashManagerStatus"));
    std::cout << "status=" << (status ? std::to_string(status->longValue()) : "nil") << "\n";
    const auto menu = std::dynamic_pointer_cast<SMMenuController>(app.window()->rootViewController());
    std::cout << "root="
              << (menu && !menu->viewControllers().empty() ? menu->viewControllers().front()->className() : "none")
              << "\n";
    if (step == "login" && argc > 3) {
        int outcome = -1;
        ORBUserManager::sharedORBUserManager()->logInUser(
            NSStr(argv[2]), NSStr(argv[3]), nullptr,
            [&outcome](bool success, const std::shared_ptr<ORBBaseObject>&) { outcome = success ? 1 : 0; });
        (void)app.waitFor([&] { return outcome >= 0; }, 120);
        std::cout << "login=" << outcome << "\n";
        std::cout << "canTryToLogIn=" << ORBUserManager::canTryToLogIn() << "\n";
    }
    std::cout.flush();
    // Ends at once: the app's network threads may still be in a request, and
    // the exit handlers would tear down the statics they read.
    std::_Exit(0);
}
