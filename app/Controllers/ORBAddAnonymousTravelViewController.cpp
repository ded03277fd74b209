#include "Controllers/ORBAddAnonymousTravelViewController.h"

#include <optional>
#include <string>
#include <string_view>

#include "Controllers/ORBAddAnonymousTravelViewControllerDelegate.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMenuControllerProvider.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ORBBaseObject.h"
#include "DataObjects/ORBJsonObject.h"
#include "DataObjects/ORBLocalizedText.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBTravelManager.h"
#include "Misc/CustomPageControl.h"
#include "Modals/ORBMessageModal.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewAnimationOptions.h"

namespace {

// What makes the page put its keyboard away: the pager stopping on it, a
// side panel opening, the keyboard going down.
const char* const kAddBookingHideKeyboardNames[] = {"ORBWillShowSubViews", "ORBDisplayNotifications", "ORBDisplayMenu",
                                                    UIKeyboardWillHideNotification.c_str()};

// The last-name field; the reference field carries any other tag.
constexpr long kAddBookingLastNameTag = 1;

// The name upper-cased with the three Nordic letters spelled out ("Å" "AA",
// "Æ" "AE", "Ø" "OE"), in one pass over its bytes, when it and its capitals
// are all Latin-1: without a locale each character maps on its own (a to z
// and the small letters from U+00E0 lose 0x20, "ß" becomes "SS"), and in
// Latin-1 no character is a combining mark or composes with a neighbour, so
// the search by canonical equivalence would find exactly the letters' own
// bytes, and the replacements, all ASCII, make no new match for one another.
// nullopt for any other name ("µ" and "ÿ" have capitals past Latin-1): the
// string's own upper-casing and replacements take it then.
std::optional<std::string> preparedLatin1Name(std::string_view text) {
    // Every character keeps its length in bytes: an ASCII letter's capital is
    // a byte, a two-byte letter's two bytes, and "ß" and the three letters
    // become two ASCII letters. So the name is mapped in place in its copy.
    std::string out(text);
    char* const bytes = out.data();
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            if (byte >= 'a' && byte <= 'z') bytes[i] = static_cast<char>(byte - 0x20);
            continue;
        }
        if (i + 1 == n) return std::nullopt;
        const auto next = static_cast<unsigned char>(bytes[i + 1]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        if (byte == 0xC2) {
            // U+0080 to U+00BF: none has a capital of its own but the micro sign's, which is Greek.
            if (next == 0xB5) return std::nullopt;
            ++i;
            continue;
        }
        if (byte != 0xC3) return std::nullopt;
        // U+00C0 to U+00FF: the capitals, "×", "ß", the small letters, "÷" and "ÿ".
        if (next == 0xBF) return std::nullopt;
        const unsigned capital = next >= 0xA0 && next != 0xB7 ? next - 0x20u : next;
        const char* spelled = next == 0x9F      ? "SS"
                              : capital == 0x85 ? "AA"
                              : capital == 0x86 ? "AE"
                              : capital == 0x98 ? "OE"
                                                : nullptr;
        if (spelled) {
            bytes[i] = spelled[0];
            bytes[i + 1] = spelled[1];
        } else {
            bytes[i + 1] = static_cast<char>(capital);
        }
        ++i;
    }
    return out;
}

}  // namespace

std::shared_ptr<NSString> ORBAddAnonymousTravelViewController::preparedLastName(const std::shared_ptr<NSString>& text) {
    if (!text) return NSString::string();
    // White space and newlines off both ends in one step (the text is never
    // taken apart into a leading and a trailing trim), then Unicode case
    // mapping: "ø" becomes "Ø" and "ß" becomes "SS".
    auto trimmed = text->stringByTrimmingCharactersInSet(*NSCharacterSet::whitespaceAndNewlineCharacterSet());
    if (auto prepared = preparedLatin1Name(trimmed->text())) return NSString::stringWithText(std::move(*prepared));
    auto name = trimmed->uppercaseString();
    return name->stringByReplacingOccurrencesOfString("Å", "AA")
        ->stringByReplacingOccurrencesOfString("Æ", "AE")
        ->stringByReplacingOccurrencesOfString("Ø", "OE");
}

std::shared_ptr<NSString> ORBAddAnonymousTravelViewController::preparedReference(
    const std::shared_ptr<NSString>& text) {
    if (!text) return NSString::string();
    return text->stringByReplacingOccurrencesOfString(" ", "");
}

void ORBAddAnonymousTravelViewController::viewDidLoad() {
    ORBFrontPageBannerController::viewDidLoad();
    if (addBookingLabel_) {
        auto heading = ORBLocalizedText("C_11_ADD_RESERVATION");
        addBookingLabel_->setText(heading ? heading->uppercaseString() : nullptr);
    }
    if (addBookingDescription_) addBookingDescription_->setText(ORBLocalizedText("C_11_RESERVATION_NOT_REGISTERED"));
    if (lastNameLabel_) lastNameLabel_->setText(ORBLocalizedText("C_11_LAST_NAME"));
    if (pnrLabel_) pnrLabel_->setText(ORBLocalizedText("C_11_RES_NO"));
    if (pnrDescription_) pnrDescription_->setText(ORBLocalizedText("C_11_BOOKING_REFERENCE_EMAIL"));
    if (addBookingButton_) addBookingButton_->setTitle(ORBLocalizedText("C_11_SAVE_RESERVATION"), UIControlStateNormal);
    if (backButton_) backButton_->setTitle(ORBLocalizedText("C_11_BACK"), UIControlStateNormal);
    const auto placeholder = ORBLocalizedText("C_11_CLICK_HERE_TO_ENTER_TEXT");
    const auto self = std::dynamic_pointer_cast<UITextFieldDelegate>(shared_from_this());
    for (const auto& field : {lastNameField_, pnrField_}) {
        if (!field) continue;
        field->setPlaceholder(placeholder);
        field->setDelegate(self);
    }
    if (lastNameField_) lastNameField_->setTag(kAddBookingLastNameTag);
    // Invisible until they flash.
    for (const auto& mark : {lastNameVerifiedImage_, pnrVerifiedImage_})
        if (mark) mark->setAlpha(0);
}

void ORBAddAnonymousTravelViewController::viewDidUnload() {
    addBookingLabel_ = nullptr;
    addBookingDescription_ = nullptr;
    lastNameLabel_ = nullptr;
    pnrLabel_ = nullptr;
    pnrDescription_ = nullptr;
    addBookingButton_ = nullptr;
    backButton_ = nullptr;
    lastNameField_ = nullptr;
    pnrField_ = nullptr;
    ORBFrontPageBannerController::viewDidUnload();
}

void ORBAddAnonymousTravelViewController::viewWillAppear(bool animated) {
    ORBFrontPageBannerController::viewWillAppear(animated);
    const std::weak_ptr<ORBAddAnonymousTravelViewController> weakSelf =
        std::static_pointer_cast<ORBAddAnonymousTravelViewController>(shared_from_this());
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : kAddBookingHideKeyboardNames) {
        // Once per name, however often the page appears.
        center->removeObserver(this, name, nullptr);
        center->addObserver(
            shared_from_this(),
            [weakSelf](const std::shared_ptr<NSNotification>& notification) {
                if (const auto page = weakSelf.lock()) page->keyboardWillHide(notification);
            },
            name, nullptr);
    }
}

void ORBAddAnonymousTravelViewController::viewWillDisappear(bool animated) {
    ORBFrontPageBannerController::viewWillDisappear(animated);
    // By name: the base keeps its own observations.
    auto center = NSNotificationCenter::defaultCenter();
    for (const char* name : kAddBookingHideKeyboardNames) center->removeObserver(this, name, nullptr);
}

void ORBAddAnonymousTravelViewController::setPageController(const std::shared_ptr<CustomPageControl>& pageControl) {
    ORBFrontPageBannerController::setValueForKey(pageControl, "pageController");
}

void ORBAddAnonymousTravelViewController::addTravel(const id& /*sender*/) {
    // While a request of the page waits for its answer, Save does nothing:
    // the page shows no loader, and a second request would tell the front
    // page twice and, on failure, stack two error boxes.
    if (adding_) return;
    // The last name goes to the manager folded but not escaped: the service
    // escapes every path segment once, so an escape here would be escaped
    // again ("%2520" on the wire) and no backend would find the traveller.
    // The booking keeps the same unescaped name for its refreshes, which go
    // through the same escape.
    const auto lastName = preparedLastName(lastNameField_ ? lastNameField_->text() : nullptr);
    const auto reference = preparedReference(pnrField_ ? pnrField_->text() : nullptr);
    const bool lastNameMissing = lastName->length() == 0;
    if (lastNameMissing) showVerificationWithImageView(lastNameVerifiedImage_, 0);
    if (reference->length() == 0) {
        showVerificationWithImageView(pnrVerifiedImage_, 0);
        return;
    }
    if (lastNameMissing) return;
    adding_ = true;
    // The request keeps the page until its answer: a page that the front page
    // let go of meanwhile (a new front page made as root) still shows a
    // refusal and schedules the reminders of a booking added, instead of
    // dropping the answer unseen.
    const auto self = std::static_pointer_cast<ORBAddAnonymousTravelViewController>(shared_from_this());
    (void)ORBTravelManager::addAnonymousBookingPnr(
        reference, lastName,
        [self](bool success, const std::shared_ptr<ORBBaseObject>& result) { self->added(success, result); });
}

namespace {

// Whether a successful answer of the add carries a booking: the stored one
// it was answered with, or a booking with its reference in the answer's list.
bool addAnswerHoldsABooking(const std::shared_ptr<ORBBaseObject>& result) {
    const auto answer = as<ORBJsonObject>(result);
    if (!answer) return false;
    if (as<BookingMO>(answer->result())) return true;
    const auto json = as<NSDictionary>(answer->json());
    const auto list = json ? as<NSArray>(json->objectForKey("booking")) : nullptr;
    for (std::size_t i = 0; list && i < list->count(); ++i) {
        const auto element = as<NSDictionary>(list->objectAtIndex(i));
        if (element && as<NSString>(element->objectForKey("Reference"))) return true;
    }
    return false;
}

}  // namespace

void ORBAddAnonymousTravelViewController::added(bool success, const std::shared_ptr<ORBBaseObject>& result) {
    adding_ = false;
    // A success envelope without any booking adds nothing: it is shown as the
    // failure it is (with the server's text, or that the booking could not be
    // downloaded), the fields kept, instead of emptying them and telling the
    // front page of a booking that never comes.
    const bool added = success && addAnswerHoldsABooking(result);
    if (added) {
        if (const auto delegate = anonymousDelegate()) delegate->doneAddAnonymousBooking(true);
        if (lastNameField_) lastNameField_->setText(std::shared_ptr<NSString>());
        if (pnrField_) pnrField_->setText(std::shared_ptr<NSString>());
        ORBLocalNotificationManager::scheduleLocalNotifications();
        (void)ORBConfigManager::getDestinationsWithCallBack([](bool downloaded, const std::shared_ptr<ORBBaseObject>&) {
            NSLog(downloaded ? "Destinations Downloaded" : "Destinations Download failed");
        });
        return;
    }
    if (success) NSLog("The answer of an added booking holds no booking");
    // The server's text; the error's own description only when there is none.
    std::shared_ptr<NSString> message = result ? result->message() : nullptr;
    if ((!message || message->length() == 0) && result && result->error())
        message = result->error()->localizedDescription();
    if (!message || message->length() == 0) message = ORBLocalizedText("D_34_COULD_NOT_DOWNLOAD");
    const auto box = ORBMessageModal::showWithTitle(ORBLocalizedText("DIALOG_ERROR"), message);
    if (box) box->setDelegate(std::dynamic_pointer_cast<ORBMessageModalDelegate>(shared_from_this()));
}

void ORBAddAnonymousTravelViewController::back(const id& sender) {
    auto container = ORBAppMenuController();
    if (!container || container->viewControllers().empty()) return;
    if (auto frontpage = as<ORBFrontpageController>(container->viewControllers().back()))
        frontpage->scrollToAdBanner(sender);
}

void ORBAddAnonymousTravelViewController::keyboardWillHide(const std::shared_ptr<NSNotification>& /*notification*/) {
    if (!isViewLoaded()) return;
    (void)view()->endEditing(true);
    if (view()->frame().origin.y < 0) setViewMovedUp(false);
}

void ORBAddAnonymousTravelViewController::showVerificationWithImageView(const std::shared_ptr<UIImageView>& imageView,
                                                                        float delay) {
    if (!imageView) return;
    UIView::animateWithDuration(
        kORBAddBookingMarkFadeSeconds, delay, UIViewAnimationOptionCurveEaseIn, [imageView] { imageView->setAlpha(1); },
        [imageView](bool) {
            UIView::animateWithDuration(
                kORBAddBookingMarkFadeSeconds, kORBAddBookingMarkStaySeconds, UIViewAnimationOptionCurveEaseOut,
                [imageView] { imageView->setAlpha(0); }, nullptr);
        });
}

void ORBAddAnonymousTravelViewController::setViewMovedUp(bool up) {
    if (!isViewLoaded()) return;
    const auto page = view();
    const auto indicator = pageController();
    UIView::animateWithDuration(kORBAddBookingMoveSeconds, [page, indicator, up] {
        if (indicator) {
            CGRect frame = indicator->frame();
            frame.origin.y = up ? kORBAddBookingIndicatorRaisedY : kORBAddBookingIndicatorRestingY;
            indicator->setFrame(frame);
        }
        CGRect frame = page->frame();
        const CGFloat lift = up ? kORBAddBookingPageLift : -kORBAddBookingPageLift;
        frame.origin.y -= lift;
        frame.size.height += lift;
        page->setFrame(frame);
    });
}

bool ORBAddAnonymousTravelViewController::textFieldShouldBeginEditing(UITextField& /*textField*/) { return true; }

void ORBAddAnonymousTravelViewController::textFieldDidBeginEditing(UITextField& /*textField*/) {
    if (isViewLoaded() && view()->frame().origin.y >= 0) setViewMovedUp(true);
}

bool ORBAddAnonymousTravelViewController::textFieldShouldReturn(UITextField& textField) {
    if (textField.tag() == kAddBookingLastNameTag) {
        if (pnrField_) pnrField_->becomeFirstResponder();
        return true;
    }
    keyboardWillHide(nullptr);
    addTravel(nullptr);
    return true;
}

bool ORBAddAnonymousTravelViewController::userTappedButtonInORBMessageModal(
    const std::shared_ptr<ORBMessageModal>& modal) {
    if (modal) modal->remove();
    return true;
}

void ORBAddAnonymousTravelViewController::setValueForKey(const id& value, const std::string& key) {
    if (key == "addBookingLabel")
        addBookingLabel_ = as<UILabel>(value);
    else if (key == "addBookingDescription")
        addBookingDescription_ = as<UILabel>(value);
    else if (key == "lastNameLabel")
        lastNameLabel_ = as<UILabel>(value);
    else if (key == "pnrLabel")
        pnrLabel_ = as<UILabel>(value);
    else if (key == "pnrDescription")
        pnrDescription_ = as<UILabel>(value);
    else if (key == "addBookingButton")
        addBookingButton_ = as<UIButton>(value);
    else if (key == "backButton")
        backButton_ = as<UIButton>(value);
    else if (key == "lastNameField")
        lastNameField_ = as<UITextField>(value);
    else if (key == "pnrField")
        pnrField_ = as<UITextField>(value);
    else if (key == "lastNameVerifiedImage")
        lastNameVerifiedImage_ = as<UIImageView>(value);
    else if (key == "pnrVerifiedImage")
        pnrVerifiedImage_ = as<UIImageView>(value);
    else
        ORBFrontPageBannerController::setValueForKey(value, key);
}
