/*
 * Runs one web visit from its start address to a single report of success or failure. The screen's
 * callbacks drive it: a request is cached, checked against the process's error and success pages
 * and passed on to the timeout, while the process state gathers the result. A visit ends by the
 * close button, by an error or a timeout, or at once when it cannot start; each way sets
 * visitEnded_, takes the screen away and then completes. setUp has to come before a start, since
 * it makes the transition and the request cache that the later steps use.
 */
#include "Controllers/WebView/ORBWebPurchaseController.h"

#include "Controllers/ORBContactViewController.h"
#include "Controllers/SMMenuController.h"
#include "Controllers/WebView/ORBRequestCache.h"
#include "Controllers/WebView/ORBWebPurchaseAnalytics.h"
#include "Controllers/WebView/ORBWebPurchaseProcess.h"
#include "Controllers/WebView/ORBWebPurchaseProcessState.h"
#include "Controllers/WebView/ORBWebPurchaseTimeout.h"
#include "Controllers/WebView/ORBWebViewScreen.h"
#include "Controllers/WebView/ORBWebViewTransition.h"
#include "DataObjects/ORBErrorHelper.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "Managers/ORBLogManager.h"
#include "Modals/ORBMessageModal.h"
#include "UIKit/UIDevice.h"

namespace {

// What the web view's loader counts as a page load ("http", "https").
bool loadsAPage(const std::shared_ptr<NSURL>& url) {
    // One prefix covers both schemes; an address such as about:blank fails the test and is not
    // reported to the timeout.
    auto text = url ? url->absoluteString() : nullptr;
    return text && text->hasPrefix("http");
}

std::shared_ptr<NSString> bundleValue(std::string_view key) {
    return as<NSString>(NSBundle::mainBundle()->objectForInfoDictionaryKey(key));
}

}  // namespace

void ORBWebPurchaseController::setUp(std::shared_ptr<ORBWebPurchaseProcess> process,
                                     std::shared_ptr<ORBWebPurchaseAnalytics> analytics,
                                     std::shared_ptr<ORBWebPurchaseProcessState> processState,
                                     std::shared_ptr<ORBWebPurchaseTimeout> timeout,
                                     std::shared_ptr<ORBWebViewScreen> screen) {
    process_ = std::move(process);
    analytics_ = std::move(analytics);
    processState_ = std::move(processState);
    timeout_ = std::move(timeout);
    webViewController_ = std::move(screen);
    auto controller = std::static_pointer_cast<ORBWebPurchaseController>(self());
    // The screen may be nil: the transition is then made without a view controller, and
    // startProcessWithCompletion ends the visit without opening anything.
    if (webViewController_) {
        webViewController_->setPageLifeCycleListener(controller);
        webViewController_->setDelegate(controller);
    }
    webViewTransition_ = ORBWebViewTransition::initWithWebViewController(
        webViewController_ ? webViewController_->viewController() : nullptr);
    requestCache_ = std::make_shared<ORBRequestCache>();
}

void ORBWebPurchaseController::startProcessWithCompletion(Completion completion) {
    auto keep = self();
    completion_ = std::move(completion);
    auto startURL = process_ ? process_->startURL() : nullptr;
    if (!startURL || !webViewController_) {
        // Laying the screen would leave a zero-sized screen with a page of its
        // own in the top screen for every such tap, and the caller would never
        // hear back.
        NSLog(!webViewController_ ? "[WEBVIEW] No web view screen in this program" : "[WEBVIEW] No start URL");
        visitEnded_ = true;
        closeWebView();
        // Completes on a later turn of the main queue, so the caller is not called back from
        // inside its own start call; the captured keep holds the controller until then.
        dispatch_async(dispatch_get_main_queue(),
                       [keep] { std::static_pointer_cast<ORBWebPurchaseController>(keep)->completeProcess(); });
        return;
    }
    // The transition is told before openURL, which may call back into this controller at once.
    webViewTransition_->webViewWillOpenStartPage();
    webViewController_->openURL(startURL);
}

void ORBWebPurchaseController::openPageWithURL(const std::shared_ptr<NSURL>& url,
                                               const std::shared_ptr<NSString>& analyticsCode) {
    auto process = makeProcess();
    process->setStartURL(url);
    process->setAnalyticsCode(analyticsCode);
    process_ = std::move(process);
    // analytics_ stays the same object when the process is replaced, so its code has to be brought
    // into line before the first event of the new visit.
    analytics_->setProcessCode(analyticsCode);
    // Without a completion completeProcess returns early, so the end of such a visit is reported
    // to nobody.
    startProcessWithCompletion(nullptr);
}

void ORBWebPurchaseController::webViewControllerWillOpenStartPage(ORBWebViewScreen&,
                                                                  const std::shared_ptr<NSURL>& url) {
    auto keep = self();
    if (visitEnded_) return;
    // Kept so that a timeout can name the address that was being opened.
    processingURL_ = url;
    timeout_->webViewWillOpenStartPage();
}

bool ORBWebPurchaseController::webViewControllerCanMoveToPageWithRequest(ORBWebViewScreen&,
                                                                         const std::shared_ptr<NSURLRequest>& request) {
    auto keep = self();
    // A screen that is being taken away loads nothing more.
    if (visitEnded_) return false;
    auto url = request ? request->URL() : nullptr;
    // Address and body are recorded before the request is judged: the error page branch below
    // writes its log line at once, and that line looks the body up by address.
    processingURL_ = url;
    requestCache_->putRequestInCache(request);
    // When navigation is not followed, a request is neither matched against the process's pages
    // nor reported to the timeout, and it is let through.
    if (!followsNavigation()) return true;
    if (process_ && process_->isErrorPage(url)) {
        handleWebViewError(ORBErrorHelper::ORBErrorWithCode(
                               kORBWebProcessFailPatternErrorCode,
                               NSStr("After sale process failed, caught redirect to url with fail pattern"), url),
                           false);
        // The error handling has already ended the visit and closed the screen, so the error page
        // itself is refused.
        return false;
    }
    if (process_ && process_->isSuccessPage(url)) {
        analytics_->webViewRedirectedToSuccessPage();
        // Success is only noted here: the page still loads and the visit goes on, and the result
        // is handed over when the visit completes.
        processState_->webViewRedirectedToSuccessPage();
    }
    if (loadsAPage(url)) timeout_->webViewRedirectedToPageWithURL(url);
    return true;
}

void ORBWebPurchaseController::webViewControllerLoadedPage(ORBWebViewScreen&, bool isStartPage) {
    auto keep = self();
    if (visitEnded_) return;
    if (isStartPage) {
        analytics_->webViewLoadedStartPage();
        if (webViewTransition_) webViewTransition_->webViewLoadedStartPage();
    }
    timeout_->loadedPage();
}

void ORBWebPurchaseController::webViewControllerFailedToLoadPage(ORBWebViewScreen&, bool isStartPage,
                                                                 const std::shared_ptr<NSError>& error) {
    auto keep = self();
    handleWebViewError(error, isStartPage);
}

void ORBWebPurchaseController::webViewControllerCloseTouched(ORBWebViewScreen&) {
    auto keep = self();
    if (visitEnded_) return;
    // Set before the closing starts, so that callbacks arriving while the screen goes away find
    // the visit ended.
    visitEnded_ = true;
    timeout_->stoppedProcess();
    // Has to precede completeProcess, which reads the result from the process state.
    processState_->userClosedWebView();
    closeWebView();
    completeProcess();
}

void ORBWebPurchaseController::timeoutFired() {
    auto keep = self();
    if (visitEnded_) return;
    // processingURL_ is the last address asked for, so the error names the page that was awaited.
    // It takes the common error path, where its domain and code select the timeout message.
    handleWebViewError(
        ORBErrorHelper::ORBErrorWithCode(kORBWebProcessTimeoutErrorCode,
                                         NSStr("After sale process failed due to a timeout"), processingURL_),
        false);
}

void ORBWebPurchaseController::handleWebViewError(const std::shared_ptr<NSError>& error, bool isStartPage) {
    auto keep = self();
    // A failure reported while the screen slides away, after a timeout or
    // after the close button belongs to a visit that has ended already.
    if (visitEnded_ || !error) return;
    // Marks the end before the modal, the closing and the completion run, since any of them could
    // lead back here; a second pass would show another message and log again.
    visitEnded_ = true;
    timeout_->stoppedProcess();
    auto controller = std::static_pointer_cast<ORBWebPurchaseController>(keep);
    // The code alone is not enough, as another domain may use the same number. A timeout gets a
    // plain message; other failures get one with a link to the contact screen.
    if (error->domain() == std::string_view(ORBErrorDomain) && error->code() == kORBWebProcessTimeoutErrorCode) {
        if (auto modal = ORBMessageModal::showWithTitle(ORBLocalizedText("WEBVIEW_ERROR_TITLE"),
                                                        ORBLocalizedText("WEBVIEW_TIMEOUT_MESSAGE")))
            modal->setDelegate(controller);
    } else if (auto modal = ORBMessageWithLinkModal::showWithTitle(ORBLocalizedText("WEBVIEW_ERROR_TITLE"),
                                                                   ORBLocalizedText("WEBVIEW_ERROR_MESSAGE"),
                                                                   ORBLocalizedText("WEBVIEW_ERROR_LINK"))) {
        modal->setDelegate(controller);
    }
    if (isStartPage)
        analytics_->webViewFailedToLoadStartPage();
    else
        analytics_->webViewFailedToLoadFinishPage();
    ORBLogManager::instance()->addLogEntry(formatLogEntryFromError(error));
    closeWebView();
    // Comes last, as the completion may drop the owner's reference; keep holds the controller
    // until this method returns.
    completeProcess();
}

std::shared_ptr<NSString> ORBWebPurchaseController::formatLogEntryFromError(
    const std::shared_ptr<NSError>& error) const {
    auto url = urlFromError(error);
    // The arguments must keep the order of the format's fields. A nil error still gives a full
    // line, with code 0. The body and the cookie are looked up by the failing address, so that
    // they belong to the [URL] printed beside them.
    return NSString::stringWithFormat(
        "%@ | [DATE] %@ | %@ | [CODE] %i | [DOMAIN] %@ | [TEXT] %@ | [URL] %@ | [BODY] %@ | %@",
        NSStr("AfterSaleWebError"), NSDate::date(), appVersion(), error ? static_cast<int32_t>(error->code()) : 0,
        error ? NSString::stringWithText(error->domain()) : nullptr, error ? error->localizedDescription() : nullptr,
        url, requestCache_->cachedHTTPBodyForURL(url), bigipCookieForURL(url));
}

std::shared_ptr<NSString> ORBWebPurchaseController::appVersion() {
    return NSString::stringWithFormat("iOS %@, %@ (%@)", UIDevice::currentDevice()->systemVersion(),
                                      bundleValue("CFBundleShortVersionString"), bundleValue("CFBundleVersion"));
}

std::shared_ptr<NSURL> ORBWebPurchaseController::urlFromError(const std::shared_ptr<NSError>& error) {
    auto info = error ? error->userInfo() : nullptr;
    auto url = info ? as<NSURL>(info->objectForKey(std::string_view(NSURLErrorFailingURLErrorKey))) : nullptr;
    // The placeholder keeps the [URL] field filled and gives the body and cookie look-ups an
    // address to work with.
    return url ? url : NSURL::URLWithString(NSStr("null"));
}

std::shared_ptr<NSString> ORBWebPurchaseController::bigipCookieForURL(const std::shared_ptr<NSURL>& url) {
    auto cookies = url ? NSHTTPCookieStorage::sharedHTTPCookieStorage()->cookiesForURL(url) : nullptr;
    const std::size_t count = cookies ? cookies->count() : 0;
    // The first cookie whose name contains the word wins, whatever the case: "bigipServerWeb" with
    // the value 12 gives "bigipServerWeb=12". Without a match the result keeps the same shape, as
    // "BIGip=null".
    for (std::size_t i = 0; i < count; ++i) {
        auto cookie = as<NSHTTPCookie>(cookies->objectAtIndex(i));
        auto name = cookie ? cookie->name() : nullptr;
        if (name &&
            name->rangeOfString("BIGip", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch).location != NSNotFound)
            return NSString::stringWithFormat("%@=%@", name, cookie->value());
    }
    return NSString::stringWithFormat("%@=%@", NSStr("BIGip"), NSStr("null"));
}

void ORBWebPurchaseController::closeWebView() {
    // Both members are emptied before the transition runs, so a call that comes back meanwhile
    // finds nothing left to close. The locals keep the two objects alive until the closing call
    // has returned.
    auto transition = std::move(webViewTransition_);
    auto screen = std::move(webViewController_);
    webViewTransition_ = nullptr;
    webViewController_ = nullptr;
    if (transition) transition->closeWebView();
}

void ORBWebPurchaseController::completeProcess() {
    if (completed_ || !completion_) return;
    // Set before the call, so that a completion leading back here is not run a second time.
    completed_ = true;
    // Run from a copy, so that replacing completion_ during the call cannot destroy the function
    // being executed.
    auto completion = completion_;
    completion(processState_->succeeded());
}

// Only takes the message away: the visit was ended and completed when the message was shown,
// without waiting for this tap.
bool ORBWebPurchaseController::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    auto keep = self();
    if (modal) modal->remove();
    return true;
}

bool ORBWebPurchaseController::userTappedButtonInORBMessageWithLinkModal(
    const std::shared_ptr<ORBMessageWithLinkModal>& modal) {
    auto keep = self();
    if (modal) modal->remove();
    return true;
}

bool ORBWebPurchaseController::userTappedLinkInORBMessageWithLinkModal(
    const std::shared_ptr<ORBMessageWithLinkModal>& modal) {
    auto keep = self();
    if (modal) modal->remove();
    auto contact = UIViewController::makeWithNib<ORBContactViewController>(NSStr("ORBContactView"), nullptr);
    // The contact screen becomes the root of the displayed menu; with no menu displayed, the link
    // merely removes the message.
    if (auto menu = SMMenuController::displayedInstance()) menu->setRootController(contact, true);
    return true;
}
