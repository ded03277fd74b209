/*
 * Runs the log-in screen: it checks the two text fields, hands them to the user manager, and on
 * success makes a new front page the container's root and starts the first data refresh. A failed
 * log-in shows a message box, and a forgotten password goes through a second box that reports back
 * here as its delegate. Keyboard notifications raise and lower the form under two flags:
 * shouldMoveView_ says whether it may move at all, viewMoved_ whether it is up now. The password
 * path ends editing before it clears shouldMoveView_, so that a raised form can still come down
 * first. Answers arrive through weak pointers because the screen may be gone by then.
 */
#include "Controllers/ORBLoginViewController.h"

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ORBBaseObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/Loader.h"
#include "Misc/NSString+CommonValidation.h"
#include "Misc/ORBTitleViewGenerator.h"
#include "Misc/UIImageView+ValidationGfx.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIExtentions/UIView+frameExtra.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITextField.h"

namespace {

// The user-name field has to carry this tag: textFieldShouldReturn tells the two fields apart by
// it, and without it Return in that field would submit the form instead of moving on to the
// password.
constexpr long kLoginUserNameTag = 1;
// Points the form rises above its resting place: content resting at y 100 goes to 100 - 205 =
// -105.
constexpr CGFloat kLoginFormLift = 205.0;
constexpr NSTimeInterval kLoginFormUpDuration = 0.3;
constexpr NSTimeInterval kLoginFormDownDuration = 0.18;
// Seconds between the answer to a reset by e-mail and the moment the form may follow the keyboard
// again.
constexpr NSTimeInterval kLoginDelayedMove = 0.5;
// The two kinds of reset. The kind is given to the box when it opens and read back from it when
// the user taps send.
constexpr int32_t kLoginRetrieveByEmail = 1;
constexpr int32_t kLoginRetrieveByUserName = 2;

// Null and zero-length text count as empty; a single space does not, so it passes the check in
// loginUser.
bool isEmptyText(const std::shared_ptr<NSString>& text) { return !text || text->length() == 0; }

// One round of the first refresh after a log-in, run at each answer of the
// bookings refresh.
void refreshAfterBookingsAnswer() {
    ORBNotificationManager::fetchMessagesWithCallBack([](bool, const std::shared_ptr<ORBBaseObject>& result) {
        // Posted whether or not the fetch succeeded, since the success flag is ignored; observers
        // get the result as the notification's object.
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBNotificationUpdatedNotification, result);
    });
    (void)ORBConfigManager::getDestinationsWithCallBack([](bool success, const std::shared_ptr<ORBBaseObject>&) {
        NSLog(success ? "Destinations Downloaded" : "Destinations Download failed");
    });
    // Runs without waiting for the two callbacks above. It is repeated with each round, as are
    // both fetches.
    ORBLocalNotificationManager::scheduleLocalNotifications();
}

}  // namespace

// Needs the screen to be owned by a shared_ptr already, so it cannot be used from a constructor.
std::shared_ptr<ORBLoginViewController> ORBLoginViewController::selfLogin() {
    return std::static_pointer_cast<ORBLoginViewController>(shared_from_this());
}

void ORBLoginViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                             const std::shared_ptr<NSBundle>& bundle) {
    ORBViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
}

void ORBLoginViewController::viewDidLoad() {
    ORBViewController::viewDidLoad();
    if (auto label = loginTitle()) label->setText(ORBLocalizedText("COMMON_LOG_IN"));
    if (auto label = loginDescription()) label->setText(ORBLocalizedText("B_5_FILL_OUT_BOTH_FIELDS"));
    if (auto label = usernameLabel()) label->setText(ORBLocalizedText("B_5_USER_NAME"));
    if (auto label = passwordLabel()) label->setText(ORBLocalizedText("B_5_PASSWORD"));
    // Both fields report to this screen, which is how Return reaches textFieldShouldReturn. A
    // field that is not connected is skipped.
    for (const auto& field : {usernameField(), passwordField()}) {
        if (!field) continue;
        field->setPlaceholder(ORBLocalizedText("B_5_CLICK_HERE_TO_ENTER_TEXT"));
        field->setDelegate(selfLogin());
    }
    if (auto button = forgotPasswordButton())
        button->setTitle(ORBLocalizedText("B_5_FORGOT_PASSWORD"), UIControlStateNormal);
    if (auto button = loginButton()) button->setTitle(ORBLocalizedText("COMMON_LOG_IN"), UIControlStateNormal);
    setTitleType(ORBTitleTypeLogo);
    // Comes after the base class has loaded the view, because it overwrites positions of the
    // loaded button and info view.
    if (resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall) setupForLargeScreen();
}

void ORBLoginViewController::setupForLargeScreen() {
    if (auto button = loginButton()) setFrameY(*button, 425.0);
    if (auto view = infoView()) setFrameY(*view, 33.0);
}

void ORBLoginViewController::viewWillAppear(bool animated) {
    ORBViewController::viewWillAppear(animated);
    customiseNavigationBar();
    // A password box may have left moving switched off; each appearance starts with it allowed.
    shouldMoveView_ = true;
    // The observer blocks hold the screen weakly, so that a registered block does not itself keep
    // it alive.
    std::weak_ptr<ORBLoginViewController> weakSelf = selfLogin();
    auto center = NSNotificationCenter::defaultCenter();
    // One pair of observers, also when the screen appears again.
    center->removeObserver(this, UIKeyboardWillShowNotification, nullptr);
    center->removeObserver(this, UIKeyboardWillHideNotification, nullptr);
    center->addObserver(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weakSelf.lock()) self->moveViewUp(notification);
        },
        UIKeyboardWillShowNotification, nullptr);
    center->addObserver(
        shared_from_this(),
        [weakSelf](const std::shared_ptr<NSNotification>& notification) {
            if (auto self = weakSelf.lock()) self->moveViewDown(notification);
        },
        UIKeyboardWillHideNotification, nullptr);
}

void ORBLoginViewController::viewWillDisappear(bool animated) {
    ORBViewController::viewWillDisappear(animated);
    auto center = NSNotificationCenter::defaultCenter();
    // Matches the pair added in viewWillAppear: while another screen is in front, its keyboard
    // must not move this form.
    center->removeObserver(this, UIKeyboardWillShowNotification, nullptr);
    center->removeObserver(this, UIKeyboardWillHideNotification, nullptr);
}

void ORBLoginViewController::customiseNavigationBar() {
    auto item = navigationItem();
    item->setTitleView(ORBTitleViewGenerator::sharedORBTitleViewGenerator()->showLogo());
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_navbar_back.png"));
    button->setBackgroundImage(ORBImageNamed("button_navbar_back_s.png"), UIControlStateHighlighted);
    // The handler gets the screen back as its target argument and captures nothing, so the
    // button's block adds no owning reference to the screen.
    button->addTarget(shared_from_this(), "back", UIControlEventTouchUpInside,
                      [](const id& target, const id&, const id&) {
                          if (auto screen = as<ORBLoginViewController>(target)) screen->back();
                      });
    item->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    item->setRightBarButtonItem(nullptr);
    // The custom button above takes the place of the standard back button, which would otherwise
    // compete with it.
    forceBackButtonToHide(*item);
}

void ORBLoginViewController::back() {
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

void ORBLoginViewController::dismissKeyboard(const id&) { (void)view()->endEditing(true); }

// Log-in.

void ORBLoginViewController::loginUser(const id&) {
    (void)view()->endEditing(true);
    auto userName = usernameField() ? usernameField()->text() : nullptr;
    // A field that is not connected gives null and is then treated like one left empty.
    auto password = passwordField() ? passwordField()->text() : nullptr;
    // Taken as typed: no trimming and no address check.
    if (isEmptyText(userName) || isEmptyText(password)) {
        auto box = ORBMessageModal::showWithTitle(ORBLocalizedText("COMMON_APP_NAME"),
                                                  ORBLocalizedText("B_5_PLEASE_COMPLETE_BOTH_FIELDS"));
        if (box) box->setDelegate(selfLogin());
        return;
    }
    Loader::instance()->show();
    std::weak_ptr<ORBLoginViewController> weakSelf = selfLogin();
    // The callback does not need the screen to exist: logInAnswered takes the weak pointer and
    // locks it just for the error box.
    ORBUserManager::sharedORBUserManager()->logInUser(
        userName, password, nullptr, [weakSelf](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            logInAnswered(weakSelf, success, result);
            // Placed after the call rather than inside it, so the Loader also goes away on the
            // early returns for success and for a blocked profile.
            Loader::instance()->hide();
        });
}

void ORBLoginViewController::logInAnswered(const std::weak_ptr<ORBLoginViewController>& weakSelf, bool success,
                                           const std::shared_ptr<ORBBaseObject>& result) {
    if (success) {
        // Without a container no front page is shown, but the bookings refresh below is still
        // sent.
        if (auto container = ORBAppMenuController())
            container->setRootController(UIViewController::make<ORBFrontpageController>(), true);
        // One round per request the refresh sent, whatever each answered.
        ORBTravelManager::fetchAllBookingsWithCallBack(
            [](bool, const std::shared_ptr<ORBBaseObject>&) { refreshAfterBookingsAnswer(); });
        return;
    }
    // A blocked profile is answered by the application delegate's own box.
    if (result && result->statusCode() == kORBStatusUserBlocked) return;
    // A missing result or message does not suppress the box; the title still tells the user that
    // the log-in failed.
    auto box = ORBMessageModal::showWithTitle(ORBLocalizedText("DIALOG_ERROR"),
                                              result && result->message() ? result->message() : NSStr(""));
    // If the screen has gone, the lock gives null and the box is left without this delegate.
    if (box) box->setDelegate(weakSelf.lock());
}

// The keyboard.

void ORBLoginViewController::moveViewUp(const std::shared_ptr<NSNotification>&) {
    // The keyboard announces itself again when the focus moves from one field
    // to the next: moving up only from the resting place keeps the form from
    // climbing twice and coming back once.
    if (!shouldMoveView_ || viewMoved_) return;
    auto content = contentView();
    if (!content) return;
    // Saved before the move, as this is the frame moveViewDown puts back.
    oldViewFrame_ = content->frame();
    // Set before the animation starts, so a second announcement during its 0.3 seconds is already
    // turned away.
    viewMoved_ = true;
    CGRect raised = oldViewFrame_;
    raised.origin.y -= kLoginFormLift;
    UIView::animateWithDuration(kLoginFormUpDuration, [content, raised] { content->setFrame(raised); });
}

void ORBLoginViewController::moveViewDown(const std::shared_ptr<NSNotification>&) {
    // Only a form that moved up comes back: without a move before, the saved
    // frame would be empty and the form would vanish (the keyboard can go
    // after moving was allowed again while it stood up).
    if (!shouldMoveView_ || !viewMoved_) return;
    auto content = contentView();
    if (!content) return;
    viewMoved_ = false;
    // The saved frame is restored as a whole instead of adding the lift back: content raised from
    // y 100 to -105 returns to exactly 100.
    const CGRect resting = oldViewFrame_;
    UIView::animateWithDuration(kLoginFormDownDuration, [content, resting] { content->setFrame(resting); });
}

// Reached through the delayed call set up in resetByEmailAnswered.
void ORBLoginViewController::delayedMove() { shouldMoveView_ = true; }

bool ORBLoginViewController::textFieldShouldBeginEditing(UITextField&) { return true; }

// Return in the user-name field moves the focus to the password; in a field with another tag it
// submits, just as the log-in button's action would.
bool ORBLoginViewController::textFieldShouldReturn(UITextField& textField) {
    if (textField.tag() == kLoginUserNameTag) {
        if (auto field = passwordField()) field->becomeFirstResponder();
    } else {
        loginUser(nullptr);
    }
    return true;
}

// The forgotten password.

void ORBLoginViewController::retrivePassword(const id&) {
    (void)view()->endEditing(true);
    // The box moves itself with the keyboard.
    shouldMoveView_ = false;
    // The box opens asking for an e-mail address; the reset by user name is taken when the box
    // reports that kind on sending.
    auto box = ORBRetrivePasswordModal::showWithMessageTitle(
        ORBLocalizedText("B_32_SEND_NEW_PASSWORD"), ORBLocalizedText("B_32_EMAIL_USERPROFILE"), kLoginRetrieveByEmail);
    if (!box) {
        // With no box there will be no cancel or answer to allow moving again, so it is undone
        // here.
        shouldMoveView_ = true;
        return;
    }
    box->setDelegate(selfLogin());
    // Kept open by a tap outside, as the re-validation box keeps its own: a
    // box closed that way calls no cancel, and the form would stop moving out
    // of the keyboard's way until the screen appeared again.
    box->setDontHideOnOutsideTap(true);
}

void ORBLoginViewController::userTappedSendInORBRetrivePasswordModalWithInfo(
    const std::shared_ptr<ORBRetrivePasswordModal>& modal, const std::shared_ptr<NSString>& info) {
    // A null box gives 0, which matches neither kind: nothing is sent. It also means that modal is
    // not null inside the two branches below.
    const int32_t type = modal ? modal->retriveType() : 0;
    const auto text = info ? info : NSStr("");
    std::weak_ptr<ORBLoginViewController> weakSelf = selfLogin();
    if (type == kLoginRetrieveByEmail) {
        if (!isValidEmail(*text)) {
            // A malformed address leaves the box open with its mark set, so the user can correct
            // it; no request goes out.
            if (auto mark = modal->emailVerifiedImage()) showValidationStatus(*mark, false);
            return;
        }
        // The answer is shown even when the screen has gone, then without delegates. The success
        // flag is unused: what to show is decided from the result.
        ORBUserManager::resetPasswordByEmail(text, [weakSelf](bool, const std::shared_ptr<ORBBaseObject>& result) {
            if (auto self = weakSelf.lock())
                self->resetByEmailAnswered(result);
            else
                ORBRetrivePasswordModal::showAnswerOfResetByEmail(result, nullptr, nullptr);
        });
    } else if (type == kLoginRetrieveByUserName) {
        ORBUserManager::resetPasswordByUserName(text, [weakSelf](bool, const std::shared_ptr<ORBBaseObject>& result) {
            ORBRetrivePasswordModal::showAnswerOfResetByUserName(result, weakSelf.lock());
        });
    }
    // The box closes as soon as the request is handed over, without waiting for the answer, which
    // is shown separately.
    if (modal) modal->remove();
}

void ORBLoginViewController::resetByEmailAnswered(const std::shared_ptr<ORBBaseObject>& result) {
    auto self = selfLogin();
    ORBRetrivePasswordModal::showAnswerOfResetByEmail(result, self, self);
    // Keyboard changes within this half second still find moving switched off, unless the screen
    // appears again in the meantime and allows it sooner.
    performAfterDelay(self,
                      NSSelector{"delayedMove",
                                 [](const id& target, const id&) {
                                     if (auto screen = as<ORBLoginViewController>(target)) screen->delayedMove();
                                 }},
                      nullptr, kLoginDelayedMove);
}

void ORBLoginViewController::userTappedCancelInORBRetrivePasswordModal(
    const std::shared_ptr<ORBRetrivePasswordModal>& modal) {
    // Allowed at once, before the box goes. A keyboard that hides with the box can therefore reach
    // moveViewDown, where viewMoved_ keeps a form at rest where it is.
    shouldMoveView_ = true;
    if (modal) modal->remove();
}

// Serves the message boxes that name this screen as delegate, such as the one for incomplete
// fields and the one for a failed log-in.
bool ORBLoginViewController::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    if (modal) modal->remove();
    return true;
}

void ORBLoginViewController::viewDidUnload() {
    // The outlets are dropped so that they do not keep the unloaded views alive; code that uses
    // them has to cope with null until the view loads again.
    loginTitle_.reset();
    loginDescription_.reset();
    usernameLabel_.reset();
    passwordLabel_.reset();
    usernameField_.reset();
    passwordField_.reset();
    forgotPasswordButton_.reset();
    loginButton_.reset();
    contentView_.reset();
    infoView_.reset();
    ORBViewController::viewDidUnload();
}

// Connects the outlets by name, so these keys must match the names in the interface file. An
// outlet added to this class needs a branch here and a reset in viewDidUnload; other keys go to
// the base class.
void ORBLoginViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "loginTitle")
        loginTitle_ = as<UILabel>(value);
    else if (key == "loginDescription")
        loginDescription_ = as<UILabel>(value);
    else if (key == "usernameLabel")
        usernameLabel_ = as<UILabel>(value);
    else if (key == "passwordLabel")
        passwordLabel_ = as<UILabel>(value);
    else if (key == "usernameField")
        usernameField_ = as<UITextField>(value);
    else if (key == "passwordField")
        passwordField_ = as<UITextField>(value);
    else if (key == "forgotPasswordButton")
        forgotPasswordButton_ = as<UIButton>(value);
    else if (key == "loginButton")
        loginButton_ = as<UIButton>(value);
    else if (key == "contentView")
        contentView_ = as<UIView>(value);
    else if (key == "infoView")
        infoView_ = as<UIView>(value);
    else
        ORBViewController::setValueForKey(value, key);
}
