// The app's executable: the start-up hooks and class registrations, the
// desktop window's runner, then the application with ORBAppDelegate.
#include <cstdio>
#include <cstdlib>

#include "Foundation/NSString.h"
#include "Shell/WayminderLaunch.h"
#include "UIKit/UIApplication.h"
#include "UIKitHost/UIHostRunner.h"

int main(int argc, char* argv[]) {
    (void)WayminderPrepareLaunch();
    UIHostInstallRunner();
    const int status = UIApplicationMain(argc, argv, nullptr, NSStr("ORBAppDelegate"));
    // The application has been told that it terminates. The process ends here, as the phone's system
    // ends an app after that: the URL loading system's threads, the analytics dispatcher and the
    // kit's uploads may still be at work, and the exit handlers of the libraries (TLS's clean-up,
    // the destructors of statics) would pull their state away under them.
    std::fflush(nullptr);
    std::_Exit(status);
}
