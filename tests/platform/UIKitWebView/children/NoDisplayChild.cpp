// Run by WebViewNoDisplay with no X display: a web view is made, shown, asked
// a script and given loads, and prints what it answers and what its delegate
// hears, one line each.
#include <cstdio>
#include <memory>
#include <string>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UIKitWebView/UIKitWebViewClasses.h"
#include "UIKitWebView/UIWebView.h"
#include "UIKitWebView/UIWebViewDelegate.h"

namespace {

// Overrides nothing and offers no window, so `main` makes its own window after the app exists.
class Delegate : public UIResponder, public UIApplicationDelegate {};

// Each callback becomes one line on standard output, in the order the web view makes the calls, so
// those lines interleave with the ones `main` prints itself.
class Printer : public UIWebViewDelegate {
public:
    bool webViewShouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                           UIWebViewNavigationType) override {
        std::printf("should %s\n", request->URL()->absoluteString()->UTF8String());
        // Allows every load, so a line beginning "should" never stands for a load refused here.
        return true;
    }
    void webViewDidStartLoad(UIWebView&) override { std::printf("start\n"); }
    void webViewDidFinishLoad(UIWebView&) override { std::printf("finish\n"); }
    void webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) override {
        std::printf("fail %s %ld\n", error->domain().c_str(), error->code());
    }
};

}  // namespace

int main() {
    UIKitWebViewRegisterClasses();
    // The app below is given its delegate by class name, so the name has to be registered before
    // `UITestApp` is constructed.
    NSRegisterClass({.name = "NoDisplayDelegate", .superclassName = "UIResponder", .factory = [] {
                         return std::make_shared<Delegate>();
                     }});
    UITestApp app("NoDisplayDelegate");
    auto window = UIView::make<UIWindow>(CGRect{{0, 0}, {320, 568}});
    window->makeKeyAndVisible();
    // As at start-up: an off-screen web view asked for the user agent.
    auto offScreen = UIView::make<UIWebView>(CGRectZero);
    const auto agent =
        offScreen->stringByEvaluatingJavaScriptFromString(NSString::stringWithText("navigator.userAgent"));
    // A nil answer prints (nil) between the quotes, while an empty string prints nothing between
    // them, which keeps the two apart.
    std::printf("script \"%s\"\n", agent ? agent->UTF8String() : "(nil)");

    auto printer = std::make_shared<Printer>();
    auto webView = UIView::make<UIWebView>(CGRect{{0, 20}, {320, 504}});
    // Set before the first load, so that load's callbacks are printed too.
    webView->setDelegate(printer);
    window->addSubview(webView);
    webView->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString("http://127.0.0.1:9/page")));
    // Read straight after the request, before the app advances; the second "loading" line is read
    // after the HTML load and another advance.
    std::printf("loading %d\n", webView->isLoading() ? 1 : 0);
    app.advance(0);
    webView->loadHTMLString(NSString::stringWithText("<p>x</p>"), nullptr);
    app.advance(0);
    std::printf("loading %d\n", webView->isLoading() ? 1 : 0);
    // Prints just the width, so the line doesn't depend on what was drawn.
    std::printf("snapshot %zu\n", app.snapshot()->width());
    return 0;
}
