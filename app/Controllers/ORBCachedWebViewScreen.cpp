/*
 * Looks the screen class up by name, makes one and gives it its request.
 */
#include "Controllers/ORBCachedWebViewScreen.h"

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSObject.h"

std::shared_ptr<ORBCachedWebViewScreen> ORBCachedWebViewScreen::makeWithCacheRequest(
    const std::shared_ptr<WebPageCacheRequest>& request) {
    const NSClass* screenClass = NSClassFromString(kORBCachedWebViewControllerClassName);
    // A registered class that does not implement this interface fails the cast and ends in the
    // same nil as a missing one.
    auto screen = screenClass ? std::dynamic_pointer_cast<ORBCachedWebViewScreen>(screenClass->instantiate()) : nullptr;
    if (!screen) {
        NSLog("No cached web page screen in this program");
        return nullptr;
    }
    screen->setCacheRequest(request);
    return screen;
}
