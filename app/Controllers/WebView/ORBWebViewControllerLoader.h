// Shows and hides the app's shared loader (Loader) for a web view screen's
// page events, keeping its own show and hide balanced: the loader is shown at
// most once for this screen and hidden only when this screen showed it.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSURL;

class ORBWebViewControllerLoader : public NSObject {
public:
    std::string className() const override { return "ORBWebViewControllerLoader"; }

    bool loaderIsVisible() const { return loaderIsVisible_; }

    // Shows.
    void webViewWillOpenStartPage();
    // Shows only for an address whose text begins with "http" (case as
    // written): other schemes are handed elsewhere and load nothing here.
    void webViewWillRedirectToPageWithURL(const std::shared_ptr<NSURL>& url);
    // Each hides.
    void webViewLoadedPage();
    void webViewFailedToLoadPage();
    void webViewClosed();

    // Loader show when not visible; hide when visible.
    void showLoading();
    void hideLoading();

private:
    bool loaderIsVisible_ = false;
};
