// The screen of a small form with the keyboard up: a title, a rounded-rect
// field that shows its placeholder while empty and editing, and the keyboard
// with its e-mail keys and a "Next" return key at the bottom.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace keyboard_golden_tests {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

class FormDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
        auto title = UIView::make<UILabel>(CGRectMake(20, 40, 280, 24));
        title->setText(NSStr("Contact details"));
        window_->addSubview(title);
        field = UIView::make<UITextField>(CGRectMake(20, 80, 280, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setPlaceholder("E-mail address");
        field->setKeyboardType(UIKeyboardType::EmailAddress);
        field->setReturnKeyType(UIReturnKeyType::Next);
        window_->addSubview(field);
        window_->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<UITextField> field;

private:
    std::shared_ptr<UIWindow> window_;
};

TEST(KeyboardGolden, FormWithARoundedRectFieldShowingItsPlaceholderAndTheKeyboardUp) {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "KeyboardGoldenForm", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FormDelegate>();
                         }});
    });
    UITestApp app("KeyboardGoldenForm");
    app.tap(app.delegateAs<FormDelegate>()->field);
    app.advance(0.3);
    ASSERT_TRUE(UIKeyboardIsVisible());
    EXPECT_TRUE(matchesGolden(app.snapshot(), goldenPath("keyboard-form")));
}

}  // namespace keyboard_golden_tests
