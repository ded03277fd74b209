#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <sstream>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopClock+Environment.h"
#include "Foundation/NSString.h"
#include "UIApplicationLaunch.h"
#include "UIApplicationRunner.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIKitClasses.h"
#include "UIKitMainThread.h"

namespace {

const NSClass& registeredClass(const std::shared_ptr<NSString>& name, const char* role) {
    const auto* found = NSClassFromString(name);
    if (!found)
        NSException::raise(NSInvalidArgumentException, std::string("UIApplicationMain: no class named \"") +
                                                           name->UTF8String() + "\" for the " + role);
    return *found;
}

UIApplicationHostRunner& hostRunner() {
    static UIApplicationHostRunner runner;
    return runner;
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The application keeps the memory it frees for its next allocations. Every
// display draws into a backing image allocated anew, and every frame composes
// through images of the same sizes; with glibc's defaults the top of the heap
// goes back to the system when a screen's views go, and blocks past a
// threshold that follows the last one freed are mapped and unmapped each time,
// so the next screen faults the same pages in again, which costs more than
// drawing into them. Fixed thresholds: blocks up to glibc's largest mapping
// threshold come from the heap, and up to 64 MiB of free heap is kept.
void keepFreedMemory() {
    static const bool kept = [] {
        (void)mallopt(M_MMAP_THRESHOLD, 32 << 20);
        (void)mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)kept;
}

}  // namespace

std::shared_ptr<UIApplication> UIApplicationMake(const std::shared_ptr<NSString>& principalClassName,
                                                 const std::shared_ptr<NSString>& delegateClassName) {
    keepFreedMemory();
    UIKitRegisterClasses();
    std::shared_ptr<UIApplication> application;
    if (principalClassName && principalClassName->text() != "UIApplication") {
        const auto& principal = registeredClass(principalClassName, "application");
        application = as<UIApplication>(principal.instantiate());
        if (!application)
            NSException::raise(NSInvalidArgumentException,
                               "UIApplicationMain: class \"" + principal.name() + "\" does not make a UIApplication");
    }
    std::shared_ptr<UIApplicationDelegate> delegate;
    if (delegateClassName) {
        const auto& delegateClass = registeredClass(delegateClassName, "application delegate");
        delegate = std::dynamic_pointer_cast<UIApplicationDelegate>(delegateClass.instantiate());
        if (!delegate)
            NSException::raise(NSInvalidArgumentException, "UIApplicationMain: class \"" + delegateClass.name() +
                                                               "\" does not make a UIApplicationDelegate");
    }
    UIApplicationInstall(application);
    application = UIApplication::sharedApplication();
    application->setDelegate(delegate);
    return application;
}

void UIApplicationSetHostRunner(UIApplicationHostRunner runner) {
    UIKitCheckMainThread("UIApplicationSetHostRunner");
    hostRunner() = std::move(runner);
}

int UIApplicationMain(int argc, char* argv[], const std::shared_ptr<NSString>& principalClassName,
                      const std::shared_ptr<NSString>& delegateClassName) {
    UIKitCheckMainThread("UIApplicationMain");
    std::string error;
    const auto arguments = UIApplicationParseArguments(argc, argv, error);
    if (!arguments) {
        std::cerr << "UIApplicationMain: " << error << "\n";
        return 2;
    }
    std::optional<std::vector<UIRunnerStep>> steps;
    if (arguments->scriptPath) {
        std::ifstream file(*arguments->scriptPath, std::ios::binary);
        std::ostringstream text;
        if (file) text << file.rdbuf();
        if (!file || file.bad()) {
            std::cerr << "UIApplicationMain: cannot read the script \"" << *arguments->scriptPath << "\"\n";
            return 2;
        }
        steps = UIRunnerParseScript(text.str(), error);
        if (!steps) {
            std::cerr << "UIApplicationMain: script \"" << *arguments->scriptPath << "\", " << error << "\n";
            return 2;
        }
    }
    // A run held at a fixed instant takes it from the environment (WAYMINDER_NOW), as the other programs of
    // the run do, so that they share one clock.
    if (!NSRunLoopClockSetDateFromEnvironment(error)) {
        std::cerr << "UIApplicationMain: " << error << "\n";
        return 2;
    }
    UIScreenSetEmulatedScreen(arguments->screen);
    // A script that shows animations midway keeps its time on a stepped clock,
    // from before the launch to the end of the run.
    std::optional<UIRunnerSteppedClock> steppedClock;
    if (steps && UIRunnerWantsSteppedClock(*steps)) steppedClock.emplace();
    const auto application = UIApplicationMake(principalClassName, delegateClassName);
    const auto launch = [application] { UIApplicationFinishLaunching(application); };
    if (!arguments->headless && !steps && hasDisplay() && hostRunner()) return hostRunner()(launch);
    launch();
    if (steps) {
        const int status = UIRunnerRun(application, *steps, std::cerr);
        application->terminate();
        return status;
    }
    const auto runLoop = NSRunLoop::mainRunLoop();
    for (;;) runLoop->runInMode(UIApplicationRunLoopMode(), std::numeric_limits<double>::infinity(), false);
}
