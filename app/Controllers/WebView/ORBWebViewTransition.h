// How a web view screen comes on screen: laid zero-sized inside the side-menu
// container's top screen while its start page loads (so that its web view
// exists and loads), then pushed into the container's navigation, and taken
// away again at the end. Both screens are held weakly; a step whose screen is
// gone does nothing. At most one of the two flags is set. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class UIViewController;

class ORBWebViewTransition : public NSObject {
public:
    // The top screen is the displayed side-menu container's top screen now
    // (nil when there is no container or it has no screen).
    static std::shared_ptr<ORBWebViewTransition> initWithWebViewController(
        const std::shared_ptr<UIViewController>& webViewController);
    // The same with a given top screen.
    static std::shared_ptr<ORBWebViewTransition> initWithWebViewController(
        const std::shared_ptr<UIViewController>& webViewController,
        const std::shared_ptr<UIViewController>& topViewController);

    std::string className() const override { return "ORBWebViewTransition"; }

    std::shared_ptr<UIViewController> topViewController() const { return topViewController_.lock(); }
    std::shared_ptr<UIViewController> webViewController() const { return webViewController_.lock(); }
    bool webViewIsInvisible() const { return webViewIsInvisible_; }
    bool webViewIsInNavigation() const { return webViewIsInNavigation_; }

    // showInvisibleWebView.
    void webViewWillOpenStartPage();
    // hideInvisibleWebView, then showWebViewInNavigation.
    void webViewLoadedStartPage();
    // hideWebViewInNavigation, hideInvisibleWebView, then tells a web view
    // screen that it left the window.
    void closeWebView();

    // With both screens there and no flag set: the web screen's view, loaded
    // now, gets a zero frame inside the top screen's view and the web screen
    // becomes the top screen's child.
    void showInvisibleWebView();
    // When invisible: the view leaves its superview and the screen its parent.
    void hideInvisibleWebView();
    // With both screens there, no flag set and a navigation controller: the
    // web screen is pushed, animated.
    void showWebViewInNavigation();
    // When pushed: pops the web screen, animated, while it is the top of its
    // stack; when another screen has been pushed over it, takes it out of the
    // stack without animation, so that the other screen stays.
    void hideWebViewInNavigation();

private:
    std::weak_ptr<UIViewController> topViewController_;
    std::weak_ptr<UIViewController> webViewController_;
    bool webViewIsInvisible_ = false;
    bool webViewIsInNavigation_ = false;
};
