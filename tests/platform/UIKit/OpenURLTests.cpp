// Opening URLs: which schemes can be opened, the record and log of every URL
// given to openURL, and the handlers that schemes open through (none in tests,
// so no browser is ever started here).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace open_url_tests {

// Drives the application object that UITestApp supplies through canOpenURL and openURL, then
// checks the return values against the openedURLs record, the captured stderr text and the calls
// that reach installed handlers. Both tests name the delegate class that the fixture registers
// beforehand. The first covers the answers given with no handler installed by the test; the second
// installs handlers, changes an answer midway and then removes them.
std::vector<std::string> texts(const std::vector<std::shared_ptr<NSURL>>& urls) {
    std::vector<std::string> out;
    for (const auto& url : urls) out.push_back(url->absoluteString()->text());
    return out;
}

class PlainDelegate : public UIResponder, public UIApplicationDelegate {};

class OpenURL : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Suite setup can run again in one process, as with --gtest_repeat, so the flag keeps the
        // class registration to a single call.
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "OpenURLTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<PlainDelegate>();
                             }});
        });
    }
};

TEST_F(OpenURL, SchemesAnswerAsTheDesktopHandlesThemAndEveryURLIsRecorded) {
    UITestApp app("OpenURLTestsDelegate");
    const auto application = app.application();
    struct Case {
        std::string url;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"http://www.example.com/page", true},
        {"https://www.example.com/page?a=1", true},
        {"HTTPS://WWW.EXAMPLE.COM/", true},
        {"tel://004712345678", false},
        {"twitter:///", false},
        {"itms-apps://itunes.example.com/app/id1", false},
        {"itms-services://?action=download-manifest&url=https://example.com/a.plist", false},
        {"mailto:someone@example.com", false},
        {"file:///tmp/x.html", false},
    };
    std::vector<std::string> opened;
    // Capture spans the whole loop, so the log holds lines for refused URLs as well as opened
    // ones.
    testing::internal::CaptureStderr();
    for (const auto& [text, opens] : cases) {
        const auto url = NSURL::URLWithString(text);
        ASSERT_TRUE(url) << text;
        EXPECT_EQ(application->canOpenURL(url), opens) << text;
        EXPECT_EQ(application->openURL(url), opens) << text;
        // The expected text comes from the parsed URL, not the literal, so the comparison doesn't
        // depend on how NSURL spells an upper-case address.
        opened.push_back(url->absoluteString()->text());
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(texts(application->openedURLs()), opened);
    EXPECT_THAT(log, testing::HasSubstr("[openURL] tel://004712345678\n"));
    EXPECT_THAT(log, testing::HasSubstr("[openURL] http://www.example.com/page\n"));

    EXPECT_FALSE(application->canOpenURL(nullptr));
    EXPECT_FALSE(application->openURL(nullptr));
    // Still nine: each case was queried and opened but recorded once, and the null URL added
    // nothing.
    EXPECT_EQ(application->openedURLs().size(), cases.size());
}

TEST_F(OpenURL, AnInstalledHandlerOpensItsSchemeUntilItIsRemoved) {
    UITestApp app("OpenURLTestsDelegate");
    const auto application = app.application();
    std::vector<std::string> handled;
    bool answer = true;
    UIApplicationSetURLHandler("Wallet", [&](const std::shared_ptr<NSURL>& url) {
        handled.push_back(url->absoluteString()->text());
        return answer;
    });
    UIApplicationSetURLHandler("https", [&](const std::shared_ptr<NSURL>& url) {
        handled.push_back(url->absoluteString()->text());
        return false;
    });
    const auto pass = NSURL::URLWithString("wallet://pass/1");
    EXPECT_TRUE(application->canOpenURL(pass));
    EXPECT_TRUE(application->openURL(pass));
    // Captured by reference, so this changes the installed handler's next answer without
    // installing it again.
    answer = false;
    EXPECT_FALSE(application->openURL(pass));
    // The handler's answer stands for web pages too (a browser that cannot start).
    EXPECT_FALSE(application->openURL(NSURL::URLWithString("https://example.com/")));
    // Two wallet entries come from two openURL calls; canOpenURL answered without running the
    // handler.
    EXPECT_EQ(handled, (std::vector<std::string>{"wallet://pass/1", "wallet://pass/1", "https://example.com/"}));

    // An empty function removes a handler: wallet is refused again, while https returns to its
    // built-in answer of true.
    UIApplicationSetURLHandler("wallet", {});
    UIApplicationSetURLHandler("https", {});
    EXPECT_FALSE(application->canOpenURL(pass));
    EXPECT_FALSE(application->openURL(pass));
    EXPECT_TRUE(application->openURL(NSURL::URLWithString("https://example.com/")));
    EXPECT_EQ(handled.size(), 3u);
    // Five openURL calls were made, three wallet and two https, and refused ones count too.
    EXPECT_EQ(application->openedURLs().size(), 5u);
}

}  // namespace open_url_tests
