// Opening URLs: every URL is recorded and logged; a scheme opens when a
// handler is installed for it. http and https always count as openable: the
// desktop window installs the browser for them, and without it (headless, in
// tests) they are only recorded.
#include <cctype>
#include <map>
#include <string>

#include "Foundation/NSLog.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "UIApplicationState.h"
#include "UIKit/UIApplication.h"
#include "UIKitMainThread.h"

namespace {

// The handlers by scheme. The wallet's pass viewer adds its scheme here.
std::map<std::string, UIApplicationURLHandler>& handlers() {
    static std::map<std::string, UIApplicationURLHandler> table;
    return table;
}

std::string lowercased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string schemeOf(const NSURL& url) {
    const auto scheme = url.scheme();
    return scheme ? lowercased(scheme->text()) : std::string();
}

bool isWeb(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

void UIApplicationSetURLHandler(const std::string& scheme, UIApplicationURLHandler handler) {
    UIKitCheckMainThread("UIApplicationSetURLHandler");
    if (handler)
        handlers()[lowercased(scheme)] = std::move(handler);
    else
        handlers().erase(lowercased(scheme));
}

bool UIApplication::canOpenURL(const std::shared_ptr<NSURL>& url) const {
    UIKitCheckMainThread("UIApplication canOpenURL");
    if (!url) return false;
    const auto scheme = schemeOf(*url);
    return isWeb(scheme) || handlers().contains(scheme);
}

bool UIApplication::openURL(const std::shared_ptr<NSURL>& url) {
    UIKitCheckMainThread("UIApplication openURL");
    if (!url) return false;
    state_->openedURLs.push_back(url);
    NSLog("[openURL] " + url->absoluteString()->text());
    const auto scheme = schemeOf(*url);
    // Copied: a handler may replace itself.
    if (const auto found = handlers().find(scheme); found != handlers().end()) {
        const auto handler = found->second;
        return handler(url);
    }
    return isWeb(scheme);
}

std::vector<std::shared_ptr<NSURL>> UIApplication::openedURLs() const {
    UIKitCheckMainThread("UIApplication openedURLs");
    return state_->openedURLs;
}
