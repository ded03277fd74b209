/*
 * Forms the base of the kit's table screens: it adds a Done button to modal screens, closes a
 * screen in the way it was shown, and adapts the status bar to the kit's dark bar. The style found
 * in viewWillAppear is kept in statusBarStyle_ and put back when the screen disappears or is
 * dismissed.
 */
#include "DistKit/DKKitBaseViewController.h"

#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIView.h"

std::shared_ptr<UIColor> DKKitBaseViewController::kitDarkTintColor() {
    return UIColor::colorWithRed(25.0 / 255, 25.0 / 255, 25.0 / 255, 1);
}

void DKKitBaseViewController::initWithStyle(UITableViewStyle style) {
    UITableViewController::initWithStyle(style);
    modalAnimated_ = true;
    modal_ = false;
}

void DKKitBaseViewController::initWithStyleModal(UITableViewStyle style, bool modal) {
    initWithStyle(style);
    modal_ = modal;
    if (!modal_) return;
    // The handler receives the screen as its target and calls it only if the cast succeeds.
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItem(
        UIBarButtonSystemItemDone, self(), "onDismissModal:", [](const id& target, const id& sender, const id&) {
            if (const auto screen = as<DKKitBaseViewController>(target)) screen->onDismissModal(sender);
        }));
}

// Undoes what DKKitBaseManager::showView did. A presented screen is dismissed by its presenter,
// one placed straight in a window has its navigation view removed, and a screen that is not modal
// is popped from its stack.
void DKKitBaseViewController::onDismissModal(const id&) {
    if (modal_) {
        const auto presenter = presentingViewController();
        if (presenter && modalAnimated_) {
            presenter->dismissViewControllerAnimated(true, nullptr);
        } else if (const auto navController = navigationController()) {
            navController->view()->removeFromSuperview();
        }
    } else if (const auto navController = navigationController()) {
        navController->popViewControllerAnimated(true);
    }
    UIApplication::sharedApplication()->setStatusBarStyle(statusBarStyle_);
}

// Compares the bar's tint with the kit's own colour, so a bar with another tint, or no navigation
// controller, leaves the app's status bar alone.
bool DKKitBaseViewController::underKitDarkTint() {
    const auto navController = navigationController();
    if (!navController) return false;
    const auto tint = navController->navigationBar()->tintColor();
    return tint && tint->isEqual(kitDarkTintColor());
}

void DKKitBaseViewController::viewWillAppear(bool animated) {
    UITableViewController::viewWillAppear(animated);
    const auto application = UIApplication::sharedApplication();
    // Must come before the change below, or the kit's own style would be saved as the one to
    // restore.
    statusBarStyle_ = application->statusBarStyle();
    if (underKitDarkTint()) {
        const bool darkBar = navigationController()->navigationBar()->barStyle() != UIBarStyleDefault;
        application->setStatusBarStyle(darkBar ? UIStatusBarStyle::LightContent : UIStatusBarStyle::Default);
    }
}

void DKKitBaseViewController::viewWillDisappear(bool animated) {
    UITableViewController::viewWillDisappear(animated);
    if (underKitDarkTint()) UIApplication::sharedApplication()->setStatusBarStyle(statusBarStyle_);
}

// Phones refuse only the upside-down portrait position; other devices accept every orientation.
bool DKKitBaseViewController::acceptsOrientation(UIUserInterfaceIdiom idiom, UIInterfaceOrientation orientation) {
    if (idiom != UIUserInterfaceIdiomPhone) return true;
    return orientation != UIInterfaceOrientation::PortraitUpsideDown;
}

bool DKKitBaseViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) {
    return acceptsOrientation(UIDevice::currentDevice()->userInterfaceIdiom(), orientation);
}
