// The toolbar that rides on the keyboard, end to end on the 3.5-inch screen:
// a form screen under a navigation bar builds a black translucent toolbar with
// a momentary Previous/Next control, a flexible space and a bordered Done
// item, observes the keyboard's will-show and will-hide with its window as the
// sender, and places the toolbar from the notification's begin-frame size and
// end centre less the 64 points of status and navigation bar above the
// screen's view. The toolbar's bottom then meets the keyboard's top edge on
// the screen, and Previous/Next and Done move and end the editing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "QuartzCore/CALayer.h"
#include "UIKeyboard.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIViewAnimationOptions.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"
#include "platform/UIKit/KeyboardToolbarParts.h"

namespace toolbar_keyboard_tests {

using controller_log::ControllerLogTest;
using controller_log::rootMaker;

// A form screen moves its toolbar in answer to keyboard notifications, and the tests check where
// the bar comes to rest and which field has the focus. activate() has to run once the form is in a
// window, because it filters the notifications by that window; it also builds the toolbar that
// both keyboard handlers move. From then on a tap on a field leads to keyboardWillShow, and a tap
// on Previous/Next goes through nextPrevious() to another field's becomeFirstResponder().
// deactivate() removes the observers before the app is torn down.
constexpr CGFloat kPaddingTop = 64;
constexpr CGFloat kToolbarHeight = 44;

// The key must be present and hold an NSValue, since the result is dereferenced at once.
CGRect rectInfo(const NSNotification& notification, const NSStringConstant& key) {
    return CGRectValue(*as<NSValue>(notification.userInfo()->objectForKey(NSStr(key.c_str()))));
}
CGPoint pointInfo(const NSNotification& notification, const char* key) {
    return CGPointValue(*as<NSValue>(notification.userInfo()->objectForKey(NSStr(key))));
}

// Three fields in a column and the keyboard toolbar that walks them.
class FormScreen : public UIViewController, public UITextFieldDelegate {
public:
    void viewDidLoad() override {
        UIViewController::viewDidLoad();
        view()->setBackgroundColor(UIColor::whiteColor());
        for (int i = 0; i < 3; ++i) {
            auto field = UIView::make<UITextField>(CGRectMake(20, 20 + 50 * i, 280, 31));
            field->setBorderStyle(UITextBorderStyle::RoundedRect);
            // self() is cast across to the delegate base, which shares ownership with the
            // controller. The screen overrides none of the delegate's methods, so their defaults
            // apply.
            field->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(self()));
            view()->addSubview(field);
            // The order here is the order in which Previous/Next walks the fields.
            fields.push_back(field);
        }
    }
    void activate() {
        auto center = NSNotificationCenter::defaultCenter();
        // A null sender would mean no filter at all, so the view must be in its window by now.
        const id window = view()->window();
        center->addObserver(
            self(), [this](const std::shared_ptr<NSNotification>& n) { keyboardWillShow(*n); },
            UIKeyboardWillShowNotification, window);
        center->addObserver(
            self(), [this](const std::shared_ptr<NSNotification>& n) { keyboardWillHide(*n); },
            UIKeyboardWillHideNotification, window);
        buildToolbar();
    }
    // The observer lambdas hold a plain this, so they have to be removed while the form is alive.
    void deactivate() { NSNotificationCenter::defaultCenter()->removeObserver(self()); }

    void buildToolbar() {
        // The end is forced, so a field's delegate could not keep the keyboard up.
        auto done = UIBarButtonItem::initWithTitle(
            "Done", UIBarButtonItemStyleBordered, self(),
            "dismissKeyboard:", [this](const id&, const id&, const id&) { view()->endEditing(true); });
        control = keyboard_toolbar_parts::makePreviousNext();
        control->addTarget(
            self(), "nextPrevious:", UIControlEventValueChanged,
            [this](const id&, const id& sender, const id&) { nextPrevious(*as<UISegmentedControl>(sender)); });
        toolbar = keyboard_toolbar_parts::makeKeyboardToolbar(view()->bounds().size.width, control, done);
        const CGRect viewFrame = view()->frame();
        // The view's height as y puts the bar's top edge just under the view's bottom, out of
        // sight until the keyboard comes.
        toolbar->setFrame(CGRectMake(viewFrame.origin.x, viewFrame.size.height, toolbar->frame().size.width,
                                     toolbar->frame().size.height));
        view()->addSubview(toolbar);
    }
    void nextPrevious(UISegmentedControl& sender) {
        const auto count = static_cast<long>(fields.size());
        long current = -1;
        for (long i = 0; i < count; ++i) {
            if (fields[static_cast<std::size_t>(i)]->isFirstResponder()) current = i;
        }
        // With no field focused there is nothing to move from; the tap is not recorded either.
        if (current < 0) return;
        // Read during the action: a momentary control has no selected segment once the tap is
        // over.
        selections.push_back(sender.selectedSegmentIndex());
        // Both ways wrap round. With three fields, Next from 2 gives 3 % 3 = 0, and Previous from
        // 0 gives (0 + 3 - 1) % 3 = 2. Adding count first keeps the left side from being -1, whose
        // remainder in C++ is -1 and no valid index.
        const long target = sender.selectedSegmentIndex() == 1 ? (current + 1) % count : (current + count - 1) % count;
        fields[static_cast<std::size_t>(target)]->becomeFirstResponder();
    }
    void keyboardWillShow(const NSNotification& notification) {
        const CGSize keyboard = rectInfo(notification, UIKeyboardFrameBeginUserInfoKey).size;
        const CGPoint centre = pointInfo(notification, UIKeyboardCenterEndUserInfoKey.c_str());
        ++shows;
        // The bar stays usable while it moves: Previous/Next re-post
        // will-show and start this animation again.
        const UIViewAnimationOptions options =
            UIViewAnimationOptionLayoutSubviews | UIViewAnimationOptionAllowUserInteraction;
        UIView::animateWithDuration(
            0.3, 0, options,
            [=, this] {
                // Undoes the 0 that keyboardWillHide leaves behind.
                toolbar->setAlpha(1);
                // The end centre less half the height is the keyboard's top edge on the screen.
                // Taking off kPaddingTop turns that into the view's coordinates, and the bar's own
                // height puts its bottom on that edge.
                const CGFloat y = centre.y - keyboard.height * 0.5 - kPaddingTop - toolbar->frame().size.height;
                toolbar->setFrame(CGRectIntegral(CGRectMake(
                    centre.x - keyboard.width * 0.5, y, toolbar->frame().size.width, toolbar->frame().size.height)));
            },
            {});
    }
    void keyboardWillHide(const NSNotification& notification) {
        const CGSize keyboard = rectInfo(notification, UIKeyboardFrameBeginUserInfoKey).size;
        const CGPoint centre = pointInfo(notification, UIKeyboardCenterEndUserInfoKey.c_str());
        UIView::animateWithDuration(0.3, [=, this] {
            toolbar->setAlpha(0);
            // kPaddingTop is not taken off here. With the keyboard's end centre at 588, y is 588 -
            // 108 - 44 = 436 in the view, which is 500 on the screen and so below its 480 points.
            toolbar->setFrame(CGRectMake(centre.x - keyboard.width * 0.5,
                                         centre.y - keyboard.height * 0.5 - toolbar->frame().size.height,
                                         toolbar->frame().size.width, toolbar->frame().size.height));
        });
    }

    std::vector<std::shared_ptr<UITextField>> fields;
    std::shared_ptr<UIToolbar> toolbar;
    std::shared_ptr<UISegmentedControl> control;
    std::vector<long> selections;
    int shows = 0;
};

class KeyboardToolbarTest : public ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        form = UIViewController::make<FormScreen>();
        // Set before the app is made, so that the form is the app's root screen. The lambda keeps
        // its own shared reference to the form.
        rootMaker() = [form = form] { return UINavigationController::makeWithRootViewController(form); };
        UITestApp::Options options;
        options.screen = UIEmulatedScreen::Phone35Inch;
        app = std::make_unique<UITestApp>("ScreenTestsApp", options);
        // Gives the app time to put the form in its window, which activate() reads.
        app->advance(0.5);
        form->activate();
    }
    void TearDown() override {
        // Goes first, while the app and the window the observers were registered with still exist.
        form->deactivate();
        app.reset();
        ControllerLogTest::TearDown();
    }
    // The toolbar's frame on the screen, as it shows now.
    CGRect toolbarOnScreen() const { return form->toolbar->convertRectToView(form->toolbar->bounds(), nullptr); }

    std::shared_ptr<FormScreen> form;
    std::unique_ptr<UITestApp> app;
};

TEST_F(KeyboardToolbarTest, SitsOnTheKeyboardsTopEdge) {
    // The arithmetic in keyboardWillShow rests on this offset, so the test stops here if it
    // differs.
    ASSERT_EQ(form->view()->convertPointToView(CGPointZero, nullptr), CGPointMake(0, kPaddingTop))
        << "the screen's view starts under the status and navigation bars";
    // The view is 480 - 64 = 416 points high.
    EXPECT_EQ(form->toolbar->frame(), CGRectMake(0, 416, 320, kToolbarHeight)) << "parked below the view";
    app->tap(form->fields[0]);
    app->advance(0.5);
    ASSERT_TRUE(form->fields[0]->isFirstResponder());
    // A wrong sender in the filter would leave this at 0, and the bar would stay parked.
    EXPECT_EQ(form->shows, 1) << "heard through the window filter";
    const CGRect keyboard = UIKeyboardFrame();
    EXPECT_EQ(keyboard, CGRectMake(0, 480 - 216, 320, 216));
    // 372 (the end centre) - 108 - 64 - 44 = 156 in the view: 220 on the
    // screen, the keyboard's top (264) less the toolbar's height.
    EXPECT_EQ(form->toolbar->frame(), CGRectMake(0, 156, 320, kToolbarHeight));
    EXPECT_EQ(CGRectGetMaxY(toolbarOnScreen()), keyboard.origin.y);
    // The model frame takes its final value as soon as the animation starts; the presentation
    // layer tells whether the slide has really arrived. Its position is the bar's centre, 156 + 22
    // = 178.
    EXPECT_EQ(form->toolbar->layer()->presentationLayer()->position().y, 156 + kToolbarHeight / 2);
    EXPECT_EQ(form->toolbar->alpha(), 1);
}

TEST_F(KeyboardToolbarTest, PreviousAndNextWalkTheFieldsRoundAndDoneEnds) {
    app->tap(form->fields[0]);
    app->advance(0.5);
    // Segment centres: the control is 6 points in and two equal segments wide.
    const CGRect control = form->control->convertRectToView(form->control->bounds(), nullptr);
    const CGPoint previous = CGPointMake(control.origin.x + control.size.width / 4, CGRectGetMidY(control));
    const CGPoint next = CGPointMake(control.origin.x + control.size.width * 3 / 4, CGRectGetMidY(control));
    struct Step {
        CGPoint tap;
        std::size_t focused;
    };
    // Starting from field 0, the third step wraps past the last field and the fourth wraps back
    // past the first.
    const Step steps[] = {{next, 1}, {next, 2}, {next, 0}, {previous, 2}, {previous, 1}};
    for (const auto& step : steps) {
        app->tap(step.tap);
        // Shorter than the 0.3-second slide, so the next tap can land while the animation is still
        // running.
        app->advance(0.1);
        EXPECT_TRUE(form->fields[step.focused]->isFirstResponder()) << "expected field " << step.focused;
        EXPECT_EQ(form->control->selectedSegmentIndex(), UISegmentedControlNoSegment);
    }
    // Three taps on Next, then two on Previous, as the action saw them.
    EXPECT_EQ(form->selections, (std::vector<long>{1, 1, 1, 0, 0}));
    EXPECT_EQ(CGRectGetMaxY(toolbarOnScreen()), UIKeyboardFrame().origin.y) << "the keyboard stayed up";

    // Done ends the editing; the keyboard and the toolbar go down together.
    auto done = form->toolbar->items().back();
    app->tap(done->view());
    // Long enough for the 0.3-second slide and fade to finish.
    app->advance(0.5);
    for (const auto& field : form->fields) EXPECT_FALSE(field->isFirstResponder());
    EXPECT_FALSE(UIKeyboardIsVisible());
    EXPECT_EQ(form->toolbar->alpha(), 0);
    EXPECT_EQ(form->toolbar->frame().origin.y, 480 - kToolbarHeight);
}

}  // namespace toolbar_keyboard_tests
