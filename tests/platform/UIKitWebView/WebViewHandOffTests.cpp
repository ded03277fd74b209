// What a page asks for beyond itself: a new window loads in the web view, a URL
// of another app goes to UIApplication's openURL, and a response the page cannot
// show is not downloaded.
#include <glib.h>
#include <gmock/gmock.h>
#include <unistd.h>

#include <filesystem>

#include "TestServer/TestServer.h"
#include "UIKit/UIApplication.h"
#include "WebViewTestSupport.h"

namespace webview_tests {
namespace {

using ::testing::ElementsAre;

class WebViewHandOff : public WebViewTest {
protected:
    void SetUp() override {
        WebViewTest::SetUp();
        server.answer("/next", html.withBody("<p id='p'>next</p>"));
    }

    // Loads a page of the server with this body and forgets its lines.
    void loadPage(const std::string& body) {
        server.answer("/page", html.withBody("<html><body style='margin:0'>" + body + "</body></html>"));
        load(server.url("/page"));
        ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
        recorder->lines.clear();
    }

    // Waits until the page's load ended once more and nothing loads.
    bool waitForEnd() {
        return app->waitFor([&] { return recorder->ends() >= 1 && !webView->isLoading(); }, kEngineSeconds);
    }

    std::vector<std::string> opened() const {
        std::vector<std::string> urls;
        for (const auto& url : UIApplication::sharedApplication()->openedURLs())
            urls.push_back(url->absoluteString()->text());
        return urls;
    }

    bool requested(const std::string& path) const {
        for (const auto& request : server.requests())
            if (request.path == path) return true;
        return false;
    }

    const TestAnswer html = TestAnswer().withHeader("Content-Type", "text/html");
    TestServer server;
};

TEST_F(WebViewHandOff, ANewWindowIsALinkLoadedInTheWebView) {
    // Each fills the page's top 100 points, where the tap lands.
    struct Case {
        const char* how;
        const char* body;
    };
    const Case cases[] = {
        {"a target=_blank link",
         "<a target='_blank' href='/next' style='display:block;height:100px;background:#0f0'>next</a>"},
        {"window.open from a tap", "<div onclick=\"window.open('/next')\" style='height:100px;background:#0f0'></div>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        loadPage(c.body);
        app->tap(CGPoint{160, 20 + 50});
        ASSERT_TRUE(waitForEnd()) << testing::PrintToString(recorder->lines);
        EXPECT_THAT(recorder->lines, ElementsAre("should 0 GET " + server.url("/next"), "start", "finish"));
        EXPECT_EQ(evaluate("document.getElementById('p').textContent"), "next");
        EXPECT_EQ(webView->request()->URL()->absoluteString()->text(), server.url("/next"));
    }

    // Refused, it fails as a refused link does and loads nothing.
    recorder->allow = [](const NSURLRequest& request, UIWebViewNavigationType) {
        return request.URL()->absoluteString()->text().find("/next") == std::string::npos;
    };
    loadPage(cases[0].body);
    server.clearRequests();
    app->tap(CGPoint{160, 20 + 50});
    ASSERT_TRUE(waitForEnd()) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 0 GET " + server.url("/next"), "fail WebKitErrorDomain 102"));
    EXPECT_EQ(evaluate("location.pathname"), "/page");
    EXPECT_FALSE(requested("/next"));
}

TEST_F(WebViewHandOff, AnotherAppsURLGoesToOpenURLAndThePagesNavigationFails) {
    // The page's navigations: a link the user follows, and the app's own load.
    struct Case {
        std::string url;
        bool byLink;
    };
    const Case cases[] = {
        {"tel:+4722334455", true},
        {"sms:+4722334455", true},
        {"mailto:help@wayminder.test", true},
        {"itms-apps://itunes.apple.com/app/id1", true},
        {"itms-services://?action=download-manifest", true},
        {"tel:+4799887766", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        loadPage("<a id='link' href='" + c.url + "'>call</a>");
        const std::size_t before = opened().size();
        if (c.byLink) {
            evaluate("document.getElementById('link').click()");
        } else {
            load(c.url);
        }
        ASSERT_TRUE(waitForEnd()) << testing::PrintToString(recorder->lines);
        EXPECT_THAT(recorder->lines, ElementsAre("should " + std::string(c.byLink ? "0" : "5") + " GET " + c.url,
                                                 "fail WebKitErrorDomain 102"));
        ASSERT_EQ(opened().size(), before + 1);
        EXPECT_EQ(opened().back(), c.url);
        // The page stays.
        EXPECT_EQ(evaluate("location.pathname"), "/page");
    }
}

TEST_F(WebViewHandOff, OnlyAnAllowedPagesNavigationIsHandedOffOrFailed) {
    // A frame's own navigation is handed off without failing the page.
    const std::size_t before = opened().size();
    recorder->lines.clear();
    server.answer("/page", html.withBody("<iframe src='tel:+4722334455'></iframe>"));
    load(server.url("/page"));
    ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines,
                ElementsAre("should 5 GET " + server.url("/page"), "start", "should 5 GET tel:+4722334455", "finish"));
    EXPECT_THAT(opened(), testing::Contains("tel:+4722334455"));
    EXPECT_EQ(opened().size(), before + 1);

    // Refused by the delegate: failed as a refusal, and not opened.
    recorder->allow = [](const NSURLRequest& request, UIWebViewNavigationType) {
        return request.URL()->absoluteString()->text().rfind("tel:", 0) != 0;
    };
    loadPage("<a id='link' href='tel:+4711223344'>call</a>");
    evaluate("document.getElementById('link').click()");
    ASSERT_TRUE(waitForEnd()) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines, ElementsAre("should 0 GET tel:+4711223344", "fail WebKitErrorDomain 102"));
    EXPECT_EQ(opened().size(), before + 1);

    // A scheme no app here opens keeps the engine's answer.
    loadPage("<a id='link' href='wayminder-unknown:call'>call</a>");
    evaluate("document.getElementById('link').click()");
    ASSERT_TRUE(waitForEnd()) << testing::PrintToString(recorder->lines);
    EXPECT_THAT(recorder->lines,
                ElementsAre("should 0 GET wayminder-unknown:call", "start", "fail NSURLErrorDomain -1002"));
    EXPECT_EQ(opened().size(), before + 1);
}

// The files whose name holds `token` in the folders the engine downloads into.
std::vector<std::string> downloadedFiles(const std::string& token) {
    std::vector<std::string> found;
    for (const char* folder : {g_get_home_dir(), g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)}) {
        std::error_code error;
        if (!folder) continue;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().filename().string().find(token) != std::string::npos)
                found.push_back(entry.path().string());
        }
    }
    return found;
}

TEST_F(WebViewHandOff, AResponseThePageCannotShowIsNotDownloaded) {
    const std::string token = "wayminder-download-" + std::to_string(::getpid());
    // What a failure wrote goes with the test.
    struct Cleanup {
        std::string token;
        ~Cleanup() {
            for (const auto& file : downloadedFiles(token)) std::filesystem::remove(file);
        }
    } cleanup{token};
    server.answer("/receipt", TestAnswer()
                                  .withHeader("Content-Type", "application/pdf")
                                  .withHeader("Content-Disposition", "attachment; filename=\"" + token + ".pdf\"")
                                  .withBody("%PDF-1.4 receipt"));
    server.answer("/" + token + ".bin",
                  TestAnswer().withHeader("Content-Type", "application/x-wayminder-unknown").withBody("bytes"));
    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {{"an attachment", "/receipt"}, {"a type the engine does not show", "/" + token + ".bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        recorder->lines.clear();
        load(server.url(c.path));
        ASSERT_TRUE(waitForEnds(1)) << testing::PrintToString(recorder->lines);
        EXPECT_THAT(recorder->lines,
                    ElementsAre("should 5 GET " + server.url(c.path), "start", "fail WebKitErrorDomain 102"));
        EXPECT_TRUE(requested(c.path));
    }

    // A link's download attribute asks the engine for a download outright.
    server.answer("/text", TestAnswer().withHeader("Content-Type", "text/plain").withBody("saved"));
    loadPage("<a id='link' download='" + token + ".txt' href='/text'>save</a>");
    evaluate("document.getElementById('link').click()");
    // Given time to write, a download would appear here.
    EXPECT_FALSE(app->waitFor([&] { return !downloadedFiles(token).empty(); }, 1.0))
        << testing::PrintToString(downloadedFiles(token));
    EXPECT_EQ(evaluate("location.pathname"), "/page");
}

}  // namespace
}  // namespace webview_tests
