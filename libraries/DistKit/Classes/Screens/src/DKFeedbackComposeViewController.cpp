/*
 * Lets the user write a feedback message and hands it to the feedback manager. Text joined by
 * prepareWithItems goes into the editor when the screen appears, and Send is enabled while the
 * editor holds text. Once on screen, it either presents the user-data form, when the manager asks
 * for that data, or gives the editor the keyboard focus. Appearing and disappearing are a pair:
 * keyboard observers, the manager's current compose screen and the status bar style are set in one
 * and undone in the other. Both buttons end in dismissWithResult, which lets the delegate close
 * the screen first.
 */
#include "DistKitScreens/DKFeedbackComposeViewController.h"

#include <algorithm>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "DKScreenValues.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKFeedbackUserDataViewController.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSValue.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"

// Covers a screen destroyed without a viewWillDisappear; after a normal disappearance the flag is
// already false and nothing is left to remove.
DKFeedbackComposeViewController::~DKFeedbackComposeViewController() {
    if (observingKeyboard_) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void DKFeedbackComposeViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                      const std::shared_ptr<NSBundle>& bundle) {
    UIViewController::initWithNibName(nibName, bundle);
    setTitle(DKScreenValues::text("KitFeedbackComposeTitle"));
    blockUserDataScreen_ = false;
    // The delegate and the prefill are cleared here, so setDelegate and prepareWithItems have to
    // come after initialisation. An unset text_ means no prefill, which viewWillAppear tells apart
    // from an empty one.
    delegate_.reset();
    text_.reset();
    manager_ = DKKitManager::sharedKitManager()->feedbackManager();
}

void DKFeedbackComposeViewController::initFeedbackComposeScreen() { initWithNibName(nullptr, nullptr); }

// Adds to text_ rather than replacing it, so a second call continues the first. The string
// "Hello", an image and the string "world" give "Hello world": the image is logged and skipped,
// and adds no space.
void DKFeedbackComposeViewController::prepareWithItems(const std::shared_ptr<NSArray>& items) {
    if (!items) return;
    for (std::size_t index = 0; index < items->count(); ++index) {
        const id item = items->objectAtIndex(index);
        std::shared_ptr<NSString> piece;
        if (const auto string = as<NSString>(item)) {
            piece = string;
        } else if (const auto url = as<NSURL>(item)) {
            piece = url->absoluteString();
        }
        // Reached for an item of another type and also for a URL whose absoluteString is null.
        if (!piece) {
            DKKitLog("INFO", "Unknown item type %@", item);
            continue;
        }
        std::string joined = text_.value_or(std::string());
        if (!joined.empty()) joined += " ";
        joined += piece->text();
        text_ = std::move(joined);
    }
}

std::shared_ptr<UIBarButtonItem> DKFeedbackComposeViewController::sendButton() {
    // The button is put there by viewDidLoad, so callers need a loaded view.
    return navigationItem()->rightBarButtonItem();
}

void DKFeedbackComposeViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());

    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithBarButtonSystemItem(
        UIBarButtonSystemItemCancel, self(), "dismissAction:", [](const id& target, const id&, const id&) {
            if (const auto screen = as<DKFeedbackComposeViewController>(target)) screen->dismissAction();
        }));
    navigationItem()->setRightBarButtonItem(
        UIBarButtonItem::initWithTitle(DKKitLocalizedString("KitFeedbackComposeSend"), UIBarButtonItemStyleDone, self(),
                                       "sendAction:", [](const id& target, const id&, const id&) {
                                           if (const auto screen = as<DKFeedbackComposeViewController>(target))
                                               screen->sendAction();
                                       }));

    textView_ = UIView::make<UITextView>(view()->bounds());
    textView_->setFont(UIFont::systemFontOfSize(17));
    textView_->setBackgroundColor(UIColor::whiteColor());
    textView_->setReturnKeyType(UIReturnKeyType::Default);
    // Only the width follows the view by itself. The height is set by viewWillAppear and the two
    // keyboard handlers, which would otherwise compete with the automatic resizing.
    textView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Each edit then reaches textViewDidChange, which keeps the Send button in step with the text.
    textView_->setDelegate(selfCompose());
    view()->addSubview(textView_);
}

void DKFeedbackComposeViewController::startObservingKeyboard() {
    // A second appearance without a disappearance between them must not register the handlers
    // twice, or each keyboard notification would be handled twice.
    if (observingKeyboard_) return;
    observingKeyboard_ = true;
    const auto center = NSNotificationCenter::defaultCenter();
    // The handlers hold the screen weakly, so they do not keep it alive, and a notification that
    // comes after its end does nothing.
    const std::weak_ptr<DKFeedbackComposeViewController> weakSelf = selfCompose();
    center->addObserver(
        self(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (const auto screen = weakSelf.lock()) screen->keyboardWasShown(notification);
        },
        UIKeyboardDidShowNotification, nullptr);
    center->addObserver(
        self(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (const auto screen = weakSelf.lock()) screen->keyboardWillBeHidden(notification);
        },
        UIKeyboardWillHideNotification, nullptr);
}

void DKFeedbackComposeViewController::stopObservingKeyboard() {
    if (!observingKeyboard_) return;
    observingKeyboard_ = false;
    const auto center = NSNotificationCenter::defaultCenter();
    // Removed by name, so that other observations registered for this object stay in place.
    center->removeObserver(this, UIKeyboardDidShowNotification, nullptr);
    center->removeObserver(this, UIKeyboardWillHideNotification, nullptr);
}

void DKFeedbackComposeViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    startObservingKeyboard();
    const auto manager = this->manager();
    if (manager) manager->setCurrentFeedbackComposeViewController(selfCompose());

    const auto application = UIApplication::sharedApplication();
    // The style has to be read before it is changed below, since viewWillDisappear puts this saved
    // value back.
    statusBarStyle_ = application->statusBarStyle();
    const auto navController = navigationController();
    // A bar style other than the default counts as dark and gets light status bar content; without
    // a navigation controller the default style is used.
    const bool darkBar = navController && navController->navigationBar()->barStyle() != UIBarStyleDefault;
    application->setStatusBarStyle(darkBar ? UIStatusBarStyle::LightContent : UIStatusBarStyle::Default);

    const CGSize size = view()->frame().size;
    textView_->setFrame(CGRectMake(0, 0, size.width, size.height));
    // With no prefill the editor keeps the text it has.
    if (text_) textView_->setText(*text_);
    // Send follows what the editor holds: the prefilled text, or on a later appearance whatever
    // was typed (an empty prefill enables nothing).
    sendButton()->setEnabled(textView_->text()->length() > 0);
}

void DKFeedbackComposeViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    const auto manager = this->manager();
    // The form is wanted if the manager offers manual user data and either required data is
    // missing or the user was not asked yet. Data already asked for and complete leads on to the
    // editor.
    if (manager && manager->askManualUserDataAvailable() &&
        (manager->requireManualUserDataMissing() || !manager->didAskUserData())) {
        // Set by userDataUpdateCancelled: without this check, cancelling the form would bring this
        // screen back and present the form again at once.
        if (!blockUserDataScreen_) setUserDataAction();
        return;
    }
    // A delay of 0 still waits for a later pass of the run loop, so the keyboard is asked for
    // after the appearance callbacks have returned.
    performAfterDelay(self(),
                      NSSelector{"becomeFirstResponder",
                                 [](const id& target, const id&) {
                                     if (const auto screen = as<DKFeedbackComposeViewController>(target))
                                         screen->textView()->becomeFirstResponder();
                                 }},
                      nullptr, 0);
}

void DKFeedbackComposeViewController::viewWillDisappear(bool animated) {
    UIViewController::viewWillDisappear(animated);
    stopObservingKeyboard();
    // Cleared only while this screen is the one registered, so that a screen closing late never
    // unregisters another that is on screen.
    if (const auto manager = this->manager(); manager && manager->currentFeedbackComposeViewController().get() == this)
        manager->setCurrentFeedbackComposeViewController(nullptr);
    UIApplication::sharedApplication()->setStatusBarStyle(statusBarStyle_);
}

// Works on plain sizes, apart from any view, and returns the height left above the keyboard.
// Landscape subtracts the keyboard's width, and on the pad starts from the screen's width, because
// the sizes are taken as measured with the device upright, where the sides are swapped.
CGFloat DKFeedbackComposeViewController::textViewHeightForKeyboard(const KeyboardLayout& layout) {
    const CGFloat kw = layout.keyboard.width, kh = layout.keyboard.height;
    const CGFloat h = layout.view.height, b = layout.boundsHeight;
    const CGFloat sw = layout.screen.width, sh = layout.screen.height, nb = layout.navigationBarHeight;
    CGFloat height = 0;
    if (layout.idiom == UIUserInterfaceIdiomPad) {
        if (layout.portrait) {
            // Half of what the view leaves free of the screen is taken off too. Screen 1024, bar
            // 44, keyboard 264 and bounds 576 give 1024 - 20 - 44 - 264 - 214 = 482.
            height = sh - 20 - nb - kh - (sh - 20 - b) / 2;
        } else {
            // With screen width 768 and bounds 576, a keyboard width of 352 leaves 396, less than
            // 576, so the margin is 30 and the height 768 - 44 - 30 - 352 = 342. A keyboard width
            // of 100 leaves 648, so the margin is (748 - 576) / 2 = 86.
            const CGFloat margin = (sw - 20 - kw < b) ? 30 : (sw - 20 - b) / 2;
            height = sw - nb - margin - kw;
        }
    } else {
        // A phone view 480 high with a 216 high keyboard keeps 264.
        height = layout.portrait ? h - kh : h - kw;
    }
    // A keyboard taller than the view leaves no room, not a negative frame.
    return std::max<CGFloat>(height, 0);
}

void DKFeedbackComposeViewController::keyboardWasShown(const std::shared_ptr<NSNotification>& notification) {
    const auto info = notification ? notification->userInfo() : nullptr;
    const auto value =
        info ? as<NSValue>(info->objectForKey(std::string_view(UIKeyboardFrameBeginUserInfoKey))) : nullptr;
    // Without a keyboard frame in the notification the editor keeps its present size.
    if (!value) return;
    const CGRect keyboard = CGRectValue(*value);
    KeyboardLayout layout;
    layout.idiom = UIDevice::currentDevice()->userInterfaceIdiom();
    const auto orientation = interfaceOrientation();
    layout.portrait =
        orientation == UIInterfaceOrientation::Portrait || orientation == UIInterfaceOrientation::PortraitUpsideDown;
    layout.keyboard = keyboard.size;
    layout.view = view()->frame().size;
    layout.boundsHeight = view()->bounds().size.height;
    layout.screen = UIScreen::mainScreen()->bounds().size;
    if (const auto navController = navigationController())
        layout.navigationBarHeight = navController->navigationBar()->frame().size.height;
    textView_->setFrame(CGRectMake(0, 0, layout.view.width, textViewHeightForKeyboard(layout)));
}

void DKFeedbackComposeViewController::keyboardWillBeHidden(const std::shared_ptr<NSNotification>&) {
    const CGSize size = view()->frame().size;
    textView_->setFrame(CGRectMake(0, 0, size.width, size.height));
}

void DKFeedbackComposeViewController::setUserDataAction() {
    auto form = UITableViewController::makeWithStyle<DKFeedbackUserDataViewController>(UITableViewStyleGrouped);
    // As the form's delegate this screen gets userDataUpdateFinished or userDataUpdateCancelled,
    // and those close the form.
    form->setDelegate(selfCompose());
    std::shared_ptr<UINavigationController> container;
    if (const auto manager = this->manager()) {
        container =
            manager->customNavigationControllerWithRootViewController(form, UIModalPresentationStyle::FormSheet);
    } else {
        container = UINavigationController::makeWithRootViewController(form);
        container->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    }
    presentViewController(container, true, nullptr);
}

void DKFeedbackComposeViewController::dismissAction() { dismissWithResult(DKFeedbackComposeResultCancelled); }

void DKFeedbackComposeViewController::sendAction() {
    view()->endEditing(true);
    // The message goes to the manager before the delegate hears of the result, so a delegate
    // reacting to Submitted finds the submission already made.
    if (const auto manager = this->manager()) manager->submitMessageWithText(textView_->text()->text());
    dismissWithResult(DKFeedbackComposeResultSubmitted);
}

void DKFeedbackComposeViewController::dismissWithResult(DKFeedbackComposeResult result) {
    // A delegate that takes either operation closes the screen itself.
    if (const auto delegate = this->delegate()) {
        // The operation with a result is tried first. One that returns false has not taken it, and
        // the call without a result gets its turn; if both decline, the screen dismisses itself.
        if (delegate->feedbackComposeViewControllerDidFinishWithResult(*this, result)) return;
        if (delegate->feedbackComposeViewControllerDidFinish(*this)) return;
    }
    dismissViewControllerAnimated(true, nullptr);
}

void DKFeedbackComposeViewController::userDataUpdateFinished() {
    // Saved before the form starts to close, so the new user data does not wait for the animation.
    if (const auto manager = this->manager()) manager->saveMessages();
    // The form is presented by this screen's container, which dismisses it.
    const auto container =
        navigationController() ? std::static_pointer_cast<UIViewController>(navigationController()) : selfController();
    container->dismissViewControllerAnimated(true, nullptr);
}

void DKFeedbackComposeViewController::userDataUpdateCancelled() {
    // Must be set before the dismissal below, because viewDidAppear may run again once the form is
    // gone and reads it there.
    blockUserDataScreen_ = true;
    const auto container =
        navigationController() ? std::static_pointer_cast<UIViewController>(navigationController()) : selfController();
    const auto manager = this->manager();
    if (!manager || !manager->requireManualUserDataMissing()) {
        container->dismissViewControllerAnimated(true, nullptr);
        return;
    }
    // Required data is still missing, so there is nothing this screen could send: it closes too,
    // once the form is gone, by a plain dismissal that does not tell the delegate. Nothing typed
    // is lost: the form comes up as the screen appears, before any typing. The container always
    // presents the form itself and dismisses it with a completion, so there is no other way out.
    auto self = selfCompose();
    // The completion holds the screen by a shared pointer, so it still exists when the form's
    // animation ends.
    container->dismissViewControllerAnimated(true, [self] { self->dismissViewControllerAnimated(true, nullptr); });
}

void DKFeedbackComposeViewController::textViewDidChange(UITextView& textView) {
    // The same rule as in viewWillAppear. Length alone counts, so a single space enables Send.
    sendButton()->setEnabled(textView.text()->length() > 0);
}

bool DKFeedbackComposeViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) { return true; }
