/*
 * Looks the container up afresh at every call by casting the application's delegate to the
 * provider protocol, so callers must test for nil.
 */
#include "Controllers/ORBMenuControllerProvider.h"

#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"

std::shared_ptr<SMMenuController> ORBAppMenuController() {
    auto application = UIApplication::sharedApplication();
    if (!application) return nullptr;
    auto provider = std::dynamic_pointer_cast<ORBMenuControllerProvider>(application->delegate());
    return provider ? provider->menuController() : nullptr;
}
