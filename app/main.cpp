// The app's executable: the start-up hooks and class registrations, the
// desktop window's runner, then the application with ORBAppDelegate.
#include "Foundation/NSString.h"
#include "UIKit/UIApplication.h"
#include "UIKitHost/UIHostRunner.h"
#include "WayminderLaunch.h"

int main(int argc, char* argv[]) {
    (void)WayminderPrepareLaunch();
    UIHostInstallRunner();
    return UIApplicationMain(argc, argv, nullptr, NSStr("ORBAppDelegate"));
}
