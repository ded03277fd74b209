// A small text input for the keyboard's tests: it takes the first-responder
// role when tapped, keeps what is typed into it and attaches to and detaches
// from the keyboard as text fields do; and the drawn keys by title.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UITestApp.h"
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

// The titles of the keyboard's keys, row by row as laid out.
inline std::vector<std::string> keyTitles() {
    std::vector<std::string> titles;
    for (const auto& key : UIKeyboardWindow()->subviews()) {
        if (const auto title = UITestApp::textOf(*key)) titles.push_back(title->text());
    }
    return titles;
}

// The key with that title; nil when none shows.
inline std::shared_ptr<UIView> keyTitled(const std::string& title) {
    for (const auto& key : UIKeyboardWindow()->subviews()) {
        const auto text = UITestApp::textOf(*key);
        if (text && text->text() == title) return key;
    }
    return nullptr;
}

}  // namespace keyboard_test_views
