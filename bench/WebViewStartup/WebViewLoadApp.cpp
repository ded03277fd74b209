// The web view's first load, from process start: an app launched the way
// UIApplicationMain launches, whose window holds a 320 x 504-point web view
// that loads the page at the URL given as the only argument; when the page
// has finished, the web view answers "document.title", the answer is checked
// and the process ends at once. Exit status 0 for the page's title, 1 for a
// failed load, a wrong answer or no answer within the time limit, 2 for a
// wrong call.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ColdStart/ColdStartWindow.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIWebView.h"
#include "UIKitWebView/UIWebViewDelegate.h"
#include "WebViewBenchPage.h"

namespace {

std::string pageURL;

class PageDelegate : public UIWebViewDelegate {
public:
    void webViewDidFinishLoad(UIWebView& webView) override {
        auto title = webView.stringByEvaluatingJavaScriptFromString(NSStr(webview_bench::kTitleScript));
        if (title->text() == webview_bench::kPageTitle) std::_Exit(0);
        std::fprintf(stderr, "WebViewLoadApp: the page's title was \"%s\"\n", title->text().c_str());
        std::_Exit(1);
    }
    void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) override {
        std::fprintf(stderr, "WebViewLoadApp: the load failed: %s\n", error->description()->text().c_str());
        std::_Exit(1);
    }
};

class LoadAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        webView_ = UIView::make<UIWebView>(CGRectMake(0, 20, 320, 504));
        webView_->setDelegate(pageDelegate_);
        window_->addSubview(webView_);
        window_->makeKeyAndVisible();
        webView_->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(pageURL)));
        return true;
    }

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<PageDelegate> pageDelegate_ = std::make_shared<PageDelegate>();
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: WebViewLoadApp PAGE-URL\n");
        return 2;
    }
    pageURL = argv[1];
    cold_start::launch<LoadAppDelegate>("LoadAppDelegate");
    // The delegate ends the process; running out of time is a failure.
    NSRunLoop::mainRunLoop()->runInMode(NSDefaultRunLoopMode, webview_bench::kGiveUpSeconds, false);
    std::fprintf(stderr, "WebViewLoadApp: no answer in time\n");
    std::_Exit(1);
}
