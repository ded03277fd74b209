// The screen of a web visit: a full-size web view (interface file
// "ORBWebViewController") under a navigation bar with the logo and a close
// button. It reports every page event to its page life-cycle listener and the
// close button to its delegate (both held weakly; in the app both are the web
// process), and shows the shared loader for its loads through its
// ORBWebViewControllerLoader.
//
// The first finished load of the screen is its start page; a start page with
// a frame counts as loaded at its frame's finish, since the web view reports
// each frame's finish before the page's. Failures in WebKitErrorDomain 102 (a
// navigation the delegate refused) and NSURLErrorDomain -999 (a load
// superseded or stopped) are only logged.
//
// Built into WayminderWebScreens, the target above the UI layer that links the
// web engine; the web processes make it by class name. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Controllers/WebView/ORBWebViewScreen.h"
#include "UIKit/UIViewController.h"
#include "UIKitWebView/UIWebViewDelegate.h"

class NSError;
class NSURL;
class NSURLRequest;
class ORBWebPageLifeCycleListener;
class ORBWebViewControllerDelegate;
class ORBWebViewControllerLoader;
class UINavigationItem;
class UIWebView;

class ORBWebViewController : public UIViewController, public ORBWebViewScreen, public UIWebViewDelegate {
public:
    ~ORBWebViewController() override;

    std::string className() const override { return "ORBWebViewController"; }
    // Creates the loader.
    void initWithNibName(const std::shared_ptr<NSString>& nibName, const std::shared_ptr<NSBundle>& bundle) override;
    // The web view's delegate becomes this screen (an interface file cannot name it).
    void viewDidLoad() override;
    // After the base's: customiseNavigationBar.
    void viewWillAppear(bool animated) override;
    // The logo as title, the close button on the right, no left item, no back button.
    void customiseNavigationBar();
    // That bar on any screen's item: the close button ("button_close",
    // highlighted "button_close_s") sends the action to the target on touch-up-inside.
    static void showLogoAndCloseButton(UINavigationItem& item, const id& target, const std::string& closeAction);

    std::shared_ptr<ORBWebPageLifeCycleListener> pageLifeCycleListener() const { return listener_.lock(); }
    void setPageLifeCycleListener(const std::shared_ptr<ORBWebPageLifeCycleListener>& listener) override {
        listener_ = listener;
    }
    std::shared_ptr<ORBWebViewControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ORBWebViewControllerDelegate>& delegate) override { delegate_ = delegate; }
    std::shared_ptr<UIWebView> webView() const { return webView_.lock(); }
    bool startPageIsLoaded() const { return startPageIsLoaded_; }
    std::shared_ptr<ORBWebViewControllerLoader> loader() const { return loader_; }

    // Nil: nothing. Else: the listener hears that the start page opens, the
    // loader comes up, the portal's cookies of the logged-in user are fetched
    // for the address, and when that answers (whatever it answers) the page
    // loads, unless the screen has left the window by then.
    void openURL(const std::shared_ptr<NSURL>& url) override;
    // The web view loads a plain request for the address.
    void loadContentWithUrl(const std::shared_ptr<NSURL>& url);
    // The close button: tells the delegate.
    void closeTouched();
    // The loader goes; a cookie answer still under way loads nothing.
    void webViewRemovedFromWindow() override;
    std::shared_ptr<UIViewController> viewController() override { return selfController(); }
    // The web view's delegate is cleared.
    void releaseOutlets();

    // The two errors that are only logged.
    static bool errorShouldBeIgnored(const std::shared_ptr<NSError>& error);

    // The web view's delegate.
    bool webViewShouldStartLoadWithRequest(UIWebView& webView, const std::shared_ptr<NSURLRequest>& request,
                                           UIWebViewNavigationType navigationType) override;
    void webViewDidFinishLoad(UIWebView& webView) override;
    void webViewDidFailLoadWithError(UIWebView& webView, const std::shared_ptr<NSError>& error) override;

    void setValueForKey(const id& value, const std::string& key) override;

private:
    std::weak_ptr<ORBWebPageLifeCycleListener> listener_;
    std::weak_ptr<ORBWebViewControllerDelegate> delegate_;
    std::weak_ptr<UIWebView> webView_;
    bool startPageIsLoaded_ = false;
    bool removedFromWindow_ = false;
    std::shared_ptr<ORBWebViewControllerLoader> loader_;
};
