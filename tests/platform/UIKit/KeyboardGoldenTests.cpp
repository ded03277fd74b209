// The screen of a small form with the keyboard up: a title, a rounded-rect
// field that shows its placeholder while empty and editing, and the keyboard
// with its e-mail keys and a "Next" return key at the bottom. Then the
// keyboard alone on its digits and punctuation plane and as a phone pad.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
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

// Renders a one-field form in a simulated app and compares its screen with stored images. Each
// test first registers the delegate class by name, then starts its own app under that name, which
// builds the window and the field. The test takes the field back from the delegate, taps it to
// raise the keyboard and advances the app's clock before taking a snapshot. One test compares the
// whole screen, the other crops it to the keyboard.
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
        field->setAutocapitalizationType(UITextAutocapitalizationType::None);
        window_->addSubview(field);
        window_->makeKeyAndVisible();
        return true;
    }

    // Set during launch, so it is null until the app has started; the tests read it only after
    // constructing their app.
    std::shared_ptr<UITextField> field;

private:
    std::shared_ptr<UIWindow> window_;
};

void registerForm() {
    // Both tests call this first, so either can run alone or in any order, while the class is
    // registered once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "KeyboardGoldenForm", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FormDelegate>();
                         }});
    });
}

TEST(KeyboardGolden, FormWithARoundedRectFieldShowingItsPlaceholderAndTheKeyboardUp) {
    registerForm();
    // The status bar shows the time: a pinned date, zone and locale keep the frame still.
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    // Declared before the app, so it is destroyed after it: the zone and locale stay pinned for
    // the app's whole life, and are reset even when the assertion below returns early.
    struct Restore {
        ~Restore() {
            NSTimeZone::setDefaultTimeZone(nullptr);
            NSLocale::setCurrentLocale(nullptr);
        }
    } restore;
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(1773481260);  // 14 March 2026, 09:41 UTC
    UITestApp app("KeyboardGoldenForm", options);
    app.tap(app.delegateAs<FormDelegate>()->field);
    app.advance(0.3);
    ASSERT_TRUE(UIKeyboardIsVisible());
    EXPECT_TRUE(matchesGolden(app.snapshot(), goldenPath("keyboard-form")));
}

// The keyboard's own area of the screen (scale 2).
CGImageRef keyboardArea(const CGImageRef& screen) {
    // The frame is in points and the image in pixels, so a keyboard top at y 352 starts the crop
    // at pixel row 704.
    const CGRect frame = UIKeyboardFrame();
    return CGImageCreateWithImageInRect(screen,
                                        CGRectMake(0, frame.origin.y * 2, frame.size.width * 2, frame.size.height * 2));
}

TEST(KeyboardGolden, TheDigitsPlaneAndThePhonePad) {
    registerForm();
    struct Case {
        UIKeyboardType type;
        const char* planeKey;
        const char* golden;
    };
    const std::vector<Case> cases = {
        {UIKeyboardType::Default, "123", "keyboard-numbers"},
        {UIKeyboardType::PhonePad, nullptr, "keyboard-phone-pad"},
    };
    UITestApp app("KeyboardGoldenForm");
    const auto field = app.delegateAs<FormDelegate>()->field;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        // Set while the field is not editing, because the keys are chosen when it becomes first
        // responder.
        field->setKeyboardType(c.type);
        field->setReturnKeyType(UIReturnKeyType::Done);
        app.tap(field);
        app.advance(0.3);
        if (c.planeKey) {
            // Iterates over a copy, since tapping the plane key changes the window's keys during
            // the loop.
            for (const auto& key : std::vector<std::shared_ptr<UIView>>(UIKeyboardWindow()->subviews())) {
                if (const auto title = UITestApp::textOf(*key); title && title->text() == c.planeKey) app.tap(key);
            }
        }
        // The crop leaves out the status bar, so this test needs no pinned time.
        EXPECT_TRUE(matchesGolden(keyboardArea(app.snapshot()), goldenPath(c.golden)));
        // Ends editing so that the next case's tap begins it again and picks up the new keyboard
        // type.
        field->resignFirstResponder();
        app.advance(0.3);
    }
}

}  // namespace keyboard_golden_tests
