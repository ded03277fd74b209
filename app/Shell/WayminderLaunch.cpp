/*
 * Brings the process to the point where UIApplicationMain can start: the load-time hooks run
 * first, then the class registrations, with the application delegate's class last. A crash
 * reporter that cannot be set up is logged and reported through the result, but holds nothing else
 * back.
 */
#include "Shell/WayminderLaunch.h"

#include <mutex>

#include "Controllers/WebView/WayminderWebScreens.h"
#include "CrashReporter/CRKSharedState.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLog.h"
#include "Managers/ORBLogManager.h"
#include "Misc/WayminderAppClasses.h"
#include "PassKit/PassKitClasses.h"
#include "Shell/ORBAppDelegate.h"
#include "UIKit/UIKitClasses.h"
#include "UIKitWebView/UIKitWebViewClasses.h"
#include "VersionChecker/VersionChecker.h"

void WayminderShellRegisterClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "ORBAppDelegate", .superclassName = "UIResponder", .factory = [] {
                             // A flag of its own, apart from the registration's: the factory can
                             // run for each instance asked for, while initialize must run once,
                             // before the first delegate is constructed.
                             static std::once_flag initialized;
                             std::call_once(initialized, ORBAppDelegate::initialize);
                             return std::make_shared<ORBAppDelegate>();
                         }});
    });
}

bool WayminderPrepareLaunch() {
    ORBLogManager::load();
    VersionChecker::load();
    // Kept in a variable instead of returned at once, so that the registrations below still run
    // after a failure.
    const bool crashReporterReady = crk_nasync_load_shared_state() == CRK_ESUCCESS;
    if (!crashReporterReady) NSLog("[CRASH] the crash reporter's shared state could not be set up");
    UIKitRegisterClasses();
    UIKitWebViewRegisterClasses();
    WayminderWebScreensRegisterClasses();
    // The wallet, found by name by the tickets, and its pass viewer's URLs.
    PassKitRegisterClasses();
    registerWayminderModelClasses();
    WayminderAppRegisterClasses();
    WayminderShellRegisterClasses();
    return crashReporterReady;
}
