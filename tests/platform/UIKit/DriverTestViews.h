// Views the driver's tests share.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSString.h"
#include "UIKit/UIKeyInput.h"
#include "UIKit/UIView.h"

namespace driver_test_views {

// A field: becomes first responder and keeps what is typed into it.
class FieldView : public UIView, public UIKeyInput {
public:
    std::string className() const override { return "FieldView"; }
    std::string text;
    bool canBecomeFirstResponder() const override { return true; }
    bool hasText() const override { return !text.empty(); }
    void insertText(const std::shared_ptr<NSString>& typed) override { text += typed->text(); }
    void deleteBackward() override {
        if (!text.empty()) text.pop_back();
    }
};

}  // namespace driver_test_views
