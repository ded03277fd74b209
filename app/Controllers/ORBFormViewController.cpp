#include "Controllers/ORBFormViewController.h"

#include <cstdint>

#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNumber.h"
#include "Misc/ORBKeyboardToolbar.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIViewAnimationOptions.h"

namespace {

constexpr CGFloat kFormFieldScrollMargin = 8.0;

}  // namespace

std::shared_ptr<ORBFormViewController> ORBFormViewController::selfForm() {
    return std::static_pointer_cast<ORBFormViewController>(shared_from_this());
}

void ORBFormViewController::activateKeyboardToolbarAndRegisterListening() {
    if (keyboard_.activate(selfForm())) (void)createAndAddToViewKeyboardToolbar();
}

void ORBFormViewController::deactivateKeyboardToolbarAndRegisterListening() {
    NSLog("deactivateKeyboardToolbarAndRegisterListening");
    (void)keyboard_.deactivate(this);
}

std::shared_ptr<UIToolbar> ORBFormViewController::createAndAddToViewKeyboardToolbar() {
    if (auto toolbar = keyboard_.toolbar()) return toolbar;
    auto self = selfForm();
    ORBKeyboardToolbar::adoptFields(keyboard_.inputFields([this] { return createInputFieldsArray(); }), self, self);

    auto form = view();
    // The control comes with the screen's own list, also when the fields in
    // use were set apart from it.
    auto parts = ORBKeyboardToolbar::make(
        form->bounds().size.width, !createInputFieldsArray().empty(), shared_from_this(),
        [](const id& target, const id& sender, const id&) {
            auto screen = as<ORBFormViewController>(target);
            auto segments = as<UISegmentedControl>(sender);
            if (screen && segments) screen->nextPrevious(*segments);
        },
        [](const id& target, const id& sender, const id&) {
            if (auto screen = as<ORBFormViewController>(target)) screen->dismissKeyboard(sender);
        });
    auto toolbar = parts.toolbar;
    auto frame = toolbar->frame();
    frame.origin = CGPointMake(form->frame().origin.x, form->frame().size.height);
    toolbar->setFrame(frame);
    // It stays at the bottom edge when the view is given its height after
    // the toolbar was built (a screen activates it before it is laid out),
    // instead of standing in the middle of a taller form.
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    keyboard_.setParts(std::move(parts));
    form->addSubview(toolbar);
    return toolbar;
}

void ORBFormViewController::nextPrevious(UISegmentedControl& control) {
    const auto& fields = keyboard_.inputFields();
    if (fields.empty()) return;
    const int32_t index = ORBKeyboardToolbar::indexOfFirstResponder(fields);
    keyboard_.setShouldHide(true);
    // Without a field being edited the walk starts from the ends (the first
    // field with Next, the last with Previous) instead of stepping to an
    // index before the first field, which no list holds.
    const int32_t target =
        ORBKeyboardToolbar::targetIndex(index, static_cast<int32_t>(fields.size()), control.selectedSegmentIndex());
    const auto field = fields[static_cast<std::size_t>(target)];
    scrollToElement(field);
    field->becomeFirstResponder();
}

std::shared_ptr<UIView> ORBFormViewController::findFirstResponder() {
    return ORBKeyboardToolbar::findFirstResponder(keyboard_.inputFields(), view());
}

void ORBFormViewController::scrollToElement(const std::shared_ptr<UIView>& element) {
    if (!element || !respondsToScrollToYPosition()) return;
    scrollToYPosition(
        NSNumber::numberWithFloat(static_cast<float>(element->frame().origin.y - kFormFieldScrollMargin)));
}

void ORBFormViewController::dismissKeyboard(const id& /*sender*/) { (void)view()->endEditing(true); }

void ORBFormViewController::keyboardWillShow(const std::shared_ptr<NSNotification>& notification) {
    const auto info = notification->userInfo();
    const CGSize keyboard = ORBKeyboardToolbar::sizeOfRect(info, UIKeyboardFrameBeginUserInfoKey);
    const CGPoint centre = ORBKeyboardToolbar::point(info, UIKeyboardCenterEndUserInfoKey);
    auto toolbar = createAndAddToViewKeyboardToolbar();
    if (respondsToScrollToYPosition()) {
        auto edited = findFirstResponder();
        const CGFloat y = edited ? edited->frame().origin.y : 0;
        scrollToYPosition(NSNumber::numberWithFloat(static_cast<float>(y - kFormFieldScrollMargin)));
    }

    std::weak_ptr<ORBFormViewController> weakSelf = selfForm();
    ORBKeyboardToolbar::slideOntoKeyboard(toolbar, view(), scrollView_, keyboard, centre, [weakSelf](bool) {
        if (auto self = weakSelf.lock()) self->keyboard_.setShouldHide(true);
    });
}

void ORBFormViewController::keyboardWillHide(const std::shared_ptr<NSNotification>& notification) {
    auto toolbar = keyboard_.toolbar();
    if (!toolbar || !keyboard_.shouldHide()) return;
    const auto info = notification->userInfo();
    const CGSize keyboard = ORBKeyboardToolbar::sizeOfRect(info, UIKeyboardFrameBeginUserInfoKey);
    const CGPoint centre = ORBKeyboardToolbar::point(info, UIKeyboardCenterEndUserInfoKey);
    ORBKeyboardToolbar::restoreScrollView(scrollView_, view());
    if (respondsToScrollToYPosition()) scrollToYPosition(NSNumber::numberWithFloat(0));
    // Unlike the way up, the top offset is not subtracted and the rectangle
    // is not made whole.
    ORBKeyboardToolbar::slideAwayWithKeyboard(toolbar, keyboard, centre, [](bool) { NSLog("done"); });
}

CGFloat ORBFormViewController::viewsPaddingTopComparedToWindow() {
    return ORBKeyboardToolbar::paddingTopComparedToWindow();
}

CGFloat ORBFormViewController::viewsPaddingBottomComparedToWindow() {
    return ORBKeyboardToolbar::paddingBottomComparedToWindow();
}

CGFloat ORBFormViewController::viewsPaddingComparedToWindow() {
    return viewsPaddingTopComparedToWindow() + viewsPaddingBottomComparedToWindow();
}

std::vector<std::shared_ptr<UIView>> ORBFormViewController::createInputFieldsArray() { return {}; }

bool ORBFormViewController::textFieldShouldBeginEditing(UITextField& /*textField*/) {
    keyboard_.setShouldHide(false);
    return true;
}

bool ORBFormViewController::textFieldShouldEndEditing(UITextField& /*textField*/) { return true; }

bool ORBFormViewController::textFieldShouldReturn(UITextField& /*textField*/) {
    // Return moves no focus here (see selectNextAndNone); it only keeps the
    // line break out of the field.
    ORBKeyboardToolbar::selectNextAndNone(keyboard_.nextPreviousControl());
    return false;
}

bool ORBFormViewController::textViewShouldBeginEditing(UITextView& /*textView*/) {
    keyboard_.setShouldHide(false);
    return true;
}

bool ORBFormViewController::textViewShouldEndEditing(UITextView& /*textView*/) { return true; }
