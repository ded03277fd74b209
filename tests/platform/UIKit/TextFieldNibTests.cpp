// Text fields and text views from an interface file: every property the file
// can hold reaches the view, and the loaded views edit like made ones.
#include <gtest/gtest.h>

#include <memory>

#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "UIKit/NSBundle+UINibLoading.h"
#include "UIKit/NSText.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace text_field_nib_tests {

// Loads a form from a compiled interface file and checks the text inputs in it, first as plain
// objects and then in a running app. Both tests get a fresh form from this loader, which registers
// the UIKit classes before it reads the file and throws if the bundle is missing. The fields are
// found by their tags, 1 for e-mail and 2 for password, so those tags must stay as they are in the
// fixture.
std::shared_ptr<UIView> loadForm() {
    UIKitRegisterClasses();
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_INPUT_NIBS);
    if (!bundle) throw std::runtime_error("the compiled fixtures are missing: " WAYMINDER_INPUT_NIBS);
    auto objects = loadNibNamed(*bundle, "TextForm", nullptr);
    EXPECT_EQ(objects->count(), 1u);
    return as<UIView>(objects->objectAtIndex(0));
}

TEST(TextInputNib, PropertiesReachTheViews) {
    auto form = loadForm();
    ASSERT_TRUE(form);
    // The cast gives null for a missing view as well as for one of another class, so the ASSERTs
    // below catch both before anything is read.
    auto email = std::dynamic_pointer_cast<UITextField>(form->viewWithTag(1));
    auto password = std::dynamic_pointer_cast<UITextField>(form->viewWithTag(2));
    ASSERT_TRUE(email);
    ASSERT_TRUE(password);

    EXPECT_EQ(email->placeholder()->text(), "Enter e-mail");
    EXPECT_EQ(email->text()->text(), "") << "empty, not nil";
    EXPECT_EQ(email->borderStyle(), UITextBorderStyle::RoundedRect);
    EXPECT_EQ(email->clearButtonMode(), UITextFieldViewMode::WhileEditing);
    EXPECT_EQ(email->font(), UIFont::systemFontOfSize(15));
    EXPECT_EQ(email->textAlignment(), NSTextAlignmentCenter);
    EXPECT_EQ(email->keyboardType(), UIKeyboardType::EmailAddress);
    EXPECT_EQ(email->returnKeyType(), UIReturnKeyType::Next);
    EXPECT_EQ(email->autocapitalizationType(), UITextAutocapitalizationType::None);
    EXPECT_EQ(email->autocorrectionType(), UITextAutocorrectionType::No);
    EXPECT_TRUE(email->adjustsFontSizeToFitWidth());
    EXPECT_EQ(email->minimumFontSize(), 9);
    EXPECT_FALSE(email->isSecureTextEntry());
    EXPECT_FALSE(email->isOpaque());

    EXPECT_EQ(password->text()->text(), "secret");
    EXPECT_TRUE(password->isSecureTextEntry());
    EXPECT_EQ(password->returnKeyType(), UIReturnKeyType::Done);
    EXPECT_TRUE(password->clearsOnBeginEditing());
    EXPECT_EQ(password->borderStyle(), UITextBorderStyle::Line);
    EXPECT_EQ(password->autocapitalizationType(), UITextAutocapitalizationType::Sentences) << "the default";

    // The text view is found by its class among the form's direct subviews. With more than one,
    // the last would be checked.
    std::shared_ptr<UITextView> notes;
    for (const auto& subview : form->subviews()) {
        if (auto view = std::dynamic_pointer_cast<UITextView>(subview)) notes = view;
    }
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->text()->text(), "Window seat, please");
    EXPECT_EQ(notes->font(), UIFont::systemFontOfSize(17));
    EXPECT_FALSE(notes->isEditable());
    EXPECT_EQ(notes->autocapitalizationType(), UITextAutocapitalizationType::Words);
    EXPECT_EQ(notes->returnKeyType(), UIReturnKeyType::WebSearch);
    CGFloat r = 0, g = 0, b = 0, a = 0;
    ASSERT_TRUE(notes->textColor()->getRed(&r, &g, &b, &a));
    // The tolerance leaves room for a colour stored in bytes, where a half becomes 128 / 255,
    // about 0.502.
    EXPECT_NEAR(r, 0.5, 0.01);
    EXPECT_NEAR(b, 0.5, 0.01);
}

// The test below needs a running app to tap and type in, so it uses the shared fixture; the
// property checks above do without one.
class TextInputNibOnScreen : public controller_log::ControllerLogTest {};

TEST_F(TextInputNibOnScreen, LoadedFieldsEdit) {
    UITestApp app("ScreenTestsApp");
    auto form = loadForm();
    app.window()->addSubview(form);
    auto email = std::dynamic_pointer_cast<UITextField>(form->viewWithTag(1));
    auto password = std::dynamic_pointer_cast<UITextField>(form->viewWithTag(2));
    app.tap(email);
    app.type("a@b.se");
    EXPECT_EQ(email->text()->text(), "a@b.se");
    // Moves editing from one field to the other. The password was loaded as "secret" and clears on
    // beginning, so typing afterwards gives "pw" and not "secretpw".
    app.tap(password);
    EXPECT_EQ(password->text()->text(), "") << "cleared on beginning";
    app.type("pw");
    EXPECT_EQ(password->text()->text(), "pw");
    // The e-mail field was never told to stop: beginning in the password field ended its editing.
    EXPECT_FALSE(email->isEditing());
}

}  // namespace text_field_nib_tests
