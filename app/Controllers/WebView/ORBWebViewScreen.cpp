/*
 * Looks a class up by name at run time, makes an object of it and casts that to the screen
 * interface, so an object of another kind comes out as nil.
 */
#include "Controllers/WebView/ORBWebViewScreen.h"

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSObject.h"

std::shared_ptr<ORBWebViewScreen> ORBWebViewScreen::makeNamed(const std::string& className) {
    const NSClass* screenClass = NSClassFromString(className);
    if (!screenClass) return nullptr;
    return std::dynamic_pointer_cast<ORBWebViewScreen>(screenClass->instantiate());
}
