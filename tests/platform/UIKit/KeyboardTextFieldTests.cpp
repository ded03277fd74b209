// The keyboard with real text fields: their first-responder changes bring it
// up, keep it up across a move and take it down on endEditing, and its drawn
// keys type into the field that is editing.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace keyboard_text_field_tests {

// Runs an app with two text fields through one session: tap the first, move to the second, type
// two letters on the drawn keys, end editing. The delegate supplies the window and the fields, and
// its registered name is what UITestApp launches it by. Observers for the four keyboard
// notifications write one line per notification into a local log, which is compared as a whole at
// the end.
class TwoFieldsDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        first = UIView::make<UITextField>(CGRectMake(20, 40, 280, 31));
        second = UIView::make<UITextField>(CGRectMake(20, 90, 280, 31));
        second->setReturnKeyType(UIReturnKeyType::Done);
        window_->addSubview(first);
        window_->addSubview(second);
        window_->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<UITextField> first, second;

private:
    std::shared_ptr<UIWindow> window_;
};

TEST(KeyboardWithTextFields, ComesUpStaysUpAcrossAMoveAndGoesOnEndEditing) {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "KeyboardTwoFields", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<TwoFieldsDelegate>();
                         }});
    });
    UITestApp app("KeyboardTwoFields");
    auto form = app.delegateAs<TwoFieldsDelegate>();
    std::vector<std::string> log;
    auto observer = std::make_shared<NSObject>();
    for (const auto* name : {UIKeyboardWillShowNotification.c_str(), UIKeyboardDidShowNotification.c_str(),
                             UIKeyboardWillHideNotification.c_str(), UIKeyboardDidHideNotification.c_str()}) {
        // The callback refers to the local log and app, so the observer has to be removed before
        // the test returns. The filter lets through just what is posted for the app's own window.
        NSNotificationCenter::defaultCenter()->addObserver(
            observer,
            [&log, &app](const std::shared_ptr<NSNotification>& n) {
                const auto end = std::dynamic_pointer_cast<NSValue>(
                    n->userInfo()->objectForKey(NSStr(UIKeyboardFrameEndUserInfoKey)));
                std::ostringstream line;
                // Logs the top edge of the end frame: 352 when the keyboard is to be up (568 -
                // 216), and 568, the bottom of the screen, when it goes.
                line << n->name() << (n->object() == app.window() ? " window " : " ?? ") << CGRectValue(*end).origin.y;
                log.push_back(line.str());
            },
            name, app.window());
    }

    app.tap(form->first);
    app.advance(0.3);
    app.tap(form->second);
    app.advance(0.3);
    // A sentence starts in capitals, then the letters are small again.
    for (const char* key : {"O", "k"}) {
        std::shared_ptr<UIView> found;
        // Searched again for each letter, because after the capital O the keys carry small letters
        // and the title k is there to be found.
        for (const auto& view : UIKeyboardWindow()->subviews()) {
            if (const auto title = UITestApp::textOf(*view); title && title->text() == key) found = view;
        }
        ASSERT_TRUE(found) << key;
        app.tap(found);
    }
    EXPECT_EQ(form->second->text()->text(), "Ok");
    EXPECT_NE(app.findText("Done"), nullptr) << "the second field's return key";
    // The second field still has the role here. Ending editing through the window takes it away,
    // and the keyboard goes without a call to the field itself.
    app.window()->endEditing(true);
    app.advance(0.3);
    EXPECT_FALSE(UIKeyboardIsVisible());
    NSNotificationCenter::defaultCenter()->removeObserver(observer);

    // Three pairs: the first tap slides the keyboard up, the move shows it again at the same
    // height with no hide between, and endEditing sends it off.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "UIKeyboardWillShowNotification window 352",
                       "UIKeyboardDidShowNotification window 352",
                       "UIKeyboardWillShowNotification window 352",
                       "UIKeyboardDidShowNotification window 352",
                       "UIKeyboardWillHideNotification window 568",
                       "UIKeyboardDidHideNotification window 568",
                   }));
}

}  // namespace keyboard_text_field_tests
