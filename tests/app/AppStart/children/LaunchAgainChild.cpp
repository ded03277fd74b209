// A later launch of the app on the home an earlier launch used: started by the
// start-up tests with that home, the demo servers' variables and the test
// program's bundle (WAYMINDER_BUNDLE). Launches ORBAppDelegate with the test
// driver and prints what it saw, one "key=value" line each, for the test.
//
// With the arguments "login <user name> <password>" the launch then logs that
// profile in through the user manager, as the log-in screen does, and prints
// the outcome: the home then holds a stored user with a keychain token for the
// next launch.
//
// The lines go to the descriptor standard output had when the child started:
// the app's logger captures descriptors 1 and 2 into pipes that a thread of its
// own forwards, and the child ends at once, so a line still in that pipe would
// be lost.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <sstream>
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
    const int results = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (results < 0) return 4;
    std::ostringstream out;
    if (!WayminderPrepareLaunch()) return 3;
    UITestApp app("ORBAppDelegate");
    app.advance(1);
    const auto defaults = NSUserDefaults::standardUserDefaults();
    const auto status = as<NSNumber>(defaults->objectForKey("DKCrashManagerStatus"));
    out << "status=" << (status ? std::to_string(status->longValue()) : "nil") << "\n";
    const auto menu = std::dynamic_pointer_cast<SMMenuController>(app.window()->rootViewController());
    out << "root=" << (menu && !menu->viewControllers().empty() ? menu->viewControllers().front()->className() : "none")
        << "\n";
    // The crash-report consent after the start-up's first-screen step.
    const auto consent = defaults->objectForKey("useAutomaticCrashReporting");
    out << "consent=" << (consent ? std::to_string(defaults->boolForKey("useAutomaticCrashReporting")) : "nil") << "\n";
    if (step == "login" && argc > 3) {
        int outcome = -1;
        ORBUserManager::sharedORBUserManager()->logInUser(
            NSStr(argv[2]), NSStr(argv[3]), nullptr,
            [&outcome](bool success, const std::shared_ptr<ORBBaseObject>&) { outcome = success ? 1 : 0; });
        (void)app.waitFor([&] { return outcome >= 0; }, 120);
        out << "login=" << outcome << "\n";
        out << "canTryToLogIn=" << ORBUserManager::canTryToLogIn() << "\n";
    }
    const std::string text = out.str();
    for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = write(results, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 5;
        written += static_cast<std::size_t>(n);
    }
    // Ends at once: the app's network threads may still be in a request, and
    // the exit handlers would tear down the statics they read.
    std::_Exit(0);
}
