/*
 * Turns a web view's callbacks into events for a listener and changes of the loader. openURL
 * announces the start page, has the cookies fetched and only then loads; from there on the
 * listener is asked about a navigation before it runs and hears how its load ended. The first
 * finished load sets startPageIsLoaded_, which separates the start page from later ones.
 * initWithNibName has to come before the page events, because it makes the loader they use without
 * a test.
 */
#include "Controllers/WebView/ORBWebViewController.h"

#include "Controllers/WebView/ORBWebPageLifeCycleListener.h"
#include "Controllers/WebView/ORBWebViewControllerDelegate.h"
#include "Controllers/WebView/ORBWebViewControllerLoader.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBUserManager.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationItem.h"
#include "UIKitWebView/UIWebView.h"

ORBWebViewController::~ORBWebViewController() {
    releaseOutlets();
    // The loader is nil when initWithNibName never ran. Otherwise this hides a loader still
    // showing, and does nothing if webViewRemovedFromWindow already hid it.
    if (loader_) loader_->webViewClosed();
}

void ORBWebViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                           const std::shared_ptr<NSBundle>& bundle) {
    UIViewController::initWithNibName(nibName, bundle);
    loader_ = std::make_shared<ORBWebViewControllerLoader>();
}

void ORBWebViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (auto web = webView_.lock()) web->setDelegate(std::dynamic_pointer_cast<UIWebViewDelegate>(self()));
}

void ORBWebViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    customiseNavigationBar();
}

void ORBWebViewController::customiseNavigationBar() {
    showLogoAndCloseButton(*navigationItem(), self(), "closeTouched");
}

void ORBWebViewController::showLogoAndCloseButton(UINavigationItem& item, const id& target,
                                                  const std::string& closeAction) {
    item.setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_close"));
    button->setBackgroundImage(ORBImageNamed("button_close_s"), UIControlStateHighlighted);
    button->addTarget(target, closeAction, UIControlEventTouchUpInside);
    item.setRightBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    item.setLeftBarButtonItem(nullptr);
    forceBackButtonToHide(item);
}

void ORBWebViewController::openURL(const std::shared_ptr<NSURL>& url) {
    if (!url) return;
    // The listener may drop the last owner of this screen during its callback; this reference
    // keeps the members used afterwards alive until the method returns.
    auto keep = self();
    if (auto listener = listener_.lock()) listener->webViewControllerWillOpenStartPage(*this, url);
    loader_->webViewWillOpenStartPage();
    // The watchdog runs from here: an answer that comes after the visit ended
    // (a timeout, the close button) would load a page into a closed screen.
    std::weak_ptr<ORBWebViewController> weakSelf = std::static_pointer_cast<ORBWebViewController>(keep);
    ORBUserManager::sharedORBUserManager()->saveCookiesToInternetPortalWithUrl(
        url, [weakSelf, url](bool, const std::shared_ptr<ORBBaseObject>&) {
            auto screen = weakSelf.lock();
            // Two separate cases: the screen was destroyed while the cookies were fetched, or it
            // still exists but has left the window.
            if (!screen || screen->removedFromWindow_) return;
            screen->loadContentWithUrl(url);
        });
}

void ORBWebViewController::loadContentWithUrl(const std::shared_ptr<NSURL>& url) {
    auto web = webView_.lock();
    // The web view is held weakly, so it is nil before setValueForKey has connected it and after
    // its owner has let it go.
    if (!web || !url) return;
    web->loadRequest(NSURLRequest::requestWithURL(url));
}

void ORBWebViewController::closeTouched() {
    auto keep = self();
    // The screen does not take itself away on a tap; closing is left to the delegate.
    if (auto delegate = delegate_.lock()) delegate->webViewControllerCloseTouched(*this);
}

void ORBWebViewController::webViewRemovedFromWindow() {
    // Nothing in this class sets the flag back, so a cookie answer that comes after this point
    // loads nothing.
    removedFromWindow_ = true;
    loader_->webViewClosed();
}

void ORBWebViewController::releaseOutlets() {
    // The screen does not own the web view, which may outlive it; detached, it sends its page
    // events here no longer.
    if (auto web = webView_.lock()) web->setDelegate(nullptr);
}

bool ORBWebViewController::errorShouldBeIgnored(const std::shared_ptr<NSError>& error) {
    // A nil error is not ignored: it goes on to the listener like a real failure.
    if (!error) return false;
    if (error->domain() == "WebKitErrorDomain" && error->code() == 102) {
        NSLog("[WEBVIEW] Not processed error, WebKitErrorDomain, 102");
        return true;
    }
    // Domain and code must both match: NSURLErrorDomain with -1001, for example, passes both tests
    // and is reported.
    if (error->domain() == "NSURLErrorDomain" && error->code() == -999) {
        NSLog("[WEBVIEW] Not processed error, NSURLErrorDomain, -999");
        return true;
    }
    return false;
}

bool ORBWebViewController::webViewShouldStartLoadWithRequest(UIWebView&, const std::shared_ptr<NSURLRequest>& request,
                                                             UIWebViewNavigationType) {
    auto keep = self();
    auto url = request ? request->URL() : nullptr;
    NSLogFormat("[WEBVIEW] Redirecting to url: %@", url ? url->absoluteString() : nullptr);
    // Without a listener nobody runs this visit: nothing loads.
    auto listener = listener_.lock();
    const bool allowed = listener && listener->webViewControllerCanMoveToPageWithRequest(*this, request);
    // Only an allowed request may show the loader. A refused one ends in WebKitErrorDomain 102,
    // which webViewDidFailLoadWithError drops before it hides anything, so a loader shown for it
    // would stay up.
    if (allowed) loader_->webViewWillRedirectToPageWithURL(url);
    return allowed;
}

void ORBWebViewController::webViewDidFinishLoad(UIWebView&) {
    auto keep = self();
    // Read before the flag is set below: the first finish gives YES, the second and later ones NO.
    const bool isStartPage = !startPageIsLoaded_;
    NSLogFormat("[WEBVIEW] Finished load, is start page: %i", isStartPage ? 1 : 0);
    startPageIsLoaded_ = true;
    if (auto listener = listener_.lock()) listener->webViewControllerLoadedPage(*this, isStartPage);
    loader_->webViewLoadedPage();
}

void ORBWebViewController::webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) {
    auto keep = self();
    // A failure leaves the flag alone, so until some load has finished, failures count as the
    // start page's.
    const bool isStartPage = !startPageIsLoaded_;
    NSLogFormat("[WEBVIEW] Failed to load with error: %@, is start page: %i", error, isStartPage ? 1 : 0);
    // Returns before the loader is hidden, because after a superseded load (-999) the newer one
    // may still be under way.
    if (errorShouldBeIgnored(error)) return;
    // The loader goes down before the listener hears of the failure, so it no longer covers the
    // screen when the listener answers with a dialog.
    loader_->webViewFailedToLoadPage();
    if (auto listener = listener_.lock()) listener->webViewControllerFailedToLoadPage(*this, isStartPage, error);
}

void ORBWebViewController::setValueForKey(const id& value, const std::string& key) {
    // The web view's connection arrives under this key and is kept weakly, so something else has
    // to own the view.
    if (key == "webView")
        webView_ = as<UIWebView>(value);
    else
        UIViewController::setValueForKey(value, key);
}
