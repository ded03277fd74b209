#include "Misc/Loader.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Misc/LoaderWindowProvider.h"
#include "Misc/LoadingViewController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

std::shared_ptr<Loader> Loader::instance() {
    // Made once, under the lock that guards function-local statics, and never
    // destroyed: an overlay may still be up while the process exits.
    static const auto* shared = new std::shared_ptr<Loader>(std::make_shared<Loader>(Private{}));
    return *shared;
}

void Loader::show() {
    hideAnimated(false);
    auto application = UIApplication::sharedApplication();
    auto provider = application ? std::dynamic_pointer_cast<LoaderWindowProvider>(application->delegate()) : nullptr;
    auto window = provider ? provider->window() : nullptr;
    if (!window) {
        NSLog("Loader: the application delegate provides no window; no loading overlay is shown");
        return;
    }
    loadingVC_ = UIViewController::make<LoadingViewController>();
    // The overlay covers the whole window, whatever the screen, so that it
    // takes every touch while it is up.
    auto overlay = loadingVC_->view();
    overlay->setFrame(window->bounds());
    window->addSubview(overlay);
}

void Loader::hide() { hideAnimated(true); }

void Loader::hideAnimated(bool animated) {
    if (!animated) {
        removeFromSuper();
        return;
    }
    if (!loadingVC_) return;
    // An overlay someone else took out of its window is never drawn again,
    // so its closing pull could never end: it goes at once.
    if (!loadingVC_->isViewLoaded() || !loadingVC_->view()->window()) {
        removeFromSuper();
        return;
    }
    loadingVC_->startClosingWithDelegate(shared_from_this(), {"removeFromSuper", [](const id& target, const id&) {
                                                                  as<Loader>(target)->removeFromSuper();
                                                              }});
}

void Loader::removeFromSuper() {
    auto controller = std::move(loadingVC_);
    loadingVC_ = nullptr;
    if (!controller) return;
    // An overlay removed at once (show again, hide without animation) is no
    // longer drawn, so its frame clock would never reach its end test and
    // would keep the controller alive for ever: its pending updates go too.
    cancelPreviousPerformRequests(controller);
    if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
}
