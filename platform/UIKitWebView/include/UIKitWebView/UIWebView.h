// The web view: a page of the web engine (WebKitGTK) shown as a view.
//
// The page is laid out at the view's width in CSS pixels (one CSS pixel per
// point) and drawn at the screen's scale; what the engine draws becomes the
// view's layer contents, at most once per display tick, so the page is a layer
// like any other (clipped, animated, covered). The engine draws at most 16384
// pixels a side: a larger view (a page shown whole in a long table row) is
// laid out and measured whole and shows the part of the page that fits, from
// its top left, at its own scale. A tap is a mouse click at its
// point, a drag scrolls the page while the scroll view allows scrolling, and
// when the page focuses an editable element the web view takes the first
// responder role: the keyboard comes up and typing goes to the page.
//
// Loads are asynchronous: the delegate is asked about every navigation of the
// page and its frames, then hears the start and finish of each frame's load, or
// the page's failure, on the main run loop. stringByEvaluatingJavaScriptFromString
// answers at once: it waits for the engine (up to 10 s) and the web events that
// arrive meanwhile reach the delegate only after it returned.
//
// What the engine would do otherwise, the web view does as the phone's does:
// - An https page whose certificate only the anchors of URL loading vouch for
//   (SSL_CERT_FILE, SSL_CERT_DIR, the system's; platform/Security's default
//   trust for the URL's host) loads: the engine refuses it, the certificate is
//   allowed for that host and the load starts once more, unseen by the
//   delegate (one decision, one start, one finish). A chain they do not vouch
//   for fails with NSURLErrorDomain -1202, and so does a form post that first
//   meets the host (it is not sent twice). A frame or sub-resource on a host no
//   page load allowed yet fails silently.
// - A new window (a target="_blank" link, window.open) is decided as a link
//   (UIWebViewNavigationTypeLinkClicked) and loads in this view.
// - An allowed navigation to "tel:", "sms:", "mailto:", "itms-apps:" or
//   "itms-services:" goes to UIApplication's openURL; when it was the page's
//   navigation (the app's load, or a user's), the page's load fails with
//   "WebKitErrorDomain" 102. Other schemes the engine cannot show fail with
//   NSURLErrorDomain -1002.
// - Nothing is downloaded: a response the page cannot show (an attachment, a
//   type the engine does not display) is not taken, and the page's load fails
//   with "WebKitErrorDomain" 102.
// - The network-away override of URL loading (SystemConfiguration's
//   SCNetworkSetOfflineForTesting, WAYMINDER_NETWORK_OFFLINE=1) holds for the
//   page: while it is on, the engine loads no http(s) at all. The page's load
//   fails with NSURLErrorDomain -1009 (after its start), frames, pictures,
//   scripts, style sheets and scripts' requests fail as without network, and
//   no request leaves; file URLs and HTML strings still load. A page already
//   shown follows the switch from the next pass of the run loop, and at once
//   for a load or script of the app's.
//
// GTK and the engine start with the first web view. The web views share one
// process of the engine, each with its own page, as an app's web views share
// the app's process on the phone. Without an X display the engine cannot run:
// loads then fail (NSURLErrorDomain -1) and scripts answer "".
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSForward.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIView.h"

class NSURLRequest;
class UIWebViewDelegate;
class UIScrollView;

class UIWebView : public UIView, public UIKeyInput {
public:
    UIWebView();
    ~UIWebView() override;

    std::string className() const override { return "UIWebView"; }
    // Makes the scroll view (a direct subview standing for the page's
    // scrolling) and the engine's page.
    void initWithFrame(CGRect frame) override;
    // After UIView's keys: scalesPageToFit.
    void initWithCoder(NSCoder& coder) override;

    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<UIWebViewDelegate>& delegate) { delegate_ = delegate; }

    // Loading. A new load cancels the one running (which then fails with
    // NSURLErrorDomain -999). The shared cookie store's cookies for the URL go
    // to the engine first. A nil request or string does nothing.
    void loadRequest(const std::shared_ptr<NSURLRequest>& request);
    // baseURL nil: the page has no origin of its own ("about:blank").
    void loadHTMLString(const std::shared_ptr<NSString>& string, const std::shared_ptr<NSURL>& baseURL);
    void loadData(const std::shared_ptr<NSData>& data, const std::shared_ptr<NSString>& MIMEType,
                  const std::shared_ptr<NSString>& textEncodingName, const std::shared_ptr<NSURL>& baseURL);
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    // From a load's request until its finish or failure.
    bool isLoading() const;
    // The page's current request (the last one the delegate allowed for the
    // page, or the one given to loadRequest); nil before any load.
    std::shared_ptr<NSURLRequest> request() const { return request_; }

    // Stands for the page's scrolling: with scrollEnabled off a drag does not
    // scroll the page. A direct subview that takes no touches itself.
    std::shared_ptr<UIScrollView> scrollView() const { return scrollView_; }
    bool scalesPageToFit() const { return scalesPageToFit_; }
    void setScalesPageToFit(bool scales) { scalesPageToFit_ = scales; }

    // The script's completion value as text: "" for undefined, null, an error
    // or no answer within 10 s; numbers as JavaScript prints them. Never nil.
    std::shared_ptr<NSString> stringByEvaluatingJavaScriptFromString(const std::shared_ptr<NSString>& script);

    // The page's size in points: the view's width (or the page's, when wider)
    // and the height of the laid-out document.
    CGSize sizeThatFits(CGSize size) override;
    void layoutSubviews() override;

    // The engine's drawing as the layer's contents.
    bool displayLayer(CALayer& layer) override;

    // Touches: a tap clicks, a drag scrolls.
    void touchesBegan(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesMoved(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesEnded(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;
    void touchesCancelled(const UITouchSet& touches, const std::shared_ptr<UIEvent>& event) override;

    // Typing, while the page has an editable element focused.
    bool canBecomeFirstResponder() const override;
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool hasText() const override;
    void insertText(const std::shared_ptr<NSString>& text) override;
    void deleteBackward() override;

    // The engine's state and its glue (src/UIWebView.cpp).
    struct Core;

private:
    friend struct UIWebViewEvents;
    // What both init steps do after UIView's: the scroll view and the page.
    void setUpPage();
    void startLoad(std::function<void()> load, const std::string& url);

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::shared_ptr<UIScrollView> scrollView_;
    std::shared_ptr<NSURLRequest> request_;
    bool scalesPageToFit_ = false;
    std::shared_ptr<Core> core_;
};
