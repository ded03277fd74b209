// The web view tests' app: a key window with a white root view, one web view
// in it, and a delegate that writes what it hears as lines. Waits for the
// engine are the driver's bounded real-time waits.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIKitWebViewClasses.h"
#include "UIKitWebView/UIWebView.h"
#include "UIKitWebView/UIWebViewDelegate.h"

namespace webview_tests {

// How long a test waits for the engine: only a guard against a hang. A loaded
// machine running sanitized builds takes tens of seconds to start the engine's
// processes and load three pages with their frames.
constexpr double kEngineSeconds = 150;

// The process ids of this program's web content processes (the engine starts
// them as children, named after their executable).
inline std::set<int> webContentProcesses() {
    std::set<int> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "stat");
        std::string stat;
        std::getline(file, stat);
        // "<pid> (<command>) <state> <parent> ...": the command may hold spaces and brackets.
        const auto open = stat.find('('), close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        int parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && stat.compare(open + 1, 15, "WebKitWebProces") == 0) pids.insert(std::stoi(name));
    }
    return pids;
}

class WindowDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(CGRect{{0, 0}, {320, 568}});
        window_->setBackgroundColor(UIColor::whiteColor());
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};

// Writes every call as a line: "should <type> <METHOD> <url> [<body>]",
// "start", "finish", "fail <domain> <code>". Answers should-start from `allow`
// (every request when unset).
class RecordingDelegate : public UIWebViewDelegate {
public:
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<NSError>> errors;
    std::function<bool(const NSURLRequest&, UIWebViewNavigationType)> allow;

    bool webViewShouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                           UIWebViewNavigationType type) override {
        std::string line = "should " + std::to_string(type) + " " + request->HTTPMethod()->text() + " " +
                           request->URL()->absoluteString()->text();
        if (auto body = request->HTTPBody()) {
            line += " " + std::string(reinterpret_cast<const char*>(body->bytes()), body->length());
        }
        lines.push_back(line);
        return !allow || allow(*request, type);
    }
    void webViewDidStartLoad(UIWebView&) override { lines.push_back("start"); }
    void webViewDidFinishLoad(UIWebView&) override { lines.push_back("finish"); }
    void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) override {
        lines.push_back("fail " + error->domain() + " " + std::to_string(error->code()));
        errors.push_back(error);
    }

    bool has(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) return true;
        }
        return false;
    }
    std::size_t count(const std::string& line) const {
        std::size_t n = 0;
        for (const auto& l : lines) n += l == line;
        return n;
    }
    // The page's load ended (finished or failed) this many times.
    std::size_t ends() const {
        std::size_t n = 0;
        for (const auto& l : lines) n += l.rfind("fail ", 0) == 0;
        return n + count("finish");
    }
};

class WebViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static std::once_flag once;
        std::call_once(once, [] {
            UIKitWebViewRegisterClasses();
            NSRegisterClass({.name = "WebViewTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<WindowDelegate>();
                             }});
        });
    }

    void SetUp() override {
        app = std::make_unique<UITestApp>("WebViewTestsDelegate");
        webView = UIView::make<UIWebView>(CGRect{{0, 20}, {320, 504}});
        webView->setDelegate(recorder);
        app->window()->addSubview(webView);
        app->advance(0);
    }

    void TearDown() override {
        if (webView) webView->removeFromSuperview();
        webView.reset();
        app.reset();
    }

    // Waits until the web view is not loading and loads (the page's or a
    // frame's) ended at least `times` times in all.
    bool waitForEnds(std::size_t times) {
        return app->waitFor([&] { return !webView->isLoading() && recorder->ends() >= times; }, kEngineSeconds);
    }

    std::string evaluate(const std::string& script) {
        return webView->stringByEvaluatingJavaScriptFromString(NSString::stringWithText(script))->text();
    }

    void loadHTML(const std::string& html, const std::string& baseURL = "") {
        webView->loadHTMLString(NSString::stringWithText(html),
                                baseURL.empty() ? nullptr : NSURL::URLWithString(baseURL));
    }

    void load(const std::string& url) { webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(url))); }

    std::unique_ptr<UITestApp> app;
    std::shared_ptr<RecordingDelegate> recorder = std::make_shared<RecordingDelegate>();
    std::shared_ptr<UIWebView> webView;
};

}  // namespace webview_tests
