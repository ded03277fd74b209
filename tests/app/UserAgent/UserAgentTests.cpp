// The web views' user agent: the engine's own agent followed by the app's
// name, registered once a process; without a display nothing is registered.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UITestApp.h"
#include "UIKitWebView/UIKitWebViewClasses.h"
#include "UIKitWebView/UIWebView.h"
#include "Web/NSURLRequest+UserAgent.h"

namespace {

class Delegate : public UIResponder, public UIApplicationDelegate {};

std::string agentOfANewWebView() {
    auto webView = UIView::make<UIWebView>(CGRectZero);
    auto agent = webView->stringByEvaluatingJavaScriptFromString(NSStr("navigator.userAgent"));
    return agent ? agent->text() : "(nil)";
}

std::string registeredAgent() {
    auto agent = NSUserDefaults::standardUserDefaults()->stringForKey("UserAgent");
    return agent ? agent->text() : "(nil)";
}

TEST(UserAgent, TheEnginesAgentGetsTheAppsNameOncePerProcess) {
    TemporaryHome home;
    UIKitWebViewRegisterClasses();
    NSRegisterClass({.name = "UserAgentTestsApp", .superclassName = "UIResponder", .factory = [] {
                         return std::make_shared<Delegate>();
                     }});
    UITestApp app("UserAgentTestsApp");
    const std::string engineAgent = agentOfANewWebView();
    ASSERT_FALSE(engineAgent.empty()) << "the engine runs under the test's display";
    EXPECT_EQ(registeredAgent(), "(nil)");

    addSuffixToUserAgent();
    EXPECT_EQ(registeredAgent(), engineAgent + "/Wayminder");
    // Web views made from now on send it (as far as a header value can
    // carry it: the engine turns the "/" after the version into a blank).
    const std::string sent = agentOfANewWebView();
    EXPECT_EQ(sent.rfind(engineAgent, 0), 0u) << sent;
    EXPECT_TRUE(sent.ends_with("Wayminder")) << sent;

    // A second call would find the suffixed agent and add the name again.
    addSuffixToUserAgent();
    EXPECT_EQ(registeredAgent(), engineAgent + "/Wayminder");
    // A registered default, not a stored setting: removing the key leaves it.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("UserAgent");
    EXPECT_EQ(registeredAgent(), engineAgent + "/Wayminder");
}

TEST(UserAgent, WithoutADisplayNothingIsRegistered) {
    const ChildResult result =
        runChild(testChildPath("AppUserAgentNoDisplayChild"),
                 {.arguments = {}, .environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_THAT(result.output, ::testing::EndsWith("agent (nil)\nagent (nil)\n"));
}

}  // namespace
