#include <limits>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "UIApplicationLaunch.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIKitClasses.h"

namespace {

const NSClass& registeredClass(const std::shared_ptr<NSString>& name, const char* role) {
    const auto* found = NSClassFromString(name);
    if (!found)
        NSException::raise(NSInvalidArgumentException, std::string("UIApplicationMain: no class named \"") +
                                                           name->UTF8String() + "\" for the " + role);
    return *found;
}

}  // namespace

std::shared_ptr<UIApplication> UIApplicationMake(const std::shared_ptr<NSString>& principalClassName,
                                                 const std::shared_ptr<NSString>& delegateClassName) {
    UIKitRegisterClasses();
    std::shared_ptr<UIApplication> application;
    if (principalClassName && principalClassName->UTF8String() != std::string("UIApplication")) {
        const auto& principal = registeredClass(principalClassName, "application");
        application = as<UIApplication>(principal.instantiate());
        if (!application)
            NSException::raise(NSInvalidArgumentException, std::string("UIApplicationMain: class \"") +
                                                               principal.name() + "\" does not make a UIApplication");
    }
    std::shared_ptr<UIApplicationDelegate> delegate;
    if (delegateClassName) {
        const auto& delegateClass = registeredClass(delegateClassName, "application delegate");
        delegate = std::dynamic_pointer_cast<UIApplicationDelegate>(delegateClass.instantiate());
        if (!delegate)
            NSException::raise(NSInvalidArgumentException, std::string("UIApplicationMain: class \"") +
                                                               delegateClass.name() +
                                                               "\" does not make a UIApplicationDelegate");
    }
    UIApplicationInstall(application);
    application = UIApplication::sharedApplication();
    application->setDelegate(delegate);
    return application;
}

int UIApplicationMain(int, char*[], const std::shared_ptr<NSString>& principalClassName,
                      const std::shared_ptr<NSString>& delegateClassName) {
    const auto application = UIApplicationMake(principalClassName, delegateClassName);
    UIApplicationFinishLaunching(application);
    const auto runLoop = NSRunLoop::mainRunLoop();
    for (;;) runLoop->runInMode(NSDefaultRunLoopMode, std::numeric_limits<double>::infinity(), false);
}
