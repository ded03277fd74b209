// Loading pages into the web view on the real engine: HTML strings, loopback
// pages with their frames, the delegate's decision for every navigation, the
// load reports in the platform's order, and failures in its domains and codes;
// several web views in one engine process, each with its own page and reports.
#include <gmock/gmock.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "TestServer/TestServer.h"
#include "UIWebViewEngine.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::ElementsAre;

// A grey BMP image of width x height pixels (24 bits, rows padded to 4 bytes).
std::string bitmap(int width, int height) {
    const int row = (width * 3 + 3) / 4 * 4;
    const int size = 54 + row * height;
    std::string bytes(static_cast<std::size_t>(size), '\x80');
    const auto put = [&](int at, int value, int count) {
        for (int i = 0; i < count; ++i)
            bytes[static_cast<std::size_t>(at + i)] = static_cast<char>((value >> (8 * i)) & 0xff);
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put(2, size, 4);
    put(6, 0, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, width, 4);
    put(22, height, 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(30, 0, 4);
    put(34, row * height, 4);
    put(38, 2835, 4);
    put(42, 2835, 4);
    put(46, 0, 4);
    put(50, 0, 4);
    return bytes;
}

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

TEST_F(WebViewTest, StringsAndDataResolveTheirLinksAgainstTheBaseURL) {
    TestServer server;
    server.answer("/dir/frame", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>frame</p>"));
    const std::string page = "<html><body><p id='p'>body</p><iframe src='frame'></iframe></body></html>";
    struct Case {
        const char* how;
        std::function<void()> load;
    };
    const Case cases[] = {
        {"an HTML string", [&] { loadHTML(page, server.url("/dir/")); }},
        {"data",
         [&] {
             webView->loadData(NSData::dataWithString(page), NSString::stringWithText("text/html"),
                               NSString::stringWithText("UTF-8"), NSURL::URLWithString(server.url("/dir/")));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        recorder->lines.clear();
        server.clearRequests();
        c.load();
        ASSERT_TRUE(waitForEnds(2)) << testing::PrintToString(recorder->lines);
        EXPECT_THAT(recorder->lines,
                    ElementsAre("should 5 GET " + server.url("/dir/"), "start",
                                "should 5 GET " + server.url("/dir/frame"), "start", "finish", "finish"));
        ASSERT_EQ(server.requestCount(), 1u);
        EXPECT_EQ(server.requests().front().path, "/dir/frame");
        EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "body");
    }
}

TEST_F(WebViewTest, AStoredPageReadsTheScriptsStylesAndImagesBesideIt) {
    // A page saved flat in one folder, as the offline page cache keeps it.
    const auto folder = std::filesystem::temp_directory_path() / ("webview-stored-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto write = [&](const char* name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
    };
    write("index.html",
          "<html><head><link rel='stylesheet' href='style.css'><script src='app.js'></script></head>"
          "<body><img id='picture' src='picture.bmp'></body></html>");
    write("style.css", "body { margin: 0; background: rgb(1, 2, 3); }");
    write("app.js", "document.title = 'scripted';");
    write("picture.bmp", bitmap(24, 12));
    load("file://" + (folder / "index.html").string());
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines,
                ElementsAre("should 5 GET file://" + (folder / "index.html").string(), "start", "finish"));
    EXPECT_EQ(evaluate("document.title"), "scripted");
    EXPECT_EQ(evaluate("getComputedStyle(document.body).backgroundColor"), "rgb(1, 2, 3)");
    EXPECT_EQ(evaluate("document.getElementById('picture').naturalWidth"), "24");
    // A missing file fails as the platform's missing file.
    recorder->lines.clear();
    load("file://" + (folder / "gone.html").string());
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 5 GET file://" + (folder / "gone.html").string(), "start",
                                             "fail NSURLErrorDomain -1100"));
    std::filesystem::remove_all(folder);
}

// A web view beside the fixture's, with its own recording delegate.
struct Other {
    std::shared_ptr<UIWebView> view;
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();

    void load(UITestApp& app, const std::string& url) {
        view = UIView::make<UIWebView>(CGRect{{0, 20}, {320, 504}});
        view->setDelegate(recorder);
        app.window()->addSubview(view);
        view->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(url)));
    }
};

// Web views made while another lives put their pages in its engine process:
// no new process starts, yet each page keeps its own scripts' state and each
// web view hears only its own page's and frames' reports; with the oldest web
// view gone, a new one joins the others.
TEST_F(WebViewTest, WebViewsShareOneEngineProcessAndKeepTheirPagesAndReportsApart) {
    loadHTML("<html><body><p>first</p></body></html>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    (void)evaluate("window.gate = 7; 0");
    const auto before = webContentProcesses();
    ASSERT_FALSE(before.empty());
    recorder->lines.clear();

    TestServer server;
    server.answer("/page", TestAnswer()
                               .withHeader("Content-Type", "text/html")
                               .withBody("<html><body><iframe src='/frame'></iframe></body></html>"));
    server.answer("/frame", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>frame</p>"));
    const auto loadPage = [&](Other& other) { other.load(*app, server.url("/page")); };
    const auto loaded = [&](const Other& other) { return !other.view->isLoading() && other.recorder->ends() >= 2; };
    const auto expectPageAndFrame = [&](const Other& other) {
        EXPECT_THAT(other.recorder->lines,
                    ElementsAre("should 5 GET " + server.url("/page"), "start", "should 5 GET " + server.url("/frame"),
                                "start", "finish", "finish"));
        EXPECT_EQ(
            other.view->stringByEvaluatingJavaScriptFromString(NSString::stringWithText("typeof window.gate"))->text(),
            "undefined");
    };
    std::vector<Other> others(3);
    for (auto& other : others) loadPage(other);
    ASSERT_TRUE(app->waitFor([&] { return std::all_of(others.begin(), others.end(), loaded); }, kEngineSeconds))
        << [&] {
               std::string heard;
               for (const auto& other : others)
                   heard += (other.view->isLoading() ? "loading: " : "done: ") +
                            testing::PrintToString(other.recorder->lines) + "\n";
               return heard;
           }();
    for (const auto& other : others) expectPageAndFrame(other);
    EXPECT_TRUE(recorder->lines.empty()) << testing::PrintToString(recorder->lines);
    EXPECT_EQ(evaluate("window.gate"), "7");
    for (int pid : webContentProcesses()) EXPECT_TRUE(before.count(pid)) << "a new engine process " << pid;

    // The oldest web view goes; one made afterwards loads beside the others.
    webView->removeFromSuperview();
    webView.reset();
    Other later;
    loadPage(later);
    ASSERT_TRUE(app->waitFor([&] { return loaded(later); }, kEngineSeconds))
        << testing::PrintToString(later.recorder->lines);
    expectPageAndFrame(later);
    for (int pid : webContentProcesses()) EXPECT_TRUE(before.count(pid)) << "a new engine process " << pid;
    for (auto& other : others) other.view->removeFromSuperview();
    later.view->removeFromSuperview();
}

// Two web views opening one site at once: the engine's network process ends
// the shared web process when a request of it comes before the word that the
// process may use the site, so the second page's request waits until the
// first one's was answered. Both pages then load in the one process.
TEST_F(WebViewTest, ASecondPageOpeningASiteWaitsForTheFirstPagesAnswer) {
    loadHTML("<html><body><p>first</p></body></html>");
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    const auto before = webContentProcesses();
    ASSERT_FALSE(before.empty());

    TestServer server;
    server.answer("/page", TestAnswer().withHeader("Content-Type", "text/html").withBody("<p>page</p>").withHold());
    Other first, second;
    first.load(*app, server.url("/page"));
    ASSERT_TRUE(app->waitFor([&] { return server.requestCount() == 1; }, kEngineSeconds));
    second.load(*app, server.url("/page"));
    auto* engine = UIWebViewEngine::shared();
    ASSERT_TRUE(app->waitFor(
        [&] {
            return second.recorder->has("should 5 GET " + server.url("/page")) &&
                   (engine->heldNavigations() == 1 || server.requestCount() > 1);
        },
        kEngineSeconds));
    EXPECT_EQ(server.requestCount(), 1u) << "the second page's request went while the first one's was unanswered";
    EXPECT_EQ(engine->heldNavigations(), 1u);

    server.release("/page");
    ASSERT_TRUE(app->waitFor([&] { return server.requestCount() == 2; }, kEngineSeconds));
    EXPECT_EQ(engine->heldNavigations(), 0u);
    server.release("/page");
    const auto loaded = [](const Other& other) { return !other.view->isLoading() && other.recorder->ends() >= 1; };
    ASSERT_TRUE(app->waitFor([&] { return loaded(first) && loaded(second); }, kEngineSeconds))
        << testing::PrintToString(first.recorder->lines) << testing::PrintToString(second.recorder->lines);
    for (const Other* other : {&first, &second}) {
        EXPECT_THAT(other->recorder->lines, ElementsAre("should 5 GET " + server.url("/page"), "start", "finish"));
    }
    for (int pid : webContentProcesses()) EXPECT_TRUE(before.count(pid)) << "a new engine process " << pid;
    first.view->removeFromSuperview();
    second.view->removeFromSuperview();
}

}  // namespace
}  // namespace webview_tests
