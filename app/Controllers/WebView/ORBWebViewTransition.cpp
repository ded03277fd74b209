/*
 * Takes one web screen through its stages: hidden child of the top screen, pushed screen, then
 * removed. Each show step returns while either flag is set, and each hide step returns unless its
 * own flag is set, so a repeated or untimely step leaves the state as it is. The usual order of
 * calls is webViewWillOpenStartPage, webViewLoadedStartPage, closeWebView, but closing works from
 * every stage.
 */
#include "Controllers/WebView/ORBWebViewTransition.h"

#include <algorithm>
#include <vector>

#include "Controllers/SMMenuController.h"
#include "Controllers/WebView/ORBWebViewScreen.h"
#include "CoreGraphics/CGGeometry.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

std::shared_ptr<ORBWebViewTransition> ORBWebViewTransition::initWithWebViewController(
    const std::shared_ptr<UIViewController>& webViewController) {
    auto menu = SMMenuController::displayedInstance();
    return initWithWebViewController(webViewController, menu ? menu->topViewController() : nullptr);
}

std::shared_ptr<ORBWebViewTransition> ORBWebViewTransition::initWithWebViewController(
    const std::shared_ptr<UIViewController>& webViewController,
    const std::shared_ptr<UIViewController>& topViewController) {
    auto transition = std::make_shared<ORBWebViewTransition>();
    transition->topViewController_ = topViewController;
    transition->webViewController_ = webViewController;
    return transition;
}

void ORBWebViewTransition::webViewWillOpenStartPage() { showInvisibleWebView(); }

void ORBWebViewTransition::webViewLoadedStartPage() {
    // Hiding comes first because showWebViewInNavigation returns while webViewIsInvisible_ is set,
    // and the screen has to leave its parent before it is pushed.
    hideInvisibleWebView();
    showWebViewInNavigation();
}

void ORBWebViewTransition::closeWebView() {
    // The flags exclude each other, so at most one of these two hides has work to do; a close
    // during loading is served by the second.
    hideWebViewInNavigation();
    hideInvisibleWebView();
    if (auto screen = std::dynamic_pointer_cast<ORBWebViewScreen>(webViewController_.lock()))
        screen->webViewRemovedFromWindow();
}

void ORBWebViewTransition::showInvisibleWebView() {
    auto top = topViewController_.lock();
    auto web = webViewController_.lock();
    if (!top || !web || webViewIsInvisible_ || webViewIsInNavigation_) return;
    auto view = web->view();
    auto topView = top->view();
    if (!view || !topView) return;
    view->setFrame(CGRectMake(0, 0, 0, 0));
    top->addChildViewController(web);
    topView->addSubview(view);
    webViewIsInvisible_ = true;
}

void ORBWebViewTransition::hideInvisibleWebView() {
    if (!webViewIsInvisible_) return;
    // Cleared before the weak pointer is tried, so that the state is reset even when the web
    // screen is already gone.
    webViewIsInvisible_ = false;
    auto web = webViewController_.lock();
    if (!web) return;
    // Asking for view() would load a view that does not exist yet, so the loaded check comes
    // first.
    if (web->isViewLoaded()) web->view()->removeFromSuperview();
    web->removeFromParentViewController();
}

void ORBWebViewTransition::showWebViewInNavigation() {
    auto top = topViewController_.lock();
    auto web = webViewController_.lock();
    if (!top || !web || webViewIsInvisible_ || webViewIsInNavigation_) return;
    auto navigation = top->navigationController();
    if (!navigation) return;
    navigation->pushViewController(web, true);
    // Set only after the push: without a navigation controller both flags stay false, and a later
    // hide does not try to pop.
    webViewIsInNavigation_ = true;
}

void ORBWebViewTransition::hideWebViewInNavigation() {
    if (!webViewIsInNavigation_) return;
    webViewIsInNavigation_ = false;
    auto web = webViewController_.lock();
    auto navigation = web ? web->navigationController() : nullptr;
    if (!navigation) return;
    // Another visit may have pushed its own screen over this one: a blind pop
    // would take that screen instead of this one.
    if (navigation->topViewController() == web) {
        navigation->popViewControllerAnimated(true);
        return;
    }
    // With the stack home, web, other, the result is home, other.
    std::vector<std::shared_ptr<UIViewController>> stack = navigation->viewControllers();
    stack.erase(std::remove(stack.begin(), stack.end(), web), stack.end());
    navigation->setViewControllers(stack, false);
}
