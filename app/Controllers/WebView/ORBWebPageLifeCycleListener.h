// What the web view screen tells the web process that runs it about the pages
// it shows. Every operation is required; the screen holds its listener weakly.
#pragma once

#include <memory>

class NSError;
class NSURL;
class NSURLRequest;
class ORBWebViewScreen;

class ORBWebPageLifeCycleListener {
public:
    virtual ~ORBWebPageLifeCycleListener() = default;
    // Before anything of the start page happens (loader, cookies, load).
    virtual void webViewControllerWillOpenStartPage(ORBWebViewScreen& screen, const std::shared_ptr<NSURL>& url) = 0;
    // Asked for every load request of the page and its frames; NO refuses it.
    virtual bool webViewControllerCanMoveToPageWithRequest(ORBWebViewScreen& screen,
                                                           const std::shared_ptr<NSURLRequest>& request) = 0;
    // A finished load; only the first one of the screen is the start page.
    virtual void webViewControllerLoadedPage(ORBWebViewScreen& screen, bool isStartPage) = 0;
    // A failed load (never one of the ignored errors); isStartPage while no
    // load has finished yet.
    virtual void webViewControllerFailedToLoadPage(ORBWebViewScreen& screen, bool isStartPage,
                                                   const std::shared_ptr<NSError>& error) = 0;
};
