// The screen that shows the stored copy of one of the airline's web pages
// (the reservation details of a booking, the check-in information), described
// by a page cache request. Its interface file ("ORBCachedWebViewController")
// holds a hidden web view and an activity indicator. When its view loads it
// turns the indicator and sends its request to the shared page cache, which
// refreshes the copy online and looks it up offline; the stored page then
// loads from its file and the web view shows at its finish. A page that is not
// found, a failed update and a failed load show an error alert, and the screen
// stays. The close button pops it.
//
// The cache runs one request at a time and raises when asked while busy: a
// screen abandons another request's running update before sending its own
// (a screen pushed again while the previous one still pops would otherwise
// crash the app), and when it goes it stops the cache only if the running
// update, or the failed one whose work folder the cache still holds, is its
// own request's, so that it never abandons the next screen's update.
//
// Built into WayminderWebScreens, the target above the UI layer that links the
// web engine; the front page makes it by class name (ORBCachedWebViewScreen).
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/ORBCachedWebViewScreen.h"
#include "Controllers/ORBViewController.h"
#include "HTTPClient/WebContent/WebPageCacheListener.h"
#include "UIKitWebView/UIWebViewDelegate.h"

class NSError;
class NSURLRequest;
class UIActivityIndicatorView;
class UIWebView;
class WebPageCacheRequest;

class ORBCachedWebViewController : public ORBViewController,
                                   public ORBCachedWebViewScreen,
                                   public UIWebViewDelegate,
                                   public WebPageCacheListener {
public:
    // The stored configuration's "webcontentviewsenabled" is exactly "true"
    // (the page cache's answer); false without a configuration.
    static bool useWebPagesInUI();
    // The screen of the request, with its interface file; the caller pushes it.
    static std::shared_ptr<ORBCachedWebViewController> initWithCacheRequest(
        const std::shared_ptr<WebPageCacheRequest>& request);

    ~ORBCachedWebViewController() override;

    std::string className() const override { return "ORBCachedWebViewController"; }
    // The logo as title.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    // The web view's delegate becomes this screen (an interface file cannot name it); then loadDetails.
    void viewDidLoad() override;
    // The outlets are cleared.
    void viewDidUnload() override;
    // After the base's: customiseNavigationBar.
    void viewWillAppear(bool animated) override;
    // The logo as title, the close button on the right, no left item, no back button.
    void customiseNavigationBar();

    // Turns the indicator and sends the request to the shared page cache,
    // abandoning another request's running update first.
    void loadDetails();
    // Pops the screen, animated.
    void closeDialogue();

    std::shared_ptr<WebPageCacheRequest> cacheRequest() const { return cacheRequest_; }
    void setCacheRequest(const std::shared_ptr<WebPageCacheRequest>& request) override { cacheRequest_ = request; }
    std::shared_ptr<UIViewController> viewController() override { return selfController(); }
    std::shared_ptr<UIWebView> webView() const { return webView_.lock(); }
    std::shared_ptr<UIActivityIndicatorView> activityIndicatorView() const { return activityIndicatorView_.lock(); }

    // The page cache's answer.
    void webPageCachePageExistsAtFilePath(const std::shared_ptr<NSString>& filePath) override;
    void webPageCachePageIsNotFound() override;
    void webPageCacheFailedToUpdate() override;

    // The web view's delegate.
    void webViewDidFinishLoad(UIWebView& webView) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    // The indicator stops and the error alert shows; the web view stays as it is.
    void showError();
    void releaseOutlets();

    std::shared_ptr<WebPageCacheRequest> cacheRequest_;
    std::weak_ptr<UIWebView> webView_;
    std::weak_ptr<UIActivityIndicatorView> activityIndicatorView_;
};
