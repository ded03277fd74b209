/*
 * Turns page events into show and hide calls on the app's shared loader, with one flag that lets a
 * call through only when it changes something: the start page and its first request both ask to
 * show, yet the shared loader hears one show.
 */
#include "Controllers/WebView/ORBWebViewControllerLoader.h"

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Misc/Loader.h"

void ORBWebViewControllerLoader::webViewWillOpenStartPage() { showLoading(); }

void ORBWebViewControllerLoader::webViewWillRedirectToPageWithURL(const std::shared_ptr<NSURL>& url) {
    auto text = url ? url->absoluteString() : nullptr;
    if (text && text->hasPrefix("http")) showLoading();
}

void ORBWebViewControllerLoader::webViewLoadedPage() { hideLoading(); }

void ORBWebViewControllerLoader::webViewFailedToLoadPage() { hideLoading(); }

void ORBWebViewControllerLoader::webViewClosed() { hideLoading(); }

void ORBWebViewControllerLoader::showLoading() {
    if (loaderIsVisible_) return;
    Loader::instance()->show();
    loaderIsVisible_ = true;
}

void ORBWebViewControllerLoader::hideLoading() {
    if (!loaderIsVisible_) return;
    Loader::instance()->hide();
    loaderIsVisible_ = false;
}
