/*
 * Makes the pass classes known by name and handles wallet URLs. A URL is parsed into identifiers,
 * looked up in the library and shown in a viewer over the topmost screen; each step that fails to
 * find what it needs logs and returns false.
 */
#include "PassKit/PassKitClasses.h"

#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "PKPassURL.h"
#include "PKPassViewerController.h"
#include "PassKit/PKAddPassesViewController.h"
#include "PassKit/PKPass.h"
#include "PassKit/PKPassLibrary.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

namespace {

void registerPassKitClasses() {
    NSRegisterClass({.name = "PKPass", .superclassName = "NSObject"});
    // Of the three, only the library gets a factory here; the other two are registered by name and
    // superclass alone.
    NSRegisterClass({.name = "PKPassLibrary", .superclassName = "NSObject", .factory = [] {
                         return std::make_shared<PKPassLibrary>();
                     }});
    NSRegisterClass({.name = "PKAddPassesViewController", .superclassName = "UIViewController"});
}

// The controller that presents nothing, up the chain from the key window's root.
std::shared_ptr<UIViewController> topmostController() {
    const auto window = UIApplication::sharedApplication()->keyWindow();
    // Without a key window or a root controller the result is nil, which the caller must check.
    auto controller = window ? window->rootViewController() : nullptr;
    while (controller && controller->presentedViewController()) controller = controller->presentedViewController();
    return controller;
}

bool openPassURL(const std::shared_ptr<NSURL>& url) {
    const auto identifiers = PKPassURLParse(*url);
    if (!identifiers) {
        NSLog("PassKit: " + url->absoluteString()->text() + " names no pass");
        return false;
    }
    // A temporary library is enough, since the passes live in files. The identifiers arrive
    // unescaped and are escaped again for the file name.
    auto pass = PKPassLibrary().passWithPassTypeIdentifier(NSStr(identifiers->first), NSStr(identifiers->second));
    if (!pass) {
        NSLog("PassKit: the library has no pass " + identifiers->first + " " + identifiers->second);
        return false;
    }
    const auto presenter = topmostController();
    if (!presenter) {
        NSLog("PassKit: no screen to show the pass on");
        return false;
    }
    auto viewer = UIViewController::make<PKPassViewerController>(std::move(pass));
    // Presenting returns no result, so success is judged by asking the presenter what it now
    // presents.
    presenter->presentViewController(viewer, true, nullptr);
    // A presenter in the middle of a transition drops the request.
    return presenter->presentedViewController() == viewer;
}

}  // namespace

void PassKitRegisterClasses() {
    // Repeated calls, even from several threads, register the classes once; the URL handler is set
    // again on each call.
    static std::once_flag once;
    std::call_once(once, registerPassKitClasses);
    UIApplicationSetURLHandler(kPKPassURLScheme, openPassURL);
}
