// What the selection and edit menu tests of text fields share: a delegate
// that notes each change it is asked about, and the label a field draws with.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSRange.h"
#include "Foundation/NSString.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextFieldDelegate.h"

namespace text_editing_parts {

using Log = std::vector<std::string>;

inline std::string rangeText(NSRange range) {
    return "{" + std::to_string(range.location) + "," + std::to_string(range.length) + "}";
}

// Notes "{location,length} "string"" for each change asked about (allowed
// while `allows`), and "return" for Return.
class FieldChangeLog : public UITextFieldDelegate {
public:
    explicit FieldChangeLog(Log& log) : log_(log) {}
    bool allows = true;
    bool textFieldShouldChangeCharacters(UITextField&, NSRange range,
                                         const std::shared_ptr<NSString>& string) override {
        log_.push_back(rangeText(range) + " \"" + string->text() + "\"");
        return allows;
    }
    bool textFieldShouldReturn(UITextField&) override {
        log_.push_back("return");
        return true;
    }

private:
    Log& log_;
};

// The label that draws a field's text; its superview clips it and holds the
// caret after it (and the selection's highlight after that).
inline std::shared_ptr<UILabel> fieldLabel(const UITextField& field) {
    std::shared_ptr<UILabel> found;
    std::function<void(const UIView&)> visit = [&](const UIView& view) {
        for (const auto& subview : view.subviews()) {
            if (auto label = std::dynamic_pointer_cast<UILabel>(subview); label && !found) found = label;
            visit(*subview);
        }
    };
    visit(field);
    return found;
}

}  // namespace text_editing_parts
