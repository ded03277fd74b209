// One visit to the airline's web pages, shown in a web view screen: it opens
// the start page, follows the pages the user moves through, watches them with
// a 30-second watchdog, recognises the success and error pages by address
// patterns, turns a failure into a dialog, an analytics event and one app-log
// line for the backend, and tells its caller at the end whether the purchase
// went through. The base of the two flows, ORBAfterSaleController and
// ORBOrderTravelController, which differ only in the navigation rule.
//
// The caller owns the controller for the whole visit: the screen, its
// listener and delegate references and the watchdog refer back to it weakly.
// A controller runs one visit, and a visit ends once: after the first end
// (close button, web error, error page or timeout) further page events, close
// taps and timer firings are ignored, and the completion runs at most once.
// Every callback holds the controller for its duration, so a callback that
// drops the screen, or a dialog's link that replaces the caller's screen, can
// take away its last owner. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "Controllers/WebView/ORBWebPageLifeCycleListener.h"
#include "Controllers/WebView/ORBWebViewControllerDelegate.h"
#include "Foundation/NSObject.h"
#include "Modals/ORBMessageModalDelegate.h"
#include "Modals/ORBMessageWithLinkModal.h"

class NSError;
class NSString;
class NSURL;
class NSURLRequest;
class ORBRequestCache;
class ORBWebPurchaseAnalytics;
class ORBWebPurchaseProcess;
class ORBWebPurchaseProcessState;
class ORBWebPurchaseTimeout;
class ORBWebViewScreen;
class ORBWebViewTransition;

// The app's errors of a visit (domain "ORBErrorDomain").
inline constexpr int32_t kORBWebProcessTimeoutErrorCode = -333111;
inline constexpr int32_t kORBWebProcessFailPatternErrorCode = -333222;
// How long the watchdog gives each navigation.
inline constexpr double kORBWebProcessTimeoutDuration = 30.0;

class ORBWebPurchaseController : public NSObject,
                                 public ORBWebPageLifeCycleListener,
                                 public ORBWebViewControllerDelegate,
                                 public ORBMessageModalDelegate,
                                 public ORBMessageWithLinkModalDelegate {
public:
    using Completion = std::function<void(bool succeeded)>;

    // The screen; nil in a program without the web view screen, and once the visit ended.
    std::shared_ptr<ORBWebViewScreen> webViewController() const { return webViewController_; }
    std::shared_ptr<ORBWebViewTransition> webViewTransition() const { return webViewTransition_; }
    std::shared_ptr<ORBRequestCache> requestCache() const { return requestCache_; }
    // The start address, then the address of each navigation request.
    std::shared_ptr<NSURL> processingURL() const { return processingURL_; }
    const Completion& completion() const { return completion_; }
    bool visitEnded() const { return visitEnded_; }

    // Keeps the completion (may be empty), lays the screen invisibly over the
    // top screen and opens the process's start page. Without a start address
    // or without a screen nothing is laid: one "[WEBVIEW] " line is logged and
    // the completion hears NO on the next pass of the main run loop.
    void startProcessWithCompletion(Completion completion);
    // Replaces the process by one holding only this start address and code (no
    // patterns) and starts it without a completion.
    void openPageWithURL(const std::shared_ptr<NSURL>& url, const std::shared_ptr<NSString>& analyticsCode);

    // The screen's page events.
    void webViewControllerWillOpenStartPage(ORBWebViewScreen& screen, const std::shared_ptr<NSURL>& url) override;
    // The navigation rule: the request becomes the processing address and goes
    // into the request cache; then (after-sale flow) an error page ends the
    // visit and is refused, a success page marks the visit finished, and an
    // http(s) request re-arms the watchdog. A request of another scheme is
    // handed to another app and never reports a load: the watchdog stays as
    // it was. The order-travel flow allows every request and leaves its
    // watchdog to the start page.
    bool webViewControllerCanMoveToPageWithRequest(ORBWebViewScreen& screen,
                                                   const std::shared_ptr<NSURLRequest>& request) override;
    void webViewControllerLoadedPage(ORBWebViewScreen& screen, bool isStartPage) override;
    void webViewControllerFailedToLoadPage(ORBWebViewScreen& screen, bool isStartPage,
                                           const std::shared_ptr<NSError>& error) override;
    // The close button: the visit ends, successfully after a success page.
    void webViewControllerCloseTouched(ORBWebViewScreen& screen) override;
    // The dialogs: each removes its dialog; the link also makes a new contact
    // screen the side-menu container's root.
    bool userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) override;
    bool userTappedButtonInORBMessageWithLinkModal(const std::shared_ptr<ORBMessageWithLinkModal>& modal) override;
    bool userTappedLinkInORBMessageWithLinkModal(const std::shared_ptr<ORBMessageWithLinkModal>& modal) override;

    // The one failure road: watchdog stopped, the dialog (the timeout box for
    // the timeout, else the error box with its link), the analytics failure
    // event, the app-log line, close, completion with NO.
    void handleWebViewError(const std::shared_ptr<NSError>& error, bool isStartPage);
    // "AfterSaleWebError | [DATE] <date> | <version> | [CODE] <code> | [DOMAIN]
    // <domain> | [TEXT] <description> | [URL] <failing url> | [BODY] <cached
    // body> | <load-balancer cookie>".
    std::shared_ptr<NSString> formatLogEntryFromError(const std::shared_ptr<NSError>& error) const;
    // "iOS <system version>, <short version> (<build>)".
    static std::shared_ptr<NSString> appVersion();
    // The error's failing URL, or the URL "null".
    static std::shared_ptr<NSURL> urlFromError(const std::shared_ptr<NSError>& error);
    // The first of the shared store's cookies for the URL whose name contains
    // "BIGip" (case and diacritics ignored), as "name=value"; "BIGip=null".
    static std::shared_ptr<NSString> bigipCookieForURL(const std::shared_ptr<NSURL>& url);
    // Takes the screen away (popped or removed, loader down) and drops it.
    void closeWebView();
    // The completion with the state's success, at most once.
    void completeProcess();

protected:
    ORBWebPurchaseController() = default;

    // A new controller of a flow with its members made in their order: the
    // flow's analytics object with the process's code, its state, its
    // watchdog (30 s, listening controller), then setUp.
    template <class Controller, class Analytics, class State, class Timeout, class Process>
    static std::shared_ptr<Controller> makeFlow(std::shared_ptr<Controller> controller,
                                                std::shared_ptr<Process> process,
                                                std::shared_ptr<ORBWebViewScreen> screen) {
        auto code = process ? process->analyticsCode() : nullptr;
        auto analytics = std::make_shared<Analytics>(code);
        auto state = std::make_shared<State>();
        auto timeout = std::make_shared<Timeout>(kORBWebProcessTimeoutDuration);
        timeout->setListener(controller);
        controller->setUp(std::move(process), std::move(analytics), std::move(state), std::move(timeout),
                          std::move(screen));
        return controller;
    }
    // The members in the order of their making; the screen's listener and
    // delegate and the watchdog's listener refer back to this controller, so
    // the factories call it once the controller's shared pointer exists.
    void setUp(std::shared_ptr<ORBWebPurchaseProcess> process, std::shared_ptr<ORBWebPurchaseAnalytics> analytics,
               std::shared_ptr<ORBWebPurchaseProcessState> processState, std::shared_ptr<ORBWebPurchaseTimeout> timeout,
               std::shared_ptr<ORBWebViewScreen> screen);
    // The after-sale flow follows the navigation (patterns and watchdog); the
    // order-travel flow allows every request.
    virtual bool followsNavigation() const = 0;
    // An empty process record of the flow's own class.
    virtual std::shared_ptr<ORBWebPurchaseProcess> makeProcess() const = 0;
    // The watchdog fired.
    void timeoutFired();

    const std::shared_ptr<ORBWebPurchaseProcess>& processRecord() const { return process_; }
    const std::shared_ptr<ORBWebPurchaseAnalytics>& analyticsObject() const { return analytics_; }
    const std::shared_ptr<ORBWebPurchaseProcessState>& processStateRecord() const { return processState_; }
    const std::shared_ptr<ORBWebPurchaseTimeout>& watchdog() const { return timeout_; }

private:
    std::shared_ptr<ORBWebViewScreen> webViewController_;
    std::shared_ptr<ORBWebViewTransition> webViewTransition_;
    std::shared_ptr<ORBWebPurchaseProcess> process_;
    std::shared_ptr<ORBWebPurchaseAnalytics> analytics_;
    std::shared_ptr<ORBWebPurchaseProcessState> processState_;
    std::shared_ptr<ORBWebPurchaseTimeout> timeout_;
    std::shared_ptr<ORBRequestCache> requestCache_;
    std::shared_ptr<NSURL> processingURL_;
    Completion completion_;
    bool visitEnded_ = false;
    bool completed_ = false;
};
