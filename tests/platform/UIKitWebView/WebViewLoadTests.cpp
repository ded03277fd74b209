// Loading pages into the web view on the real engine: HTML strings, loopback
// pages with their frames, the delegate's decision for every navigation, the
// load reports in the platform's order, and failures in its domains and codes.
#include <gmock/gmock.h>

#include "TestServer/TestServer.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::ElementsAre;

TEST_F(WebViewTest, AnHTMLStringLoadsAndAnswersScripts) {
    loadHTML("<html><body><p id='p'>Gate 7</p></body></html>");
    EXPECT_TRUE(webView->isLoading());
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET about:blank", "start", "finish"));
    EXPECT_FALSE(webView->isLoading());
    EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "Gate 7");
}

TEST_F(WebViewTest, ALoopbackPageWithAFrameReportsEachFramesLoadInsideThePages) {
    TestServer server;
    server.answer("/page", TestAnswer()
                               .withHeader("Content-Type", "text/html")
                               .withBody("<html><body><iframe src='/frame'></iframe></body></html>"));
    server.answer("/frame", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>frame</p>"));
    load(server.url("/page"));
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET " + server.url("/page"), "start",
                                             "should 5 GET " + server.url("/frame"), "start", "finish", "finish"));
    ASSERT_TRUE(webView->request());
    EXPECT_EQ(webView->request()->URL()->absoluteString()->text(), server.url("/page"));
}

}  // namespace
}  // namespace webview_tests
