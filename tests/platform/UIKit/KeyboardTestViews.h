// A small text input for the keyboard's tests: it takes the first-responder
// role when tapped, keeps what is typed into it and attaches to and detaches
// from the keyboard as text fields do.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UITextInputTraits.h"
#include "UIKit/UIView.h"

namespace keyboard_test_views {

class InputView : public UIView, public UIKeyInput, public UITextInputTraits {
public:
    std::string className() const override { return "InputView"; }
    std::string text;

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override {
        if (isFirstResponder()) return true;
        if (!UIView::becomeFirstResponder()) return false;
        UIKeyboardAttach(std::static_pointer_cast<UIResponder>(self()));
        return true;
    }
    bool resignFirstResponder() override {
        const bool wasFirst = isFirstResponder();
        if (!UIView::resignFirstResponder()) return false;
        if (wasFirst) UIKeyboardDetach(std::static_pointer_cast<UIResponder>(self()));
        return true;
    }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { becomeFirstResponder(); }

    bool hasText() const override { return !text.empty(); }
    void insertText(const std::shared_ptr<NSString>& typed) override { text += typed->text(); }
    void deleteBackward() override {
        if (!text.empty()) text.pop_back();
    }
};

// Takes the first-responder role when tapped but no typing.
class PlainResponderView : public UIView {
public:
    std::string className() const override { return "PlainResponderView"; }
    bool canBecomeFirstResponder() const override { return true; }
    void touchesEnded(const UITouchSet&, const std::shared_ptr<UIEvent>&) override { becomeFirstResponder(); }
};

}  // namespace keyboard_test_views
