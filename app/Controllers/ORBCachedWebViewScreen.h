// The cached web page screen as the screens that open it see it.
// ORBCachedWebViewController (the target WayminderWebScreens, which links the
// web engine) implements it; callers make that screen by class name, so that
// the UI layer never links the engine, and a program without the screen
// simply gets none.
#pragma once

#include <memory>
#include <string>

class UIViewController;
class WebPageCacheRequest;

// The class the cached pages' screen is registered under.
inline constexpr const char* kORBCachedWebViewControllerClassName = "ORBCachedWebViewController";

class ORBCachedWebViewScreen {
public:
    virtual ~ORBCachedWebViewScreen() = default;

    // A new screen of the registered class for the request, which it is given
    // before its view loads (the view's loading sends it to the page cache);
    // nil, logged, when the program registers no such screen.
    static std::shared_ptr<ORBCachedWebViewScreen> makeWithCacheRequest(
        const std::shared_ptr<WebPageCacheRequest>& request);

    virtual void setCacheRequest(const std::shared_ptr<WebPageCacheRequest>& request) = 0;
    // The screen itself, for its navigation controller.
    virtual std::shared_ptr<UIViewController> viewController() = 0;
};
