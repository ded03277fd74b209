// The network-away override of URL loading holds for the web view: while
// SystemConfiguration's switch or WAYMINDER_NETWORK_OFFLINE=1 is on, the
// engine loads no http(s), neither pages nor what they reference or fetch,
// and the page's own load fails with NSURLErrorDomain -1009; file URLs still
// load. A page already shown follows the switch.
#include <gmock/gmock.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>

#include "Foundation/NSDictionary.h"
#include "FoundationNetworking/NSURLError.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"
#include "UIWebViewEngine.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::ElementsAre;

// An SVG picture of 24 by 12 points (the engine's zoom scales its natural size).
constexpr const char* kPicture =
    "<svg xmlns='http://www.w3.org/2000/svg' width='24' height='12'><rect width='24' height='12'/></svg>";

class WebViewNetworkAway : public WebViewTest {
protected:
    void TearDown() override {
        SCNetworkSetOfflineForTesting(false);
        WebViewTest::TearDown();
    }

    // Runs the script, then waits until `probe` (a script) answers something other than "".
    std::string waitForAnswer(const std::string& script, const std::string& probe) {
        (void)evaluate(script);
        std::string answer;
        (void)app->waitFor([&] { return !(answer = evaluate(probe)).empty(); }, kEngineSeconds);
        return answer;
    }
};

// Each way to take the network away fails an http or https page's load as the
// platform fails it without network, before a byte reaches the server; with the
// network back the same page loads.
TEST_F(WebViewNetworkAway, APagesLoadFailsAsWithoutNetworkUntilTheNetworkComesBack) {
    // The test authority is the one URL loading's default trust knows (WebViewTrustTests.cpp).
    ScopedEnvironment anchors{"SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()};
    ScopedEnvironment noFolder{"SSL_CERT_DIR", "/nonexistent"};
    TestServer http;
    TestServer https({.tls = true});
    struct Case {
        const char* how;
        TestServer& server;
        std::function<void(bool)> takeAway;
    };
    ScopedEnvironment environment;
    const Case cases[] = {
        {"the switch, http", http, [](bool away) { SCNetworkSetOfflineForTesting(away); }},
        {"the switch, https", https, [](bool away) { SCNetworkSetOfflineForTesting(away); }},
        {"the environment, http", http,
         [&](bool away) { environment.set("WAYMINDER_NETWORK_OFFLINE", away ? "1" : nullptr); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        c.server.answer("/page", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p id='p'>page</p>"));
        c.server.clearRequests();
        const std::string url = c.server.url("/page");
        c.takeAway(true);
        recorder->lines.clear();
        recorder->errors.clear();
        load(url);
        ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
        EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + url, "start", "fail NSURLErrorDomain -1009"));
        ASSERT_EQ(recorder->errors.size(), 1u);
        auto failing = std::dynamic_pointer_cast<NSString>(
            recorder->errors[0]->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)));
        ASSERT_TRUE(failing);
        EXPECT_EQ(failing->text(), url);
        EXPECT_EQ(c.server.requestCount(), 0u);

        c.takeAway(false);
        recorder->lines.clear();
        load(url);
        ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
        EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + url, "start", "finish"));
        EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "page");
        EXPECT_EQ(c.server.requestCount(), 1u);
    }
}

// A stored page opens from its file without network: what lies beside it
// loads, what it still fetches from a server stays missing and the server
// hears nothing. An HTML string on a remote base shows, its references missing.
TEST_F(WebViewNetworkAway, AStoredPageShowsWithItsRemoteReferencesMissing) {
    TestServer server;
    server.answer("/remote.svg", TestAnswer().withHeader("Content-Type", "image/svg+xml").withBody(kPicture));
    server.answer(
        "/remote.js",
        TestAnswer().withHeader("Content-Type", "application/javascript").withBody("window.remoteScript = 1;"));
    server.answer("/remote.css",
                  TestAnswer().withHeader("Content-Type", "text/css").withBody("body { color: rgb(1, 2, 3); }"));
    const TemporaryFolder folder("webview-away");
    std::ofstream(folder.path() + "/local.svg") << kPicture;
    const std::string body = "<img id='local' src='local.svg'><img id='remote' src='" + server.url("/remote.svg") +
                             "'><script src='" + server.url("/remote.js") + "'></script><link rel='stylesheet' href='" +
                             server.url("/remote.css") + "'>";
    std::ofstream(folder.path() + "/index.html") << "<!DOCTYPE html><html><body>" << body << "</body></html>";
    const std::string probe =
        "[document.getElementById('local').naturalWidth > 0, document.getElementById('remote').naturalWidth,"
        " typeof window.remoteScript, getComputedStyle(document.body).color].join(' ')";

    SCNetworkSetOfflineForTesting(true);
    const std::string page = "file://" + folder.path() + "/index.html";
    load(page);
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + page, "start", "finish"));
    EXPECT_EQ(evaluate(probe), "true 0 undefined rgb(0, 0, 0)");

    recorder->lines.clear();
    loadHTML("<!DOCTYPE html><html><body><p id='p'>string</p><img id='remote' src='remote.svg'></body></html>",
             server.url("/"));
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/"), "start", "finish"));
    EXPECT_EQ(
        evaluate("document.getElementById('p').textContent + ' ' + document.getElementById('remote').naturalWidth"),
        "string 0");
    EXPECT_EQ(server.requestCount(), 0u) << server.requests().front().path;
}

// A page shown with the network loads more after the network went: its
// pictures and its scripts' requests fail and the server hears none of them;
// they load again once the network is back. The switch reaches the page at
// the next pass of the run loop, without a load or a script of the app's.
TEST_F(WebViewNetworkAway, APageAlreadyShownFollowsTheSwitch) {
    TestServer server;
    server.answer("/page", TestAnswer()
                               .withHeader("Content-Type", "text/html")
                               .withBody("<!DOCTYPE html><html><body><script>"
                                         "function picture(n) { window.answer = ''; var i = new Image();"
                                         " i.onload = function () { window.answer = 'picture'; };"
                                         " i.onerror = function () { window.answer = 'no picture'; };"
                                         " i.src = '/picture.svg?' + n; document.body.appendChild(i); }"
                                         "function data() { window.answer = '';"
                                         " fetch('/data').then(function (r) { return r.text(); })"
                                         ".then(function (t) { window.answer = t; },"
                                         " function () { window.answer = 'no data'; }); }"
                                         "</script></body></html>"));
    server.answer("/picture.svg", TestAnswer().withHeader("Content-Type", "image/svg+xml").withBody(kPicture));
    server.answer("/data", TestAnswer().withHeader("Content-Type", "text/plain").withBody("data"));
    load(server.url("/page"));
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_EQ(waitForAnswer("picture(1)", "window.answer"), "picture");

    SCNetworkSetOfflineForTesting(true);
    auto* engine = UIWebViewEngine::shared();
    EXPECT_TRUE(app->waitFor([&] { return engine->networkAway(); }, kEngineSeconds));
    server.clearRequests();
    EXPECT_EQ(waitForAnswer("picture(2)", "window.answer"), "no picture");
    EXPECT_EQ(waitForAnswer("data()", "window.answer"), "no data");
    EXPECT_EQ(server.requestCount(), 0u) << server.requests().front().path;
    EXPECT_EQ(recorder->lines.size(), 3u)
        << "the page's own load was over: " << testing::PrintToString(recorder->lines);

    SCNetworkSetOfflineForTesting(false);
    EXPECT_TRUE(app->waitFor([&] { return !engine->networkAway(); }, kEngineSeconds));
    EXPECT_EQ(waitForAnswer("picture(3)", "window.answer"), "picture");
    EXPECT_EQ(waitForAnswer("data()", "window.answer"), "data");
    EXPECT_EQ(server.requestCount(), 2u);
}

}  // namespace
}  // namespace webview_tests
