// Scripts answer synchronously, converted the platform's way; the user agent
// is the engine's with the phone's platform part, or the registered default;
// the fitting size is the page's.
#include <gmock/gmock.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSUserDefaults.h"
#include "TestServer/TestServer.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

constexpr char kPhonePlatform[] = "(iPhone; CPU iPhone OS 7_1 like Mac OS X)";

TEST_F(WebViewTest, ScriptsAnswerAsThePlatformPrintsThem) {
    loadHTML("<html><body style='margin:0'><div style='height:1234px'></div></body></html>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    struct Case {
        const char* script;
        const char* answer;
    };
    const Case cases[] = {
        {"1+1", "2"},
        {"1.5 * 3", "4.5"},
        {"'Gate ' + 7", "Gate 7"},
        {"true", "true"},
        {"undefined", ""},
        {"null", ""},
        {"throw new Error('broken')", ""},
        {"this is not a script", ""},
        {"", ""},
        {"document.body.scrollHeight;", "1234"},
        {"document.documentElement.clientWidth", "320"},
        {"var x = 40; x + 2;", "42"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(evaluate(c.script), c.answer) << c.script;
    }
}

TEST_F(WebViewTest, AWebViewThatNeverLoadedAnswersTheUserAgentWithThePhonesPlatform) {
    // As at start-up: an off-screen web view with an empty frame, nothing loaded.
    auto offScreen = UIView::make<UIWebView>(CGRectZero);
    const auto agent =
        offScreen->stringByEvaluatingJavaScriptFromString(NSString::stringWithText("navigator.userAgent"))->text();
    EXPECT_THAT(agent, HasSubstr(kPhonePlatform));
    EXPECT_THAT(agent, HasSubstr("AppleWebKit/"));
    EXPECT_THAT(agent, Not(HasSubstr("X11")));
    EXPECT_THAT(agent, Not(HasSubstr("Linux")));
}

// The engine's process starting slowly, as on a loaded machine: the first
// script of a page whose process is not running yet waits for that start,
// longer than a script's own limit, and answers.
TEST_F(WebViewTest, TheFirstScriptWaitsForTheEnginesProcessToStart) {
    // The fixture's web view has neither loaded nor run a script: its process starts with this one.
    const auto before = webContentProcesses();
    // Holds the page's new process stopped past the script limit (10 s), then lets it run on.
    struct Hold {
        std::atomic<bool> over{false};
        std::atomic<int> stopped{0};
    } hold;
    std::thread holder([&hold, &before] {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!hold.over && std::chrono::steady_clock::now() < end) {
            for (int pid : webContentProcesses()) {
                if (before.count(pid) || ::kill(pid, SIGSTOP) != 0) continue;
                hold.stopped = pid;
                std::this_thread::sleep_for(std::chrono::seconds(12));
                ::kill(pid, SIGCONT);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const std::string answer = evaluate("'Gate ' + 7");
    hold.over = true;
    holder.join();
    if (hold.stopped == 0) GTEST_SKIP() << "the page joined a process that was already running";
    EXPECT_EQ(answer, "Gate 7");
    // Once it has answered, the process is known to run.
    EXPECT_EQ(evaluate("6 * 7"), "42");
}

TEST_F(WebViewTest, ARegisteredUserAgentIsSentByWebViewsMadeAfterwards) {
    const std::string phoneAgent = evaluate("navigator.userAgent");
    ASSERT_THAT(phoneAgent, HasSubstr(kPhonePlatform));
    struct Case {
        std::string registered;
        std::string sent;
    };
    const Case cases[] = {
        // A valid header value goes as it is.
        {"Wayminder/1.0 (iPhone; test)", "Wayminder/1.0 (iPhone; test)"},
        // The app's form, "<agent>/Wayminder", makes the last product "Safari/605.1.15/Wayminder",
        // which is no valid product: the name after the version goes as a product of its own.
        {phoneAgent + "/Wayminder", phoneAgent + " Wayminder"},
    };
    const auto folder = std::filesystem::temp_directory_path() / ("webview-agent-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.registered);
        NSUserDefaults::setStandardUserDefaultsPath((folder / "defaults.plist").string());
        NSUserDefaults::standardUserDefaults()->registerDefaults(*NSDictionary::dictionaryWithPairs(
            {{NSString::stringWithText("UserAgent"), NSString::stringWithText(c.registered)}}));
        TestServer server;
        server.answer("/page", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>page</p>"));
        auto later = UIView::make<UIWebView>(CGRect{{0, 20}, {320, 504}});
        auto laterRecorder = std::make_shared<RecordingDelegate>();
        later->setDelegate(laterRecorder);
        later->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(server.url("/page"))));
        const bool loaded = app->waitFor([&] { return laterRecorder->count("finish") == 1; }, kEngineSeconds);
        const auto agent =
            later->stringByEvaluatingJavaScriptFromString(NSString::stringWithText("navigator.userAgent"))->text();
        // The web view made before the registration keeps its agent.
        const auto earlier = evaluate("navigator.userAgent");
        NSUserDefaults::resetStandardUserDefaults();
        ASSERT_TRUE(loaded) << testing::PrintToString(laterRecorder->lines);
        EXPECT_EQ(agent, c.sent);
        ASSERT_GE(server.requestCount(), 1u);
        EXPECT_EQ(server.requests().front().header("User-Agent"), c.sent);
        EXPECT_EQ(earlier, phoneAgent);
    }
    std::filesystem::remove_all(folder);
}

TEST_F(WebViewTest, TheFittingSizeIsThePagesAtTheViewsWidth) {
    // As a release-notes cell measures its page: one point high, then fitted.
    loadHTML("<html><body style='margin:0;padding:8px'><p style='margin:0'>" + repeated("Gate 7 ", 60) +
             "<span style='display:block;height:300px'></span></p></body></html>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    webView->setFrame(CGRect{{0, 20}, {320, 1}});
    const CGSize fitting = webView->sizeThatFits(CGSizeZero);
    EXPECT_EQ(fitting.width, 320);
    const std::string height = evaluate("document.body.scrollHeight;");
    EXPECT_EQ(fitting.height, std::stod(height));
    EXPECT_GT(fitting.height, 300 + 16);
}

}  // namespace
}  // namespace webview_tests
