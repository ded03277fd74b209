// The web view screen as a web process sees it. ORBWebViewController (the
// target WayminderWebScreens, which links the web engine) implements it; the
// process makes that screen by class name, so that the layers below never
// link the engine, and a program without the screen simply gets none.
#pragma once

#include <memory>
#include <string>

class NSURL;
class ORBWebPageLifeCycleListener;
class ORBWebViewControllerDelegate;
class UIViewController;

// The class the web processes make their screen of.
inline constexpr const char* kORBWebViewControllerClassName = "ORBWebViewController";

class ORBWebViewScreen {
public:
    virtual ~ORBWebViewScreen() = default;

    // A new screen of the registered class of that name; nil when no such
    // class is registered or it makes no web view screen.
    static std::shared_ptr<ORBWebViewScreen> makeNamed(const std::string& className);

    // Opens the start page (nil: nothing happens).
    virtual void openURL(const std::shared_ptr<NSURL>& url) = 0;
    // Both are held weakly.
    virtual void setPageLifeCycleListener(const std::shared_ptr<ORBWebPageLifeCycleListener>& listener) = 0;
    virtual void setDelegate(const std::shared_ptr<ORBWebViewControllerDelegate>& delegate) = 0;
    // The screen has left the window for good: the loader goes, and an
    // answer still under way loads nothing.
    virtual void webViewRemovedFromWindow() = 0;
    // The screen itself, for the transition.
    virtual std::shared_ptr<UIViewController> viewController() = 0;
};
