// The delegate's decision for every navigation (the page's and its frames'),
// with the navigation type and a form post's body, and the failures a load
// ends in: refused by the delegate, cancelled, refused by the server's host,
// and a server that stalls.
#include <gmock/gmock.h>

#include "TestServer/TestServer.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::ElementsAre;

// The iframe makes each load of this page ask for two navigations, the page's and the frame's. The
// submit input has no name, so the button adds nothing to the posted body and a click posts the
// same fields as a scripted submit.
constexpr char kDecisionPage[] =
    "<html><body style='margin:0'>"
    "<a id='link' href='/next' style='display:block;height:100px;background:#0f0'>next</a>"
    "<form id='form' method='post' action='/post'><input name='name' value='A B&amp;C'>"
    "<input name='seat' value='7A'><input id='send' type='submit' value='Send'></form>"
    "<iframe src='/frame' style='width:100px;height:50px'></iframe>"
    "</body></html>";

// The tests compare the recorder's lines, one per delegate call: "should", the navigation type,
// the method, the URL and a post's body, then "start", and at the end "finish" or "fail" with
// domain and code. The types are UIWebViewNavigationType values: 0 link clicked, 1 form submitted,
// 2 back or forward, 3 reload, 5 other, which is what a load by the app gets.
class WebViewNavigation : public WebViewTest {
protected:
    void SetUp() override {
        WebViewTest::SetUp();
        const TestAnswer html = TestAnswer().withHeader("Content-Type", "text/html");
        server.answer("/page", html.withBody(kDecisionPage));
        server.answer("/frame", html.withBody("<p>frame</p>"));
        server.answer("/next", html.withBody("<p>next</p>"));
        server.answer("/post", html.withBody("<p>posted</p>"));
    }

    // Loads the decision page and forgets its lines.
    void loadDecisionPage() {
        recorder->lines.clear();
        load(server.url("/page"));
        // Page and frame each report an end, hence two. The frame is decided and started while the
        // page is still loading, so both starts come before either finish.
        ASSERT_TRUE(waitForEnds(2)) << testing::PrintToString(recorder->lines);
        ASSERT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/page"), "start",
                                                 "should 5 GET " + server.url("/frame"), "start", "finish", "finish"));
        recorder->lines.clear();
    }

    TestServer server;
};

TEST_F(WebViewNavigation, ALinkTappedThroughTheDriverIsALinkClick) {
    loadDecisionPage();
    app->tap(CGPoint{160, 20 + 50});  // the link fills the page's top 100 points
    // A finish line alone is not enough: the wait also needs isLoading() to turn false, so that
    // the lines compared next are those of a load that is over.
    ASSERT_TRUE(app->waitFor([&] { return recorder->count("finish") == 1 && !webView->isLoading(); }, kEngineSeconds))
        << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 0 GET " + server.url("/next"), "start", "finish"));
    EXPECT_EQ(webView->request()->URL()->absoluteString()->text(), server.url("/next"));
}

TEST_F(WebViewNavigation, AFormPostIsDecidedWithTheBodyTheServerGets) {
    struct Case {
        const char* how;
        const char* script;
    };
    const Case cases[] = {
        {"the submit button", "document.getElementById('send').click();"},
        {"form.submit()", "document.getElementById('form').submit();"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Without this the second case could find the first case's post in the server's list and
        // pass without having sent its own.
        server.clearRequests();
        loadDecisionPage();
        // loadDecisionPage() has just emptied the lines, so this is 0, and the comparison after
        // the script shows that no delegate call came from inside evaluate().
        const std::size_t before = recorder->lines.size();
        evaluate(c.script);
        // The web events wait until the script's call returned.
        EXPECT_EQ(recorder->lines.size(), before);
        ASSERT_TRUE(
            app->waitFor([&] { return recorder->count("finish") == 1 && !webView->isLoading(); }, kEngineSeconds))
            << testing::PrintToString(recorder->lines);
        // The parsed value "A B&C" is form-encoded: the space becomes "+" and the ampersand "%26",
        // so the one bare "&" left is the separator before seat.
        const std::string body = "name=A+B%26C&seat=7A";
        EXPECT_THAT(recorder->lines,
                    ElementsAre("should 1 POST " + server.url("/post") + " " + body, "start", "finish"));
        std::optional<TestRequest> posted;
        // The list also holds the requests for the page and its frame, so the post is picked out
        // by its path.
        for (const auto& request : server.requests()) {
            if (request.path == "/post") posted = request;
        }
        ASSERT_TRUE(posted);
        EXPECT_EQ(posted->method, "POST");
        EXPECT_EQ(posted->body, body);
    }
}

TEST_F(WebViewNavigation, AFrameRefusedByTheDelegateLeavesThePageLoading) {
    recorder->allow = [](const NSURLRequest& request, UIWebViewNavigationType) {
        return request.URL()->absoluteString()->text().find("/frame") == std::string::npos;
    };
    load(server.url("/page"));
    // One end is awaited here, not two: the refused frame gets its "should" line but no start,
    // finish or failure, and the page finishes without it.
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/page"), "start",
                                             "should 5 GET " + server.url("/frame"), "finish"));
}

TEST_F(WebViewNavigation, ARefusedStartPageFailsWithTheInterruptedFrameLoad) {
    recorder->allow = [](const NSURLRequest&, UIWebViewNavigationType) { return false; };
    load(server.url("/page"));
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    // The decision comes before any loading, so there is no "start" line, yet the delegate still
    // hears a failure, and the server gets no request.
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/page"), "fail WebKitErrorDomain 102"));
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(WebViewNavigation, FailuresComeInThePlatformsDomainsAndCodes) {
    // A held answer is cancelled by the next load.
    server.answer("/held", TestAnswer().withHold());
    load(server.url("/held"));
    // The next load must interrupt one that is under way, so the test goes on only once the server
    // has the request.
    ASSERT_TRUE(app->waitFor([&] { return server.requestCount() >= 1; }, kEngineSeconds));
    loadHTML("<p>next</p>");
    // This waits for a finish because the cancelled load's failure is an end too and comes first.
    ASSERT_TRUE(app->waitFor([&] { return recorder->count("finish") == 1 && !webView->isLoading(); }, kEngineSeconds))
        << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines,
                ElementsAre("should 5 GET " + server.url("/held"), "start", "fail NSURLErrorDomain -999",
                            "should 5 GET about:blank", "start", "finish"));
    ASSERT_EQ(recorder->errors.size(), 1u);
    // The answer is let go only after the checks, so the failure above can come from nothing but
    // the cancelling.
    server.release("/held");

    // A port nobody listens on.
    int closedPort = 0;
    {
        // The server lives just long enough to give its port number; when the block ends it is
        // destroyed and the port is closed.
        TestServer gone;
        closedPort = gone.port();
    }
    recorder->lines.clear();
    recorder->errors.clear();
    const std::string closed = "http://127.0.0.1:" + std::to_string(closedPort) + "/";
    load(closed);
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + closed, "start", "fail NSURLErrorDomain -1004"));
}

TEST_F(WebViewNavigation, AStalledServerKeepsTheLoadRunningUntilItIsStopped) {
    // The body is 64 bytes and the server stalls after 16, so the load has begun to receive but
    // cannot finish by itself.
    server.answer(
        "/stall",
        TestAnswer().withHeader("Content-Type", "text/html").withBody(std::string(64, ' ')).withStallAfter(16));
    load(server.url("/stall"));
    ASSERT_TRUE(app->waitFor([&] { return server.requestCount() >= 1; }, kEngineSeconds));
    ASSERT_TRUE(app->waitFor([&] { return recorder->has("start"); }, kEngineSeconds));
    // Virtual time moves the app's watchdogs, not the engine: the load goes on.
    app->advance(30);
    EXPECT_TRUE(webView->isLoading());
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/stall"), "start"));
    // Stopping by hand is reported like being replaced by another load, as a cancellation with
    // code -999.
    webView->stopLoading();
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines,
                ElementsAre("should 5 GET " + server.url("/stall"), "start", "fail NSURLErrorDomain -999"));
    EXPECT_FALSE(webView->isLoading());
}

TEST_F(WebViewNavigation, HistoryAndReloadAreDecidedWithTheirTypes) {
    loadDecisionPage();
    EXPECT_FALSE(webView->canGoBack());
    load(server.url("/next"));
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_TRUE(webView->canGoBack());
    EXPECT_FALSE(webView->canGoForward());
    struct Step {
        const char* what;
        std::function<void()> act;
        std::string decision;
    };
    // The order matters, as each step starts from the history the last one left: back goes from
    // /next to /page, forward returns to /next, and reload stays there.
    const Step steps[] = {
        {"back", [&] { webView->goBack(); }, "should 2 GET " + server.url("/page")},
        {"forward", [&] { webView->goForward(); }, "should 2 GET " + server.url("/next")},
        {"reload", [&] { webView->reload(); }, "should 3 GET " + server.url("/next")},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        recorder->lines.clear();
        step.act();
        ASSERT_TRUE(
            app->waitFor([&] { return recorder->count("finish") >= 1 && !webView->isLoading(); }, kEngineSeconds))
            << testing::PrintToString(recorder->lines);
        ASSERT_FALSE(recorder->lines.empty());
        // Only the first line is compared, since going back to /page can add lines for its frame.
        EXPECT_EQ(recorder->lines.front(), step.decision);
        // The expected URL is what follows the decision's last space: "should 3 GET " and the URL
        // of /next gives that URL.
        EXPECT_EQ(webView->request()->URL()->absoluteString()->text(),
                  step.decision.substr(step.decision.rfind(' ') + 1));
    }
    // The reload added no history entry and dropped none, so /page still lies behind /next.
    EXPECT_TRUE(webView->canGoBack());
}

TEST_F(WebViewNavigation, AWebViewDroppedWhileItsDelegateIsAskedTellsNothingMore) {
    // The delegate drops the web view while it decides the page's navigation; the engine goes on alone.
    server.answer("/held", TestAnswer().withHold());
    // The lambda captures by reference, so reset() clears the fixture's own pointer in the middle
    // of the delegate call. Returning true lets the navigation go ahead, so a "start" line could
    // follow if the dropped view still reported.
    recorder->allow = [&](const NSURLRequest&, UIWebViewNavigationType) {
        webView->removeFromSuperview();
        webView.reset();
        return true;
    };
    load(server.url("/held"));
    ASSERT_TRUE(app->waitFor([&] { return !webView; }, kEngineSeconds));
    app->waitFor([] { return false; }, 0.3);  // the engine's events come to nothing
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/held")));
    server.release("/held");
}

}  // namespace
}  // namespace webview_tests
