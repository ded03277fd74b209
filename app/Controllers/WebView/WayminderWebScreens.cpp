/*
 * Enters the web screens in the class registry, each with its superclass name, a factory and its
 * named actions. It has to run before a screen is made by one of these names.
 */
#include "Controllers/WebView/WayminderWebScreens.h"

#include <mutex>

#include "Controllers/ORBCachedWebViewController.h"
#include "Controllers/WebView/ORBWebViewController.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "UIKitWebView/UIKitWebViewClasses.h"

void WayminderWebScreensRegisterClasses() {
    static std::once_flag once;
    // A second thread that calls during the first registration waits here until it is finished, so
    // the classes are registered whenever the function returns.
    std::call_once(once, [] {
        UIKitWebViewRegisterClasses();
        NSRegisterClass({.name = "ORBWebViewController",
                         .superclassName = "UIViewController",
                         .factory =
                             [] {
                                 return UIViewController::makeWithNib<ORBWebViewController>(
                                     NSStr("ORBWebViewController"), nullptr);
                             },
                         .actions = {{"closeTouched", [](const id& target, const id&, const id&) {
                                          // The registry hands over a plain id; a target of
                                          // another class casts to null and the action does
                                          // nothing.
                                          if (auto screen = as<ORBWebViewController>(target)) screen->closeTouched();
                                      }}}});
        NSRegisterClass({.name = kORBCachedWebViewControllerClassName,
                         .superclassName = "ORBViewController",
                         .factory = [] { return ORBCachedWebViewController::initWithCacheRequest(nullptr); },
                         .actions = {{"closeDialogue", [](const id& target, const id&, const id&) {
                                          // The same guarded cast as for closeTouched.
                                          if (auto screen = as<ORBCachedWebViewController>(target))
                                              screen->closeDialogue();
                                      }}}});
    });
}
