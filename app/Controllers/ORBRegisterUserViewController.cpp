/*
 * Collects a new user's profile in two steps and sends it as one form. setValueForKey fills the
 * view members by name, and viewDidLoad then wires delegates, shows step 1 and asks for the
 * country list. Each text field is tied by its tag to a rule in fieldPasses and a mark in
 * markOfTag, which serve both the check on leaving a field and the checks before moving on or
 * sending. goToNextStep copies the e-mail and password into members and slides to step 2, and
 * sendRegistration later sends those copies with step 2's values. Answers arrive in callbacks that
 * hold the screen weakly, so a pending request does not keep it alive.
 */
#include "Controllers/ORBRegisterUserViewController.h"

#include <algorithm>

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "CoreLocation/CLLocation.h"
#include "DataObjects/CountryCodeDO.h"
#include "DataObjects/ManagedObjects/CountryCodesMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"
#include "Helpers/ORBImages.h"
#include "Helpers/ORBUIHelper.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocationManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/Loader.h"
#include "Misc/NSString+CommonValidation.h"
#include "Misc/UIImageView+ValidationGfx.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "Services/ORBUserService.h"
#include "UIExtentions/UIDevice+Resolutions.h"
#include "UIExtentions/UINavigationItem+AlwaysHiddenBack.h"
#include "UIExtentions/UIView+frameExtra.h"
#include "UIKit/UIActionSheet.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIDevice.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPageControl.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIToolbar.h"

namespace {

// The tags tie a text field to its rule, its mark and its place in the Return key chain.
// textFieldDidEndEditing accepts the range from the e-mail tag to the phone tag, so keep the
// numbers contiguous and widen that range when a tag is added at either end.
enum : long {
    kRegisterEmailTag = 1,
    kRegisterPasswordTag = 2,
    kRegisterConfirmationTag = 3,
    kRegisterFirstNameTag = 4,
    kRegisterLastNameTag = 5,
    kRegisterPhoneTag = 6,
};
// Tags of the scroll views, a separate set from the field tags above: 1 here is step 1, while 1 on
// a text field is the e-mail. scrollToYPosition reads them to tell which step is showing.
constexpr long kRegisterStep1Tag = 1;
constexpr long kRegisterStep2Tag = 2;
constexpr CGFloat kRegisterStep1Offset = 195.0;
constexpr CGFloat kRegisterStep2Offset = 135.0;
// The distance a step travels in slideToStep, in points. It is a constant and not taken from the
// page's width.
constexpr CGFloat kRegisterStepWidth = 320.0;
constexpr NSTimeInterval kRegisterSlideDuration = 0.4;
constexpr int32_t kRegisterRetryType = 1;

// A field that is not connected, or has no text object, counts as not filled. Length is the whole
// test, so a single space passes.
bool isFilled(const std::shared_ptr<UITextField>& field) {
    return field && field->text() && field->text()->length() > 0;
}

// The result is non-null even for a missing field, which lets callers dereference it directly, as
// fieldPasses does for the e-mail.
std::shared_ptr<NSString> registerFieldText(const std::shared_ptr<UITextField>& field) {
    return field && field->text() ? field->text() : NSStr("");
}

void markField(const std::shared_ptr<UIImageView>& mark, bool valid) {
    if (mark) showValidationStatus(*mark, valid);
}

// Builds a back button for either step. The handler takes a plain function pointer, so it captures
// no screen; the screen comes in as the owner argument when the tap happens and is checked for its
// type before run is called.
std::shared_ptr<UIBarButtonItem> registerBackItem(const id& target, const std::string& action,
                                                  void (*run)(ORBRegisterUserViewController&), long tag) {
    auto button = ORBUIHelper::createRegularButtonWithImage(ORBImageNamed("button_navbar_back.png"));
    button->setBackgroundImage(ORBImageNamed("button_navbar_back_s.png"), UIControlStateHighlighted);
    button->setTag(tag);
    button->addTarget(target, action, UIControlEventTouchUpInside, [run](const id& owner, const id&, const id&) {
        if (auto screen = as<ORBRegisterUserViewController>(owner)) run(*screen);
    });
    return UIBarButtonItem::initWithCustomView(button);
}

}  // namespace

// Needs an instance already owned by a shared_ptr: shared_from_this throws otherwise, so this
// cannot be called from a constructor. The cast is static because this object is known to be of
// this class.
std::shared_ptr<ORBRegisterUserViewController> ORBRegisterUserViewController::selfRegister() {
    return std::static_pointer_cast<ORBRegisterUserViewController>(shared_from_this());
}

// The prefix is given a value here so that it is non-null before any country is chosen.
void ORBRegisterUserViewController::initWithNibName(const std::shared_ptr<NSString>& nibName,
                                                    const std::shared_ptr<NSBundle>& bundle) {
    ORBFormViewController::initWithNibName(nibName, bundle);
    setTitleType(ORBTitleTypeLogo);
    selectedPrefix_ = NSStr("");
}

// One character, then 2 to 10, then one more: "abc" fails with 3, "abcd" passes with 4, and 13
// characters fail. In the pattern, $ alone would also match before a final line break, and \z
// after it demands the true end. The expression is built once and shared by later calls; a null
// password fails.
bool ORBRegisterUserViewController::validatePassword(const std::shared_ptr<NSString>& password) {
    // \w is ICU's: letters and digits of any script and the underscore.
    static const auto rule = NSRegularExpression::regularExpressionWithPattern(R"((?:^\w\w{2,10}\w$)\z)", 0, nullptr);
    return password && rule && matchesWholeString(*rule, *password);
}

// Loading and the navigation bar.

void ORBRegisterUserViewController::viewDidLoad() {
    ORBFormViewController::viewDidLoad();
    setTranslation();
    setCustomBackButton();
    setTitleType(ORBTitleTypeLogo);
    auto page = view();
    auto self = selfRegister();
    // Without the delegate a field would neither set its mark on losing focus nor move on with the
    // Return key. Fields of both steps are wired here, although step 2 is not yet on the page.
    for (const auto& field :
         {emailField_, passwordField_, rePasswordField_, firstNameField_, lastNameField_, phoneNumberField_})
        if (field) field->setDelegate(self);
    if (step1ScrollView_) {
        // Tells the form base which step is active; slideToStep changes it after each slide.
        setScrollView(step1ScrollView_);
        page->addSubview(step1ScrollView_);
        // The area is one point taller than the page, for example 481 for a page of 480. A scroll
        // view has room to move when its content is taller than its bounds.
        ORBUIHelper::makeThisViewScrollable(
            step1ScrollView_, CGRectMake(0, 0, page->frame().size.width, page->frame().size.height + 1.0));
    }
    if (resolution(*UIDevice::currentDevice()) == UIDeviceResolutionPhoneRetinaTall) setupForLargeScreen();
    // Asked for early so that the list can be ready when the user reaches the prefix button in
    // step 2. A failure here shows no message, as selectPhonePrefix asks again.
    fetchCountryCodes();
}

// Moves the interface file's layout to positions for the tall phone screen. Both steps get the
// page's height, including step 2, which is not on the page yet. The positions are fixed numbers,
// so a change in the interface file's layout has to be matched here.
void ORBRegisterUserViewController::setupForLargeScreen() {
    const CGFloat height = view()->frame().size.height;
    for (const auto& step : {step1ScrollView_, step2ScrollView_}) {
        if (!step) continue;
        auto frame = step->frame();
        frame.size.height = height;
        step->setFrame(frame);
    }
    if (registerUserTitle_) setFrameY(*registerUserTitle_, 53.0);
    if (auto indicator = pageIndicator()) {
        // Half a point: set as it is, not rounded to whole points.
        auto frame = indicator->frame();
        frame.origin.y = 93.5;
        indicator->setFrame(frame);
    }
    if (registerUserDescription_) setFrameY(*registerUserDescription_, 124.0);
    if (auto info = infoView()) setFrameY(*info, 232.0);
    if (nextButton_) setFrameY(*nextButton_, 425.0);
    if (auto info = infoViewP2()) setFrameY(*info, 33.0);
    if (createUserButton_) setFrameY(*createUserButton_, 425.0);
}

// Paired with viewWillDisappear: what is activated here is deactivated there, so the screen
// listens for the keyboard just while it is showing.
void ORBRegisterUserViewController::viewWillAppear(bool animated) {
    ORBFormViewController::viewWillAppear(animated);
    activateKeyboardToolbarAndRegisterListening();
}

void ORBRegisterUserViewController::viewWillDisappear(bool animated) {
    ORBFormViewController::viewWillDisappear(animated);
    deactivateKeyboardToolbarAndRegisterListening();
}

// Sets the captions of both steps at once, so the slide to step 2 needs no text work. The helpers
// skip outlets that are not connected. Both titles share one key, as do the two password labels.
void ORBRegisterUserViewController::setTranslation() {
    auto setText = [](const std::shared_ptr<UILabel>& label, const char* key) {
        if (label) label->setText(ORBLocalizedText(key));
    };
    auto setTitle = [](const std::shared_ptr<UIButton>& button, const std::shared_ptr<NSString>& title) {
        if (button) button->setTitle(title, UIControlStateNormal);
    };
    auto setPlaceholder = [](const std::shared_ptr<UITextField>& field, const char* key) {
        if (field) field->setPlaceholder(ORBLocalizedText(key));
    };
    setText(registerUserTitle_, "B_6_REGISTER_USER");
    setText(registerUserTitleP2_, "B_6_REGISTER_USER");
    setText(registerUserDescription_, "B_6_ENTER_EMAIL_PASSWORD");
    setText(emailLabel_, "B_6_EMAIL");
    setText(passwordLabel_, "B_6_PASSWORD");
    setText(rePasswordLabel_, "B_6_PASSWORD");
    setTitle(nextButton_, ORBLocalizedText("B_6_CONTINUE"));
    setPlaceholder(emailField_, "B_6_ENTER_EMAIL");
    setPlaceholder(passwordField_, "B_6_ENTER_PASSWORD");
    setPlaceholder(rePasswordField_, "B_6_CONFIRM_PASSWORD");
    setText(registerUserDescriptionP2_, "B_7_FILL_OUT_ALL");
    setText(firstNameLabel_, "B_7_FIRST_NAME");
    setText(lastNameLabel_, "B_7_LAST_NAME");
    setText(phoneLabel_, "B_7_PHONE");
    setText(genderLabel_, "B_7_GENDER");
    setText(sendMeAdsLabel_, "B_7_SEND_SPECIAL_OFFERS");
    setTitle(createUserButton_, ORBLocalizedText("B_7_REGISTER_USER"));
    setTitle(genderMaleButton_, ORBLocalizedText("B_7_MALE"));
    setTitle(genderFemaleButton_, ORBLocalizedText("B_7_FEMALE"));
    setPlaceholder(firstNameField_, "B_7_CLICK_HERE_TO_ENTER_TEXT");
    setPlaceholder(lastNameField_, "B_7_CLICK_HERE_TO_ENTER_TEXT");
    setPlaceholder(phoneNumberField_, "B_7_PHONE_NUMBER");
    // The caption is not a prefix: the one sent stays empty until a country
    // is chosen. Sending the caption would send a word of the user's language
    // as the phone prefix.
    setTitle(phonePrefixButton_, ORBLocalizedText("COMMON_PREFIX"));
}

// Step 1's back button, which leaves the screen. slideToStep calls this again on the way back from
// step 2, whose own button returns to step 1 instead.
void ORBRegisterUserViewController::setCustomBackButton() {
    auto item = navigationItem();
    item->setLeftBarButtonItem(registerBackItem(
        shared_from_this(), "back", [](ORBRegisterUserViewController& screen) { screen.back(); }, 0));
    item->setRightBarButtonItem(nullptr);
    forceBackButtonToHide(*item);
}

// The popped controller is of no use here and is dropped. Outside a navigation controller this
// does nothing.
void ORBRegisterUserViewController::back() {
    if (auto navigation = navigationController()) (void)navigation->popViewControllerAnimated(true);
}

// The form base's hooks and the fields.

std::vector<std::shared_ptr<UIView>> ORBRegisterUserViewController::createInputFieldsArray() {
    return {emailField_, passwordField_, rePasswordField_};
}

// The value acts as a switch and not as a distance: on step 1 both 1 and 80 scroll to 195, while 0
// or null scrolls back to the top. A scroll view with neither step tag goes to the top too. The
// base's current scroll view decides the step, so setScrollView must have been called for it.
void ORBRegisterUserViewController::scrollToYPosition(const std::shared_ptr<NSNumber>& y) {
    auto scroll = scrollView();
    if (!scroll) return;
    CGFloat target = 0;
    if (y && y->intValue() >= 1) {
        if (scroll->tag() == kRegisterStep1Tag)
            target = kRegisterStep1Offset;
        else if (scroll->tag() == kRegisterStep2Tag)
            target = kRegisterStep2Offset;
    }
    scroll->setContentOffset(CGPointMake(0, target), true);
}

bool ORBRegisterUserViewController::textFieldShouldBeginEditing(UITextField&) {
    // The base's toolbar flag is left alone: on this screen the toolbar goes
    // down with the keyboard every time.
    return true;
}

// The one place that holds the field rules, shared by textFieldDidEndEditing, goToNextStep and
// sendRegistration, so that a mark and a refusal cannot disagree. It reads the live fields and
// changes nothing.
bool ORBRegisterUserViewController::fieldPasses(long tag) const {
    switch (tag) {
        case kRegisterEmailTag:
            return emailField_ && isValidEmail(*registerFieldText(emailField_));
        case kRegisterPasswordTag:
            return validatePassword(registerFieldText(passwordField_));
        // Equality alone is not enough: "abc" typed twice matches but still fails, because three
        // characters miss the password rule. The first password is the one tested, which covers
        // both once they are equal.
        case kRegisterConfirmationTag:
            return registerFieldText(rePasswordField_)->isEqualToString(registerFieldText(passwordField_)) &&
                   validatePassword(registerFieldText(passwordField_));
        case kRegisterFirstNameTag:
            return isFilled(firstNameField_);
        case kRegisterLastNameTag:
            return isFilled(lastNameField_);
        case kRegisterPhoneTag:
            return isFilled(phoneNumberField_);
        default:
            return false;
    }
}

// Must cover the same tags as fieldPasses. For other tags the result is null, which markField
// ignores.
std::shared_ptr<UIImageView> ORBRegisterUserViewController::markOfTag(long tag) const {
    switch (tag) {
        case kRegisterEmailTag:
            return emailVerifiedImage_;
        case kRegisterPasswordTag:
            return passwordVerifiedImage_;
        case kRegisterConfirmationTag:
            return rePasswordVerifiedImage_;
        case kRegisterFirstNameTag:
            return firstNameVerifiedImage_;
        case kRegisterLastNameTag:
            return lastNameVerifiedImage_;
        case kRegisterPhoneTag:
            return phoneVerifiedImage_;
        default:
            return nullptr;
    }
}

// Sets the mark either way, so a corrected field turns from failed to passed when it loses focus.
// Just the field being left is judged: changing the password later does not redo the
// confirmation's mark until that field is left again or goToNextStep finds it wrong.
void ORBRegisterUserViewController::textFieldDidEndEditing(UITextField& textField) {
    const long tag = textField.tag();
    if (tag < kRegisterEmailTag || tag > kRegisterPhoneTag) return;
    markField(markOfTag(tag), fieldPasses(tag));
}

// Moves the focus down the current step. Handing focus to the next field ends editing in this one,
// which in turn sets its mark through textFieldDidEndEditing.
bool ORBRegisterUserViewController::textFieldShouldReturn(UITextField& textField) {
    NSLogFormat("tag: %i", static_cast<int>(textField.tag()));
    switch (textField.tag()) {
        case kRegisterEmailTag:
            if (passwordField_) passwordField_->becomeFirstResponder();
            break;
        case kRegisterPasswordTag:
            if (rePasswordField_) rePasswordField_->becomeFirstResponder();
            break;
        // The last field of step 1 does the same as the continue step: the keyboard goes down and
        // goToNextStep checks all three fields.
        case kRegisterConfirmationTag:
            if (rePasswordField_) rePasswordField_->resignFirstResponder();
            goToNextStep();
            break;
        case kRegisterFirstNameTag:
            if (lastNameField_) lastNameField_->becomeFirstResponder();
            break;
        case kRegisterLastNameTag:
            if (phoneNumberField_) phoneNumberField_->becomeFirstResponder();
            break;
        // The last text field of step 2 just puts the keyboard down. It does not send, since the
        // gender, the prefix and the consent are chosen with buttons.
        case kRegisterPhoneTag:
            if (phoneNumberField_) phoneNumberField_->resignFirstResponder();
            break;
        default:
            break;
    }
    return true;
}

// The steps.

void ORBRegisterUserViewController::goToNextStep() {
    dismissKeyboard(nullptr);
    bool allPass = true;
    for (long tag : {kRegisterEmailTag, kRegisterPasswordTag, kRegisterConfirmationTag}) {
        if (fieldPasses(tag)) continue;
        markField(markOfTag(tag), false);
        allPass = false;
    }
    if (!allPass) return;
    // Copies are taken once all three pass, and sendRegistration sends these copies and not the
    // fields. A user who goes back and edits step 1 has to pass through here again to reach step
    // 2, which refreshes them.
    email_ = registerFieldText(emailField_);
    password_ = registerFieldText(passwordField_);
    slideToStep(2);
}

// No checks and no copying: step 2's entries stay in its fields, which the members keep alive
// while the step is off the page.
void ORBRegisterUserViewController::goToPreviousStep() {
    dismissKeyboard(nullptr);
    slideToStep(1);
}

// Any value other than 2 means step 1. The incoming step is placed just outside the page, both
// steps move together, and the switch of scroll view, back button and input fields waits for the
// end of the animation. With either step missing nothing happens.
void ORBRegisterUserViewController::slideToStep(int step) {
    auto incoming = step == 2 ? step2ScrollView_ : step1ScrollView_;
    auto outgoing = step == 2 ? step1ScrollView_ : step2ScrollView_;
    if (!incoming || !outgoing) return;
    auto page = view();
    // The step out of the view missed the view's own layout: it comes in as
    // tall as the view is now.
    auto incomingFrame = incoming->frame();
    incomingFrame.size.height = page->frame().size.height;
    incoming->setFrame(incomingFrame);
    // Step 2 enters from the right and step 1 from the left: going forward, the incoming step
    // starts at 320 and the outgoing one ends at -320; going back, the signs are swapped. The
    // position must be set before the step is added and animated.
    setFrameX(*incoming, step == 2 ? kRegisterStepWidth : -kRegisterStepWidth);
    // Keeps the keyboard toolbar in front if it is on this page; adding the step as the topmost
    // view would cover it.
    if (auto toolbar = keyboardToolbar(); toolbar && toolbar->superview().get() == page.get())
        page->insertSubviewBelow(incoming, toolbar.get());
    else
        page->addSubview(incoming);
    const CGFloat outgoingX = step == 2 ? -kRegisterStepWidth : kRegisterStepWidth;
    // Weak, so that a running slide does not keep a closed screen alive. The two step views are
    // captured strongly, as they must last until the animation ends.
    std::weak_ptr<ORBRegisterUserViewController> weakSelf = selfRegister();
    UIView::animateWithDuration(
        kRegisterSlideDuration,
        [incoming, outgoing, outgoingX] {
            setFrameX(*incoming, 0);
            setFrameX(*outgoing, outgoingX);
        },
        [weakSelf, incoming, outgoing, step](bool) {
            auto self = weakSelf.lock();
            if (!self) return;
            // Removed after the slide and not before, or it would vanish at once. The member still
            // owns the view, so its typed values survive.
            outgoing->removeFromSuperview();
            self->setScrollView(incoming);
            auto page = self->view();
            ORBUIHelper::makeThisViewScrollable(
                incoming, CGRectMake(0, 0, page->frame().size.width, page->frame().size.height + 1.0));
            auto item = self->navigationItem();
            // The back button and the base's input fields must change together with the step.
            // Otherwise the button would lead to the wrong place and the base would go on working
            // with fields that are off the page.
            if (step == 2) {
                item->setLeftBarButtonItem(registerBackItem(
                    self, "goToPreviousStep", [](ORBRegisterUserViewController& screen) { screen.goToPreviousStep(); },
                    kRegisterStep2Tag));
                self->setInputFields({self->firstNameField_, self->lastNameField_, self->phoneNumberField_});
            } else {
                item->setLeftBarButtonItem(nullptr);
                self->setCustomBackButton();
                self->setInputFields({self->emailField_, self->passwordField_, self->rePasswordField_});
            }
        });
}

// Handles both gender buttons. The chosen one is disabled and the other enabled, so the disabled
// state is what shows the choice, and the chosen button takes no second tap.
void ORBRegisterUserViewController::segmentSwitch(const id& sender) {
    dismissKeyboard(nullptr);
    markField(genderVerifiedImage_, true);
    auto button = as<UIButton>(sender);
    if (!button) return;
    if (button == genderMaleButton_) {
        genderMaleButton_->setEnabled(false);
        if (genderFemaleButton_) genderFemaleButton_->setEnabled(true);
        // This word goes into the form as it stands and is not a caption, so it must not be
        // translated; the same holds for the other button's word below.
        gender_ = NSStr("male");
        genderMaleButton_->setBackgroundImage(ORBImageNamed("button_gender_center_s.png"), UIControlStateDisabled);
        // Stops UIKit from dimming the image of a disabled button, which would make the chosen
        // gender look unavailable.
        genderMaleButton_->setAdjustsImageWhenDisabled(false);
    } else if (button == genderFemaleButton_) {
        if (genderMaleButton_) genderMaleButton_->setEnabled(true);
        genderFemaleButton_->setEnabled(false);
        genderFemaleButton_->setBackgroundImage(ORBImageNamed("button_gender_corner_s.png"), UIControlStateDisabled);
        genderFemaleButton_->setAdjustsImageWhenDisabled(false);
        gender_ = NSStr("women");
    }
}

// The flag is the value that gets sent; the button's selected state just follows it, so the
// consent is right even with no button connected.
void ORBRegisterUserViewController::checkboxSelected(const id&) {
    dismissKeyboard(nullptr);
    checkBoxSelected_ = !checkBoxSelected_;
    if (checkbox_) checkbox_->setSelected(checkBoxSelected_);
}

// Sending.

void ORBRegisterUserViewController::sendRegistration() {
    bool namesFilled = true;
    for (long tag : {kRegisterFirstNameTag, kRegisterLastNameTag, kRegisterPhoneTag}) {
        if (fieldPasses(tag)) continue;
        markField(markOfTag(tag), false);
        namesFilled = false;
    }
    if (!gender_ || gender_->length() == 0) {
        markField(genderVerifiedImage_, false);
        return;
    }
    if (!namesFilled) return;
    // Step 2's values are copied here, after the checks, while the e-mail and password come from
    // the copies made by goToNextStep.
    firstName_ = registerFieldText(firstNameField_);
    lastName_ = registerFieldText(lastNameField_);
    phoneNumber_ = registerFieldText(phoneNumberField_);
    // Shown just after the last early return. From here the callback is what hides it, so a new
    // return added between the two would leave it on screen.
    Loader::instance()->show();
    NSLog("sendRegistration");

    auto form = std::make_shared<ORBUserForm>();
    form->firstname = firstName_;
    form->lastname = lastName_;
    form->gender = gender_;
    form->username = email_;
    form->password = password_;
    form->phonePrefix = selectedPrefix_ ? selectedPrefix_ : NSStr("");
    form->mobilephone = phoneNumber_;
    auto languages = NSLocale::preferredLanguages();
    // The first entry is the user's most preferred language. An empty or missing list gives null.
    form->language = languages && languages->count() > 0 ? as<NSString>(languages->objectAtIndex(0)) : nullptr;
    // With no locale set on it, the formatter uses its default one, and the currency code follows
    // from that and not from the chosen country.
    NSNumberFormatter currency;
    currency.setNumberStyle(NSNumberFormatterStyle::NSNumberFormatterCurrencyStyle);
    form->currency = currency.currencyCode();
    auto location = ORBLocationManager::sharedORBLocationManager()->currentLocation();
    // Without a known position the form carries 0 and 0, sent as "0.000000" each, as %f writes six
    // decimals. The receiver cannot tell this from a real position at that point.
    const auto coordinate = location ? location->coordinate() : CLLocationCoordinate2DMake(0, 0);
    form->latitude = NSString::stringWithFormat("%f", coordinate.latitude);
    form->longitude = NSString::stringWithFormat("%f", coordinate.longitude);
    form->acceptNewsletter = NSStr(checkBoxSelected_ ? "true" : "false");

    // The answer may come after the screen is gone. The callback needs the screen just as the
    // delegate of the error box; hiding the loader and opening the front page work without it.
    std::weak_ptr<ORBRegisterUserViewController> weakSelf = selfRegister();
    ORBUserManager::sharedORBUserManager()->createNewUser(
        form, [weakSelf](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            Loader::instance()->hide();
            if (success) {
                auto front = UIViewController::make<ORBFrontpageController>();
                if (auto container = ORBAppMenuController()) container->setRootController(front, true);
                auto box = ORBMessageModal::showWithTitle(ORBLocalizedText("COMMON_APP_NAME"),
                                                          ORBLocalizedText("B_6_USER_CREATED"));
                // The new front page takes the box's taps and not this screen, which has just been
                // replaced as part of the old root.
                if (box) box->setDelegate(front);
                return;
            }
            // Shows the message that came with the answer, with a fallback string if the result or
            // its message is missing. The screen stays on step 2 with its entries, so the user can
            // send again.
            auto box = ORBMessageModal::showWithTitle(ORBLocalizedText("DIALOG_ERROR"),
                                                      result && result->message() ? result->message() : NSStr(""));
            if (box) box->setDelegate(weakSelf.lock());
        });
}

// The country list and the phone prefix.

void ORBRegisterUserViewController::setCountryCodes(std::vector<std::shared_ptr<CountryCodeDO>> countries) {
    // A country without a name or a prefix can neither be listed nor give a
    // prefix to send.
    std::erase_if(countries, [](const std::shared_ptr<CountryCodeDO>& country) {
        return !country || !country->countryName() || !country->phonePrefix() || country->phonePrefix()->length() == 0;
    });
    countryCodes_ = std::move(countries);
}

namespace {

// An answer of another type, or one whose result is not a country row, gives an empty list and not
// an error. Callers therefore have to look at emptiness as well as at the success flag.
std::vector<std::shared_ptr<CountryCodeDO>> countriesOfAnswer(const std::shared_ptr<ORBBaseObject>& result) {
    auto json = as<ORBJsonObject>(result);
    auto row = json ? as<CountryCodesMO>(json->result()) : nullptr;
    return row ? row->getAvailableCountries() : std::vector<std::shared_ptr<CountryCodeDO>>{};
}

}  // namespace

// The quiet first attempt. A failure leaves the list as it was and is just logged; the user hears
// of a problem when retryFetchCountryCodes fails too.
void ORBRegisterUserViewController::fetchCountryCodes() {
    std::weak_ptr<ORBRegisterUserViewController> weakSelf = selfRegister();
    (void)ORBConfigManager::getCountriesWithCallBack(
        [weakSelf](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            if (!success) {
                NSLog("Download failed");
                return;
            }
            if (auto self = weakSelf.lock()) self->setCountryCodes(countriesOfAnswer(result));
        });
}

// An empty list means the first request failed, is still running or brought no usable country; in
// each case a new request is made and the sheet opens when it succeeds.
void ORBRegisterUserViewController::selectPhonePrefix(const id&) {
    if (!countryCodes_.empty())
        showActionSheet();
    else
        retryFetchCountryCodes();
}

// Unlike fetchCountryCodes, this one ends in something visible: the sheet or the error box. The OK
// button of that box calls this again, so the user can repeat it until a list arrives or cancel.
void ORBRegisterUserViewController::retryFetchCountryCodes() {
    std::weak_ptr<ORBRegisterUserViewController> weakSelf = selfRegister();
    (void)ORBConfigManager::getCountriesWithCallBack(
        [weakSelf](bool success, const std::shared_ptr<ORBBaseObject>& result) {
            auto self = weakSelf.lock();
            if (!self) return;
            if (success) self->setCountryCodes(countriesOfAnswer(result));
            // A successful answer can still leave nothing to choose, for instance when the filter
            // drops every entry. That is treated as a failure, since the sheet would hold just its
            // cancel button.
            if (!success || self->countryCodes_.empty())
                self->showErrorMessage();
            else
                self->showActionSheet();
        });
}

void ORBRegisterUserViewController::showErrorMessage() {
    auto box = ORBMessageWithConfirmModal::showWithMessageTitle(
        ORBLocalizedText("DIALOG_NO_NETWORK"), ORBLocalizedText("DIALOG_NETWORK_ERROR"), kRegisterRetryType);
    if (!box) return;
    if (auto ok = box->okButton()) ok->setTitle("Retry", UIControlStateNormal);
    // The delegate is what makes the box's buttons work: OK asks for the list again, cancel just
    // closes the box.
    box->setDelegate(selfRegister());
}

// Sorts a copy, so countryCodes_ keeps the order received. The comparison is true for strictly
// ascending names and false for equal ones, as std::stable_sort requires, and countries of the
// same name keep their received order.
std::vector<std::shared_ptr<CountryCodeDO>> ORBRegisterUserViewController::sortCountryCodes() const {
    auto sorted = countryCodes_;
    // A plain comparison of the names, code unit by code unit: neither the
    // locale's order nor canonical equivalence ("Åland Islands" after "Zimbabwe").
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::shared_ptr<CountryCodeDO>& a, const std::shared_ptr<CountryCodeDO>& b) {
                         return a->countryName()->compare(b->countryName()->text(), NSLiteralSearch) ==
                                NSComparisonResult::NSOrderedAscending;
                     });
    return sorted;
}

void ORBRegisterUserViewController::showActionSheet() {
    NSLogFormat("self.countrycode count: %i", static_cast<int>(countryCodes_.size()));
    // Kept apart from countryCodes_ so that an answer arriving while the sheet is open cannot
    // shift the entries under its buttons.
    sheetCountries_ = sortCountryCodes();
    auto sheet = UIActionSheet::make(ORBLocalizedText("B_7_SELECT_PHONE_PREFIX"), selfRegister(), nullptr, nullptr, {});
    sheet->setActionSheetStyle(UIActionSheetStyle::BlackTranslucent);
    // The buttons must be added in the order of sheetCountries_, because the tapped index is used
    // directly as an index into that list. Nothing may be added before them.
    for (const auto& country : sheetCountries_)
        (void)sheet->addButtonWithTitle(
            NSString::stringWithFormat("%@ (%@)", country->countryName(), country->phonePrefix()));
    // Added last so that its index follows the countries: with 3 countries they take 0 to 2 and
    // cancel takes 3, which the handler refuses as out of range.
    sheet->setCancelButtonIndex(sheet->addButtonWithTitle(ORBLocalizedText("COMMON_CANCEL")));
    sheet->showInView(view());
}

// The range check covers both the cancel button, whose index equals the list's size, and negative
// indexes. In those cases an earlier choice stays as it was.
void ORBRegisterUserViewController::actionSheetClickedButtonAtIndex(UIActionSheet&, long buttonIndex) {
    if (buttonIndex < 0 || buttonIndex >= static_cast<long>(sheetCountries_.size())) return;
    // The bare prefix is stored for the form and shown on the button, without the country name
    // that the sheet displayed.
    selectedPrefix_ = sheetCountries_[static_cast<std::size_t>(buttonIndex)]->phonePrefix();
    if (phonePrefixButton_) phonePrefixButton_->setTitle(selectedPrefix_, UIControlStateNormal);
}

// The boxes.

bool ORBRegisterUserViewController::userTappedButtonInORBMessageModal(const std::shared_ptr<ORBMessageModal>& modal) {
    if (modal) modal->remove();
    return true;
}

void ORBRegisterUserViewController::userTappedCancelInORBMessageWithConfirmModal(
    const std::shared_ptr<ORBMessageWithConfirmModal>& modal) {
    if (modal) modal->remove();
}

// The box is taken down before the new request, because a second failure puts up another one.
void ORBRegisterUserViewController::userTappedOKInORBMessageWithConfirm(
    const std::shared_ptr<ORBMessageWithConfirmModal>& modal) {
    if (modal) modal->remove();
    retryFetchCountryCodes();
}

// Drops the view members so the page can be freed, while the typed copies, the gender, the prefix
// and the country list remain. A new outlet held by a shared_ptr has to be added here too, or it
// keeps its old view alive. The base comes last, after this class has let go of its own views.
void ORBRegisterUserViewController::viewDidUnload() {
    for (auto* label : {&registerUserTitle_, &registerUserDescription_, &emailLabel_, &passwordLabel_,
                        &rePasswordLabel_, &registerUserTitleP2_, &registerUserDescriptionP2_, &firstNameLabel_,
                        &lastNameLabel_, &phoneLabel_, &genderLabel_, &sendMeAdsLabel_})
        *label = nullptr;
    for (auto* field :
         {&emailField_, &passwordField_, &rePasswordField_, &firstNameField_, &lastNameField_, &phoneNumberField_})
        *field = nullptr;
    for (auto* mark : {&emailVerifiedImage_, &passwordVerifiedImage_, &rePasswordVerifiedImage_,
                       &firstNameVerifiedImage_, &lastNameVerifiedImage_, &phoneVerifiedImage_, &genderVerifiedImage_})
        *mark = nullptr;
    for (auto* button :
         {&nextButton_, &phonePrefixButton_, &genderMaleButton_, &genderFemaleButton_, &checkbox_, &createUserButton_})
        *button = nullptr;
    step1ScrollView_ = nullptr;
    step2ScrollView_ = nullptr;
    pageIndicator_.reset();
    infoView_.reset();
    infoViewP2_.reset();
    ORBFormViewController::viewDidUnload();
}

// Connects views to members by name, one table for each kind of view. A new outlet needs an entry
// here under the exact name used as key; a name found nowhere goes to the base. A value of the
// wrong type leaves the member null, which is why the other methods test outlets before use.
void ORBRegisterUserViewController::setValueForKey(const id& value, const std::string& key) {
    struct Outlet {
        const char* name;
        std::shared_ptr<UILabel> ORBRegisterUserViewController::*label;
    };
    // The tables hold pointers to members, not to objects, so one static copy serves every
    // instance; the member is reached through this at the assignment.
    static const Outlet labels[] = {
        {"registerUserTitle", &ORBRegisterUserViewController::registerUserTitle_},
        {"registerUserDescription", &ORBRegisterUserViewController::registerUserDescription_},
        {"emailLabel", &ORBRegisterUserViewController::emailLabel_},
        {"passwordLabel", &ORBRegisterUserViewController::passwordLabel_},
        {"rePasswordLabel", &ORBRegisterUserViewController::rePasswordLabel_},
        {"registerUserTitleP2", &ORBRegisterUserViewController::registerUserTitleP2_},
        {"registerUserDescriptionP2", &ORBRegisterUserViewController::registerUserDescriptionP2_},
        {"firstNameLabel", &ORBRegisterUserViewController::firstNameLabel_},
        {"lastNameLabel", &ORBRegisterUserViewController::lastNameLabel_},
        {"phoneLabel", &ORBRegisterUserViewController::phoneLabel_},
        {"genderLabel", &ORBRegisterUserViewController::genderLabel_},
        {"sendMeAdsLabel", &ORBRegisterUserViewController::sendMeAdsLabel_},
    };
    for (const auto& outlet : labels) {
        if (key == outlet.name) {
            this->*outlet.label = as<UILabel>(value);
            return;
        }
    }
    struct FieldOutlet {
        const char* name;
        std::shared_ptr<UITextField> ORBRegisterUserViewController::*field;
    };
    static const FieldOutlet fields[] = {
        {"emailField", &ORBRegisterUserViewController::emailField_},
        {"passwordField", &ORBRegisterUserViewController::passwordField_},
        {"rePasswordField", &ORBRegisterUserViewController::rePasswordField_},
        {"firstNameField", &ORBRegisterUserViewController::firstNameField_},
        {"lastNameField", &ORBRegisterUserViewController::lastNameField_},
        {"phoneNumberField", &ORBRegisterUserViewController::phoneNumberField_},
    };
    for (const auto& outlet : fields) {
        if (key == outlet.name) {
            this->*outlet.field = as<UITextField>(value);
            return;
        }
    }
    struct MarkOutlet {
        const char* name;
        std::shared_ptr<UIImageView> ORBRegisterUserViewController::*mark;
    };
    static const MarkOutlet marks[] = {
        {"emailVerifiedImage", &ORBRegisterUserViewController::emailVerifiedImage_},
        {"passwordVerifiedImage", &ORBRegisterUserViewController::passwordVerifiedImage_},
        {"rePasswordVerifiedImage", &ORBRegisterUserViewController::rePasswordVerifiedImage_},
        {"firstNameVerifiedImage", &ORBRegisterUserViewController::firstNameVerifiedImage_},
        {"lastNameVerifiedImage", &ORBRegisterUserViewController::lastNameVerifiedImage_},
        {"phoneVerifiedImage", &ORBRegisterUserViewController::phoneVerifiedImage_},
        {"genderVerifiedImage", &ORBRegisterUserViewController::genderVerifiedImage_},
    };
    for (const auto& outlet : marks) {
        if (key == outlet.name) {
            this->*outlet.mark = as<UIImageView>(value);
            return;
        }
    }
    struct ButtonOutlet {
        const char* name;
        std::shared_ptr<UIButton> ORBRegisterUserViewController::*button;
    };
    static const ButtonOutlet buttons[] = {
        {"nextButton", &ORBRegisterUserViewController::nextButton_},
        {"phonePrefixButton", &ORBRegisterUserViewController::phonePrefixButton_},
        {"genderMaleButton", &ORBRegisterUserViewController::genderMaleButton_},
        {"genderFemaleButton", &ORBRegisterUserViewController::genderFemaleButton_},
        {"checkbox", &ORBRegisterUserViewController::checkbox_},
        {"createUserButton", &ORBRegisterUserViewController::createUserButton_},
    };
    for (const auto& outlet : buttons) {
        if (key == outlet.name) {
            this->*outlet.button = as<UIButton>(value);
            return;
        }
    }
    // Kinds with just one or two outlets are matched directly. The page indicator and the two info
    // views are held weakly, so something else, such as their parent view, has to own them; the
    // step views are held strongly because slideToStep takes them off the page.
    if (key == "step1ScrollView")
        step1ScrollView_ = as<UIScrollView>(value);
    else if (key == "step2ScrollView")
        step2ScrollView_ = as<UIScrollView>(value);
    else if (key == "pageIndicator")
        pageIndicator_ = as<UIPageControl>(value);
    else if (key == "infoView")
        infoView_ = as<UIView>(value);
    else if (key == "infoViewP2")
        infoViewP2_ = as<UIView>(value);
    else
        ORBFormViewController::setValueForKey(value, key);
}
