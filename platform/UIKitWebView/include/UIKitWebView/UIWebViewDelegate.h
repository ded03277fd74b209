// What a web view tells its delegate (held weakly). Every method is optional:
// the defaults allow every load and ignore the reports.
#pragma once

#include <memory>

class NSError;
class NSURLRequest;
class UIWebView;

// How a navigation began, numbered as the platform numbers it.
enum UIWebViewNavigationType : long {
    UIWebViewNavigationTypeLinkClicked = 0,
    UIWebViewNavigationTypeFormSubmitted = 1,
    UIWebViewNavigationTypeBackForward = 2,
    UIWebViewNavigationTypeReload = 3,
    UIWebViewNavigationTypeFormResubmitted = 4,
    UIWebViewNavigationTypeOther = 5,
};

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // Asked before every navigation of the page and of each of its frames. The
    // request carries the URL, the method and, for a form post, its body.
    virtual bool webViewShouldStartLoadWithRequest(UIWebView& /*webView*/,
                                                   const std::shared_ptr<NSURLRequest>& /*request*/,
                                                   UIWebViewNavigationType /*navigationType*/) {
        return true;
    }
    // Once per frame load: the page's start first, each frame's pair in
    // between, the page's finish last.
    virtual void webViewDidStartLoad(UIWebView& /*webView*/) {}
    virtual void webViewDidFinishLoad(UIWebView& /*webView*/) {}
    // The page's load failed (or was cancelled: NSURLErrorDomain -999, or
    // refused by the delegate: WebKitErrorDomain 102).
    virtual void webViewDidFailLoadWithError(UIWebView& /*webView*/, const std::shared_ptr<NSError>& /*error*/) {}
};
