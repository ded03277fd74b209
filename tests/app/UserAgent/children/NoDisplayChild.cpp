// Run by the user-agent tests with no X display: asks for the app's agent twice
// and prints the registered default after each call.
#include <cstdio>
#include <memory>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UITestApp.h"
#include "UIKitWebView/UIKitWebViewClasses.h"
#include "Web/NSURLRequest+UserAgent.h"

namespace {

class Delegate : public UIResponder, public UIApplicationDelegate {};

void printAgent() {
    auto agent = NSUserDefaults::standardUserDefaults()->stringForKey("UserAgent");
    std::printf("agent %s\n", agent ? agent->UTF8String() : "(nil)");
}

}  // namespace

int main() {
    TemporaryHome home;
    UIKitWebViewRegisterClasses();
    NSRegisterClass({.name = "UserAgentNoDisplayApp", .superclassName = "UIResponder", .factory = [] {
                         return std::make_shared<Delegate>();
                     }});
    UITestApp app("UserAgentNoDisplayApp");
    addSuffixToUserAgent();
    printAgent();
    // The engine still cannot run: the second call asks again and finds nothing either.
    addSuffixToUserAgent();
    printAgent();
    return 0;
}
