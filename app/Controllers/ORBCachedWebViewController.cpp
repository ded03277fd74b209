#include "Controllers/ORBCachedWebViewController.h"

#include "Controllers/WebView/ORBWebViewController.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "HTTPClient/WebContent/CacheRequests/WebPageCacheRequest.h"
#include "HTTPClient/WebContent/WebPageCache.h"
#include "UIKit/UIActivityIndicatorView.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKitWebView/UIWebView.h"

bool ORBCachedWebViewController::useWebPagesInUI() { return WebPageCache::webContentViewIsEnabled(); }

std::shared_ptr<ORBCachedWebViewController> ORBCachedWebViewController::initWithCacheRequest(
    const std::shared_ptr<WebPageCacheRequest>& request) {
    auto screen =
        UIViewController::makeWithNib<ORBCachedWebViewController>(NSStr("ORBCachedWebViewController"), nullptr);
    screen->cacheRequest_ = request;
    return screen;
}

ORBCachedWebViewController::~ORBCachedWebViewController() {
    releaseOutlets();
    // Only this screen's own update is stopped (the running one, or a failed
    // one whose work folder the cache still holds): the screen before it,
    // going after the next one has sent its request, must not abandon that
    // one's update. The request is compared because a screen being destroyed
    // can no longer be named through its weak references to itself.
    if (!cacheRequest_) return;
    auto cache = WebPageCache::sharedWebPageCache();
    if (cache->cacheRequest() == cacheRequest_ || cache->tempPageCacheRequest() == cacheRequest_) {
        cache->stopNetworkActivity();
    }
}

void ORBCachedWebViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                 const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

void ORBCachedWebViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    if (auto web = webView_.lock()) web->setDelegate(std::dynamic_pointer_cast<UIWebViewDelegate>(self()));
    loadDetails();
}

void ORBCachedWebViewController::viewDidUnload() {
    ORBViewController::viewDidUnload();
    releaseOutlets();
    webView_.reset();
    activityIndicatorView_.reset();
}

void ORBCachedWebViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    customiseNavigationBar();
}

void ORBCachedWebViewController::customiseNavigationBar() {
    ORBWebViewController::showLogoAndCloseButton(*navigationItem(), self(), "closeDialogue");
}

void ORBCachedWebViewController::loadDetails() {
    auto keep = self();
    if (auto indicator = activityIndicatorView_.lock()) indicator->startAnimating();
    auto cache = WebPageCache::sharedWebPageCache();
    // A busy cache raises. It is busy here only with another screen's update
    // (one still going after its screen was popped, or one of a screen that
    // is popping while this one is pushed): that update is abandoned, as its
    // screen no longer shows.
    if (cache->isWorking()) cache->stopNetworkActivity();
    cache->sendCacheRequest(cacheRequest_, std::dynamic_pointer_cast<WebPageCacheListener>(keep));
}

void ORBCachedWebViewController::closeDialogue() {
    auto keep = self();
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

void ORBCachedWebViewController::webPageCachePageExistsAtFilePath(const std::shared_ptr<NSString>& filePath) {
    NSLogFormat("Cached page exists: %@", filePath);
    auto web = webView_.lock();
    if (!web || !filePath) return;
    // The file URL escapes the path: a folder named after a traveller such as
    // "Ødegård" still makes a valid address.
    web->loadRequest(NSURLRequest::requestWithURL(NSURL::fileURLWithPath(filePath->text())));
}

void ORBCachedWebViewController::webPageCachePageIsNotFound() {
    NSLog("Cached page is not found");
    showError();
}

void ORBCachedWebViewController::webPageCacheFailedToUpdate() {
    NSLog("Failed to load page");
    showError();
}

void ORBCachedWebViewController::webViewDidFinishLoad(UIWebView& webView) {
    if (auto indicator = activityIndicatorView_.lock()) indicator->stopAnimating();
    webView.setHidden(false);
}

void ORBCachedWebViewController::webViewDidFailLoadWithError(UIWebView&, const std::shared_ptr<NSError>& error) {
    // A load that was superseded or stopped (NSURLErrorDomain -999) or refused
    // (WebKitErrorDomain 102) is no failure of the page: no alert for it.
    if (ORBWebViewController::errorShouldBeIgnored(error)) return;
    NSLogFormat("Failed to load the cached page: %@", error);
    showError();
}

void ORBCachedWebViewController::showError() {
    if (auto indicator = activityIndicatorView_.lock()) indicator->stopAnimating();
    UIAlertView::make(nullptr, ORBLocalizedText("DIALOG_ERROR"), nullptr, NSStr("OK"), {})->show();
}

void ORBCachedWebViewController::releaseOutlets() {
    if (auto web = webView_.lock()) web->setDelegate(nullptr);
}

void ORBCachedWebViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "webView")
        webView_ = as<UIWebView>(value);
    else if (key == "activityIndicatorView")
        activityIndicatorView_ = as<UIActivityIndicatorView>(value);
    else
        ORBViewController::setValueForKey(value, key);
}
