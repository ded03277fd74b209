// The form base: its keyboard toolbar on the platform's keyboard, the walk
// through the fields, the scroll view shortened while the keyboard is up,
// the offsets of both orientations and the observers of repeated activations.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Controllers/ORBFormViewController.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSValue.h"
#include "ScreenTest.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UISegmentedControl.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIToolbar.h"
#include "UIKit/UIWindow.h"

namespace screen_tests {
namespace {

// A form of three fields in a scroll view as tall as the view; it records
// where it was asked to scroll and how often it was asked for its fields.
class ThreeFieldForm : public ORBFormViewController {
public:
    // The three fields end up at y 40, 90 and 140 in the scroll view's own coordinates. They are
    // made whatever withFields says, so a form that hands the base no list still has real text
    // fields to focus.
    void viewDidLoad() override {
        ORBFormViewController::viewDidLoad();
        auto scroll = UIView::make<UIScrollView>(view()->bounds());
        view()->addSubview(scroll);
        for (int at = 0; at < 3; ++at) {
            auto field = UIView::make<UITextField>(CGRectMake(20, 40 + 50 * at, 200, 30));
            scroll->addSubview(field);
            fields.push_back(field);
        }
        // The base shortens and restores the view handed over here; without it the form would have
        // no scroll view to follow the keyboard.
        setScrollView(scroll);
    }
    // Counts each request, so a test can tell a list that was asked for again from one that was
    // kept.
    std::vector<std::shared_ptr<UIView>> createInputFieldsArray() override {
        ++listsMade;
        return withFields ? fields : std::vector<std::shared_ptr<UIView>>{};
    }
    // Answers for scrollToYPosition below, which notes every y in order: back() is the latest
    // request and size() tells how many came.
    bool respondsToScrollToYPosition() const override { return true; }
    void scrollToYPosition(const std::shared_ptr<NSNumber>& y) override { scrolls.push_back(y->doubleValue()); }

    bool withFields = true;
    int listsMade = 0;
    std::vector<std::shared_ptr<UIView>> fields;
    std::vector<double> scrolls;
};

// The begin rectangle carries only the keyboard's size, its origin being plain zero; the place
// comes from the end centre. A keyboard 216 high centred at y 372 has its top edge at 372 - 108 =
// 264.
std::shared_ptr<NSDictionary> keyboardInfo(CGSize size, CGPoint centre) {
    return NSDictionary::dictionaryWithPairs(
        {{NSStr(UIKeyboardFrameBeginUserInfoKey), valueWithCGRect(CGRectMake(0, 0, size.width, size.height))},
         {NSStr(UIKeyboardCenterEndUserInfoKey), valueWithCGPoint(centre)}});
}

// Holds the form that post, press and TearDown work on, so a test calls showForm before any of the
// helpers.
class FormBase : public ScreenTest {
protected:
    // The orientation belongs to the shared application and would carry over into the next test,
    // so it goes back to portrait first. Editing ends and the clock runs on while the form still
    // listens; only then are the observers taken off and the form let go, all before the base
    // fixture is torn down.
    void TearDown() override {
        UIApplication::sharedApplication()->setStatusBarOrientation(UIInterfaceOrientation::Portrait);
        if (form_) {
            form_->view()->endEditing(true);
            app_->advance(0.5);
            form_->deactivateKeyboardToolbarAndRegisterListening();
        }
        form_ = nullptr;
        ScreenTest::TearDown();
    }
    std::shared_ptr<ThreeFieldForm> showForm(bool withFields = true) {
        auto form = UIViewController::make<ThreeFieldForm>();
        // Set before the form is shown, so that no request for the field list can come before the
        // choice is made.
        form->withFields = withFields;
        show(form);
        form_ = form;
        return form;
    }
    // A keyboard notification of the form's window, as the platform posts it.
    void post(const NSNotificationName& name, CGSize size, CGPoint centre) {
        // The window goes along as the notification's object because the form reacts only to its
        // own window's keyboard. The half second after it lets the toolbar's move end, so callers
        // can check final frames and the flag set at the end.
        NSNotificationCenter::defaultCenter()->postNotificationName(name, form_->view()->window(),
                                                                    keyboardInfo(size, centre));
        app_->advance(0.5);
    }
    // Selects the segment and then calls the action by hand, in that order, since the action reads
    // the direction from the control: 0 is Previous, 1 is Next. It needs an activated form with
    // fields; without fields there is no control.
    void press(long segment) {
        auto control = form_->nextPreviousControl();
        control->setSelectedSegmentIndex(segment);
        form_->nextPrevious(*control);
        app_->advance(0.5);
    }

    std::shared_ptr<ThreeFieldForm> form_;
};

TEST_F(FormBase, BuildsTheToolbarBelowTheViewAndWalksTheFieldsBothWays) {
    auto form = showForm();
    form->activateKeyboardToolbarAndRegisterListening();
    auto toolbar = form->keyboardToolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_EQ(toolbar->superview(), form->view());
    EXPECT_EQ(toolbar->frame().origin.y, form->view()->frame().size.height) << "parked just below the view";
    EXPECT_EQ(toolbar->frame().size.width, form->view()->bounds().size.width);
    EXPECT_EQ(toolbar->frame().size.height, 44);
    EXPECT_EQ(toolbar->barStyle(), UIBarStyleBlackTranslucent);
    ASSERT_EQ(toolbar->items().size(), 3u);
    EXPECT_EQ(toolbar->items()[0]->customView(), form->nextPreviousControl());
    EXPECT_EQ(text(toolbar->items()[2]->title()), "Done");
    auto control = form->nextPreviousControl();
    EXPECT_TRUE(control->isMomentary());
    EXPECT_EQ(text(control->titleForSegmentAtIndex(0)), "Previous");
    EXPECT_EQ(text(control->titleForSegmentAtIndex(1)), "Next");
    for (const auto& field : form->fields) EXPECT_EQ(as<UITextField>(field)->delegate(), form);

    // Gives the walk a known start at the first field.
    ASSERT_TRUE(form->fields[0]->becomeFirstResponder());
    app_->advance(0.5);
    struct Step {
        long segment;
        int focused;
    };
    // Each step goes on from the field the last one focused. Next runs 1, 2 and wraps to 0;
    // Previous wraps from 0 to 2 and runs back to 0.
    for (const Step step : {Step{1, 1}, Step{1, 2}, Step{1, 0}, Step{0, 2}, Step{0, 1}, Step{0, 0}}) {
        SCOPED_TRACE(step.focused);
        press(step.segment);
        EXPECT_TRUE(form->fields[step.focused]->isFirstResponder());
        EXPECT_EQ(form->findFirstResponder(), form->fields[step.focused]);
        // The form asks for the field's top less 8 points: the third field, at y 140, gives 132.
        EXPECT_EQ(form->scrolls.back(), 40 + 50 * step.focused - 8);
    }

    // Return selects Next and then none: no focus moves, the break stays out.
    EXPECT_FALSE(form->textFieldShouldReturn(*as<UITextField>(form->fields[0])));
    EXPECT_TRUE(form->fields[0]->isFirstResponder());
    EXPECT_EQ(control->selectedSegmentIndex(), UISegmentedControlNoSegment);

    // With nothing being edited, Next starts at the first field and Previous at the last.
    form->view()->endEditing(true);
    app_->advance(0.5);
    EXPECT_EQ(form->findFirstResponder(), nullptr);
    press(0);
    EXPECT_TRUE(form->fields[2]->isFirstResponder());
    form->view()->endEditing(true);
    app_->advance(0.5);
    press(1);
    EXPECT_TRUE(form->fields[0]->isFirstResponder());
}

TEST_F(FormBase, AFormWithoutFieldsGetsOnlyDoneWhichStillEndsEditing) {
    auto form = showForm(false);
    form->activateKeyboardToolbarAndRegisterListening();
    auto toolbar = form->keyboardToolbar();
    ASSERT_TRUE(toolbar);
    EXPECT_FALSE(form->nextPreviousControl());
    // Without the Previous/Next control the bar has one item fewer, so Done moves from index 2 to
    // index 1.
    ASSERT_EQ(toolbar->items().size(), 2u);
    EXPECT_EQ(text(toolbar->items()[1]->title()), "Done");
    // Return must cope with the missing control and still keep the line break out.
    EXPECT_FALSE(form->textFieldShouldReturn(*as<UITextField>(form->fields[1])));
    ASSERT_TRUE(form->fields[1]->becomeFirstResponder());
    form->dismissKeyboard(nullptr);
    EXPECT_FALSE(form->fields[1]->isFirstResponder());
}

TEST_F(FormBase, FollowsTheKeyboardWithTheOffsetOfTheOrientation) {
    auto form = showForm();
    form->activateKeyboardToolbarAndRegisterListening();
    auto toolbar = form->keyboardToolbar();
    auto scroll = form->scrollView();
    // The height expected after each hide. The restored scroll view is compared with the view's
    // height, not with a height remembered from before the keyboard came.
    const CGFloat viewHeight = form->view()->frame().size.height;
    ASSERT_GE(scroll->frame().size.height, viewHeight);
    // Notifications only, without a field being edited: the screen is asked
    // to scroll to 0 - 8.

    const struct {
        UIInterfaceOrientation orientation;
        // The offset taken off the keyboard's place on the way up. Only upright portrait has 64;
        // upside-down portrait shares the 32 of landscape.
        CGFloat top;
    } cases[] = {
        {UIInterfaceOrientation::Portrait, 64},
        {UIInterfaceOrientation::PortraitUpsideDown, 32},
        {UIInterfaceOrientation::LandscapeLeft, 32},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.top);
        // Only the application's status bar orientation changes, the view is not turned; both
        // static padding methods follow it.
        UIApplication::sharedApplication()->setStatusBarOrientation(entry.orientation);
        EXPECT_EQ(ORBFormViewController::viewsPaddingTopComparedToWindow(), entry.top);
        EXPECT_EQ(ORBFormViewController::viewsPaddingComparedToWindow(), entry.top + (entry.top == 64 ? 50 : 0));
        // A keyboard 216 high centred at (160, 372): the bar sits on it.
        form->setKeyboardToolbarShouldHide(false);
        post(UIKeyboardWillShowNotification, CGSizeMake(320, 216), CGPointMake(160, 372));
        // Keyboard top, less the offset, less the bar's own 44: 264 - 64 - 44 = 156 in portrait
        // and 264 - 32 - 44 = 188 in the other two.
        const CGFloat y = 372 - 108 - entry.top - 44;
        EXPECT_EQ(toolbar->frame(), CGRectMake(0, y, 320, 44));
        EXPECT_EQ(toolbar->alpha(), 1);
        EXPECT_EQ(scroll->frame().size.height, y) << "shortened to the bar's place";
        EXPECT_TRUE(form->isKeyboardToolbarShouldHide()) << "set when the move ends";
        EXPECT_EQ(form->scrolls.back(), -8);

        // The way down: without the offset, and a half point stays (not made whole).
        post(UIKeyboardWillHideNotification, CGSizeMake(320, 216), CGPointMake(160, 371.5));
        // 219.5 in every orientation, as no offset is taken off here.
        EXPECT_EQ(toolbar->frame(), CGRectMake(0, 371.5 - 108 - 44, 320, 44));
        EXPECT_EQ(toolbar->alpha(), 0);
        EXPECT_EQ(scroll->frame().size.height, viewHeight) << "restored";
        EXPECT_EQ(form->scrolls.back(), 0);
    }
}

// The flag decides what a hide does. textFieldShouldBeginEditing clears it, so the hide that
// follows must not lower the bar, as it would in the test above.
TEST_F(FormBase, AHideWhileAFieldBeginsEditingLeavesTheToolbarAndTheScrollView) {
    auto form = showForm();
    form->activateKeyboardToolbarAndRegisterListening();
    auto toolbar = form->keyboardToolbar();
    ASSERT_TRUE(form->fields[0]->becomeFirstResponder());
    app_->advance(0.5);
    // Taken while the keyboard is up, as the state the later hide has to leave alone.
    const CGRect up = toolbar->frame();
    const CGFloat shortened = form->scrollView()->frame().size.height;
    // Asked directly, without moving the focus, so that the cleared flag alone is tested.
    EXPECT_TRUE(form->textFieldShouldBeginEditing(*as<UITextField>(form->fields[2])));
    EXPECT_FALSE(form->isKeyboardToolbarShouldHide());
    post(UIKeyboardWillHideNotification, CGSizeMake(320, 216), CGPointMake(160, 372));
    EXPECT_EQ(toolbar->frame(), up);
    EXPECT_EQ(toolbar->alpha(), 1);
    EXPECT_EQ(form->scrollView()->frame().size.height, shortened);
}

TEST_F(FormBase, ActivatesOnceAndBuildsItsListAgainAfterADeactivation) {
    auto form = showForm();
    testing::internal::CaptureStderr();
    form->deactivateKeyboardToolbarAndRegisterListening();  // inactive: only the line
    EXPECT_NE(testing::internal::GetCapturedStderr().find("deactivateKeyboardToolbarAndRegisterListening"),
              std::string::npos);
    EXPECT_FALSE(form->isHasBeenActivated());

    form->activateKeyboardToolbarAndRegisterListening();
    // The second call must add nothing: a doubled set of observers would record two scrolls for
    // the one keyboard below.
    form->activateKeyboardToolbarAndRegisterListening();
    EXPECT_TRUE(form->isHasBeenActivated());
    // Holding the old toolbar keeps it alive after the form drops it, so its superview can be
    // checked, and the new toolbar cannot turn up at the same address in the comparison further
    // down.
    const auto first = form->keyboardToolbar();
    post(UIKeyboardWillShowNotification, CGSizeMake(320, 216), CGPointMake(160, 372));
    EXPECT_EQ(form->scrolls.size(), 1u) << "one set of observers";
    // Another window's keyboard is not this form's.
    NSNotificationCenter::defaultCenter()->postNotificationName(
        UIKeyboardWillShowNotification, UIView::make<UIWindow>(CGRectMake(0, 0, 320, 480)),
        keyboardInfo(CGSizeMake(320, 216), CGPointMake(160, 100)));
    // Gives a wrongly started move the time to show itself before the count is checked.
    app_->advance(0.5);
    EXPECT_EQ(form->scrolls.size(), 1u);

    form->deactivateKeyboardToolbarAndRegisterListening();
    EXPECT_FALSE(form->keyboardToolbar());
    EXPECT_FALSE(form->nextPreviousControl());
    EXPECT_TRUE(form->inputFields().empty());
    EXPECT_FALSE(first->superview());
    // Same window and same keyboard as the first post, so only the missing observers can explain
    // the unchanged count.
    post(UIKeyboardWillShowNotification, CGSizeMake(320, 216), CGPointMake(160, 372));
    EXPECT_EQ(form->scrolls.size(), 1u) << "no longer listening";

    const int lists = form->listsMade;
    form->activateKeyboardToolbarAndRegisterListening();
    // Compared as greater, not as one more, because how often an activation asks is left open.
    EXPECT_GT(form->listsMade, lists) << "the field list is asked for again";
    EXPECT_NE(form->keyboardToolbar(), first);
    EXPECT_EQ(form->inputFields().size(), 3u);
    post(UIKeyboardWillShowNotification, CGSizeMake(320, 216), CGPointMake(160, 372));
    // One scroll from each activation: the second set of observers works and nothing of the first
    // is left to add a third.
    EXPECT_EQ(form->scrolls.size(), 2u);
}

}  // namespace
}  // namespace screen_tests
