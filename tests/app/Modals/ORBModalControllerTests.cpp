// The modal overlay base: factories and the reference list, the view tree it
// lays over the window, the fade and the bounce at virtual times, closing by
// the backdrop, parity of the container, fitting the box to the text, the
// keyboard shift, and the bad inputs (a missing nib, an empty nib, a nib that
// connects its owner's view).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Misc/VKFullscreenVC.h"
#include "Modals/ORBModalController.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CALayer.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"
#include "app/Misc/KitViewTestApp.h"

namespace orb_modal_tests {

using kit_view_tests::KitViewTestApp;
using kit_view_tests::rectText;

// A dialog of its own class, to show that the factories make the receiving class.
class FormDialog : public ORBModalController {
public:
    std::string className() const override { return "ORBTestFormDialog"; }
    int hooks = 0;
    std::string titleSeen;
    bool viewDidLoadFromModalViewControllerForNibName(const std::shared_ptr<NSString>& name) override {
        ++hooks;
        titleSeen = name->text() + " " + (messageTitle() ? messageTitle()->text() : "nil");
        return true;
    }

protected:
    FormDialog() = default;
};

void registerTestDialogs() {
    static std::once_flag once;
    std::call_once(once,
                   [] { NSRegisterClass({.name = "ORBTestFormDialog", .superclassName = "ORBModalController"}); });
}

bool listHolds(const ORBModalController* modal) {
    auto list = ORBModalController::references();
    for (std::size_t i = 0; i < list->count(); ++i)
        if (list->objectAtIndex(i).get() == modal) return true;
    return false;
}

double scaleOf(const std::shared_ptr<UIView>& view) { return view->layer()->presentationLayer()->transform().m11; }

class ORBModalControllerTest : public ::testing::Test {
protected:
    void SetUp() override { registerTestDialogs(); }
    KitViewTestApp app;
};

TEST_F(ORBModalControllerTest, FactoryOfASubclassShowsItAndTheListKeepsIt) {
    std::weak_ptr<FormDialog> weak;
    {
        auto dialog = ORBModalController::showNibName<FormDialog>(NSStr("ORBTestFormDialog"), nullptr, NSStr("Title"),
                                                                  NSStr("Text"), 7);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->className(), "ORBTestFormDialog");
        EXPECT_EQ(dialog->hooks, 1);
        EXPECT_EQ(dialog->titleSeen, "ORBTestFormDialog Title");
        EXPECT_EQ(dialog->retriveType(), 7);
        weak = dialog;
    }
    auto dialog = weak.lock();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(listHolds(dialog.get()));
    dialog->saveReference();
    EXPECT_EQ(ORBModalController::references()->count(), 1u);

    // Root view (the nib's view outlet did not replace it) over the key
    // window below the status bar: backdrop, tap-to-close button, then the box.
    auto root = dialog->view();
    EXPECT_EQ(root->window(), app.window());
    EXPECT_EQ(rectText(root->convertRectToView(root->bounds(), nullptr)), "(0 20; 320 548)");
    ASSERT_EQ(root->subviews().size(), 3u);
    EXPECT_NE(as<UIImageView>(root->subviews()[0]), nullptr);
    EXPECT_NE(as<UIButton>(root->subviews()[1]), nullptr);
    EXPECT_EQ(rectText(root->subviews()[1]->frame()), "(0 0; 320 548)");
    EXPECT_EQ(root->subviews()[2], dialog->containerAndShadowView());
    EXPECT_EQ(dialog->contentView()->superview(), dialog->maskView());
    // 281 x 151 centred: CGRectIntegral gives 282 x 152, and the content
    // keeps that parity.
    EXPECT_EQ(rectText(dialog->containerAndShadowView()->frame()), "(19 198; 282 152)");
    EXPECT_EQ(rectText(dialog->contentView()->frame()), "(0 0; 282 152)");

    dialog.reset();
    // Closed from inside the box by its own button: fades, then leaves.
    auto held = weak.lock();
    app.tap(held->contentView()->subviews()[1]);
    held.reset();
    app.advance(0.25);
    EXPECT_FALSE(weak.expired());
    app.advance(0.3);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(ORBModalController::references()->count(), 0u);
}

TEST_F(ORBModalControllerTest, FadesTheBackdropInAndBouncesTheBox) {
    auto dialog = ORBModalController::showView(UIView::make(CGRectMake(0, 0, 200, 100)));
    auto container = dialog->containerAndShadowView();
    auto bounce = container->layer()->animationForKey("transform");
    ASSERT_NE(bounce, nullptr);
    EXPECT_EQ(bounce->duration(), 0.5);
    EXPECT_FALSE(bounce->isRemovedOnCompletion());

    app.advance(0.01);
    EXPECT_NEAR(scaleOf(container), 0.5, 0.02);
    EXPECT_LT(container->layer()->presentationLayer()->opacity(), 0.1f);
    app.advance(0.5 / 3 - 0.01);
    EXPECT_NEAR(scaleOf(container), 1.25, 0.02);
    app.advance(0.5 / 3);
    EXPECT_NEAR(scaleOf(container), 0.9, 0.02);
    app.advance(0.5 / 3 + 0.05);
    EXPECT_NEAR(scaleOf(container), 1.0, 1e-9);
    EXPECT_EQ(container->layer()->presentationLayer()->opacity(), 1.0f);
    dialog->remove();
    app.advance(0.6);
}

TEST_F(ORBModalControllerTest, BackdropTapClosesAndASecondRemoveChangesNothing) {
    std::weak_ptr<ORBModalController> weak;
    {
        auto dialog = ORBModalController::showView(UIView::make(CGRectMake(0, 0, 200, 100)));
        weak = dialog;
    }
    app.advance(0.6);
    auto root = weak.lock()->view();
    app.tap(CGPointMake(10, 40));  // outside the box
    app.advance(0.25);
    EXPECT_GT(root->layer()->presentationLayer()->opacity(), 0.1f);
    EXPECT_LT(root->layer()->presentationLayer()->opacity(), 0.9f);
    EXPECT_FALSE(weak.expired());
    weak.lock()->remove();  // a button pressed during the fade
    // The second fade replaces the first, whose end destroys the dialog at
    // once; the second fade's end, later, finds nothing left to do.
    app.advance(0.1);
    EXPECT_EQ(root->window(), nullptr);
    EXPECT_EQ(ORBModalController::references()->count(), 0u);
    app.advance(0.5);
    EXPECT_TRUE(weak.expired());
}

TEST_F(ORBModalControllerTest, RoundedCornersAndShadowWhenAsked) {
    auto plain = ORBModalController::showNibName(NSStr("ORBTestFormDialog"), nullptr);
    auto rounded =
        ORBModalController::showNibNameWithRoundedCornersAndShadow(NSStr("ORBTestFormDialog"), nullptr, true);
    ASSERT_TRUE(plain && rounded);
    EXPECT_TRUE(rounded->addRoundedCorderAndShadow());
    EXPECT_EQ(rounded->containerAndShadowView()->layer()->cornerRadius(), 8);
    EXPECT_EQ(rounded->containerAndShadowView()->layer()->shadowRadius(), 8);
    EXPECT_EQ(rounded->containerAndShadowView()->layer()->shadowOpacity(), 1.0f);
    EXPECT_EQ(rounded->maskView()->layer()->cornerRadius(), 8);
    EXPECT_TRUE(rounded->maskView()->clipsToBounds());
    EXPECT_EQ(plain->containerAndShadowView()->layer()->cornerRadius(), 0);
    EXPECT_FALSE(plain->maskView()->clipsToBounds());
    EXPECT_TRUE(plain->maskView()->backgroundColor()->isEqual(UIColor::clearColor()));
    plain->remove();
    rounded->remove();
    app.advance(0.6);
    EXPECT_EQ(ORBModalController::references()->count(), 0u);
}

TEST_F(ORBModalControllerTest, ContainerParityFollowsItsCurrentBounds) {
    auto dialog = ORBModalController::showView(UIView::make(CGRectMake(0, 0, 200, 100)));
    struct Case {
        CGFloat width, height;
        const char* bounds;
    };
    // Current bounds 200 x 100, then each case's result in turn.
    for (const auto& c : {Case{201, 100, "(0 0; 202 100)"}, Case{210, 51, "(0 0; 210 52)"},
                          Case{150.5, 80.9, "(0 0; 150.5 80.9)"}, Case{0, 0, "(0 0; 0 0)"}}) {
        dialog->setBoundsOfContainer(CGRectMake(0, 0, c.width, c.height));
        EXPECT_EQ(rectText(dialog->containerAndShadowView()->bounds()), c.bounds) << c.width << " x " << c.height;
        EXPECT_EQ(rectText(dialog->maskView()->frame()), c.bounds);
        EXPECT_EQ(rectText(dialog->contentView()->frame()), c.bounds);
    }
    dialog->remove();
    app.advance(0.6);
}

TEST_F(ORBModalControllerTest, AdjustViewToTextFitsTheBoxToTheMessage) {
    auto dialog = ORBModalController::showNibName<FormDialog>(NSStr("ORBTestFormDialog"), nullptr);
    auto box = dialog->messageBoxView();
    auto label = dialog->messageText();
    ASSERT_TRUE(box && label);
    // Box 200 high, label 40: 160 of chrome. A short text takes at least 55,
    // so 215 high at round(100 - 107.5) = -8 (halves away from zero).
    label->setText("Short");
    dialog->adjustViewToText();
    EXPECT_EQ(rectText(box->frame()), "(0 -8; 281 215)");
    EXPECT_EQ(rectText(label->frame()), "(10 10; 261 40)");

    // A long text: its wrapped height in the label's font and width.
    box->setFrame(CGRectMake(0, 0, 281, 200));
    auto text = NSStr(
        "Your booking has changed. Please check the new departure time of every flight "
        "in the list before you go to the airport, and ask us if anything is unclear.");
    label->setText(text);
    const CGFloat textHeight =
        sizeWithFont(*text, label->font(), CGSizeMake(261, 9999), NSLineBreakByWordWrapping).height;
    ASSERT_GT(textHeight, 55);
    dialog->adjustViewToText();
    EXPECT_EQ(box->frame().size.height, std::round(160 + textHeight));
    EXPECT_EQ(box->frame().origin.y, std::round(100 - (160 + textHeight) * 0.5));
    dialog->remove();
    app.advance(0.6);
}

TEST_F(ORBModalControllerTest, MovesUpWithTheKeyboardAndBack) {
    auto content = UIView::make(CGRectMake(0, 0, 280, 200));
    auto field = UIView::make<UITextField>(CGRectMake(20, 80, 240, 31));
    content->addSubview(field);
    auto dialog = ORBModalController::showView(content);
    auto container = dialog->containerAndShadowView();
    app.advance(0.6);
    EXPECT_EQ(container->center().y, 274);

    app.tap(field);
    EXPECT_TRUE(dialog->keyboardVisible());
    app.advance(0.4);
    // The keyboard covers 216 of the root view's 548 points.
    EXPECT_EQ(container->center().y, 166);

    // A second will-show without a hide moves nothing.
    auto info = NSDictionary::dictionaryWithPairs(
        {{NSStr(UIKeyboardFrameEndUserInfoKey), valueWithCGRect(CGRectMake(0, 268, 320, 300))}});
    NSNotificationCenter::defaultCenter()->postNotificationName(UIKeyboardWillShowNotification, nullptr, info);
    app.advance(0.4);
    EXPECT_EQ(container->center().y, 166);

    field->resignFirstResponder();
    EXPECT_FALSE(dialog->keyboardVisible());
    app.advance(0.4);
    EXPECT_EQ(container->center().y, 274);

    // Once closed, the dialog hears the keyboard no more.
    dialog->remove();
    app.advance(0.6);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIKeyboardWillShowNotification, nullptr, info);
    EXPECT_FALSE(dialog->keyboardVisible());
}

TEST_F(ORBModalControllerTest, BadNibsRaiseShowNothingOrAnEmptyDialog) {
    // A missing interface file raises the loader's exception and leaves nothing over the window.
    try {
        ORBModalController::showNibName(NSStr("NoSuchDialog"), nullptr);
        ADD_FAILURE() << "a missing nib must raise";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name(), NSInternalInconsistencyException);
        EXPECT_NE(std::string(error.what()).find("NoSuchDialog"), std::string::npos);
    }
    EXPECT_EQ(app.window()->subviews().size(), 0u);
    EXPECT_EQ(ORBModalController::references()->count(), 0u);

    testing::internal::CaptureStderr();
    EXPECT_EQ(ORBModalController::showNibName(nullptr, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no nib name"), std::string::npos);
    EXPECT_EQ(app.window()->subviews().size(), 0u);
    EXPECT_EQ(ORBModalController::references()->count(), 0u);

    std::weak_ptr<ORBModalController> weak = ORBModalController::showNibName(NSStr("ORBTestEmptyDialog"), nullptr);
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->contentView(), nullptr);
    app.advance(0.6);
    app.tap(CGPointMake(160, 300));
    app.advance(0.6);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(app.window()->subviews().size(), 0u);
}

// A dialog still open when its application goes (the reference list goes with
// the application) ends its fullscreen presentation with it: nothing keeps the
// old window or the dialog's views alive, and the next application finds none
// of them on screen.
TEST(ORBModalLifetime, ADialogLeftOpenGoesWithItsApplicationAndLeavesNothingOnScreen) {
    std::weak_ptr<ORBModalController> dialog;
    std::weak_ptr<VKFullscreenVC> fullscreen;
    std::weak_ptr<UIWindow> window;
    {
        KitViewTestApp app;
        auto label = UIView::make<UILabel>(CGRectMake(0, 0, 200, 40));
        label->setText(NSStr("Left open"));
        auto shown = ORBModalController::showView(label);
        app.advance(0.6);
        ASSERT_NE(app.findText("Left open"), nullptr);
        dialog = shown;
        fullscreen = shown->fullscreenController();
        window = app.window();
    }
    EXPECT_TRUE(dialog.expired());
    EXPECT_TRUE(fullscreen.expired());
    EXPECT_TRUE(window.expired());
    KitViewTestApp next;
    EXPECT_EQ(next.findText("Left open"), nullptr);
}

}  // namespace orb_modal_tests
