// The engine's cookies and the URL-loading stand-in's shared cookie store kept as one store.
#pragma once

#include <functional>
#include <memory>
#include <string>

typedef struct _WebKitCookieManager WebKitCookieManager;

// Keeps the engine's cookies and NSHTTPCookieStorage's shared store (the URL-loading stand-in's) as one store.
class UIWebViewCookieBridge {
public:
    // Watches the manager's "changed" signal and copies the engine's cookies back into the shared store.
    explicit UIWebViewCookieBridge(WebKitCookieManager* manager);
    ~UIWebViewCookieBridge();
    UIWebViewCookieBridge(const UIWebViewCookieBridge&) = delete;
    UIWebViewCookieBridge& operator=(const UIWebViewCookieBridge&) = delete;
    // Copies the shared store's cookies for `url` into the engine, then calls `ready` on the GTK main context
    // (the engine's cookie calls are asynchronous); the web view starts the load in `ready`.
    void prepareLoad(const std::string& url, std::function<void()> ready);

private:
    struct State;
    std::shared_ptr<State> state_;
};
