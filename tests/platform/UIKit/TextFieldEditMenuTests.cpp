// The edit menu of text fields: shown by a long press or a double tap, with
// the items the field can perform now, acting on the field through the
// general pasteboard; pastes on one line that never press Return; and a
// golden of a selection with the menu over it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "TestSupportImages/ImageComparison.h"
#include "TextEditingTestParts.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace text_field_edit_menu_tests {

using text_editing_parts::FieldChangeLog;
using text_editing_parts::Log;
using Titles = std::vector<std::string>;

// Drives one text field in a test app with touches, typing and the driver's actions, then checks
// the shared menu controller, the general pasteboard and a log. The log collects both the
// delegate's notes and the field's exit action, and take() empties it, so each comparison covers
// just the steps since the one before. Touch tests move the app's clock by hand, because the menu
// depends on how long a press lasts and how close two taps are. The golden at the end uses no
// fixture: it registers its own app delegate, selects a word through the menu and compares a
// cropped snapshot.
class FieldEditMenu : public controller_log::ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        // The pasteboard outlives a single test, and a string left on it would add Paste to the
        // menus compared below. TearDown clears it again for the tests that follow.
        UIPasteboard::generalPasteboard()->setString(nullptr);
        app = std::make_unique<UITestApp>("ScreenTestsApp");
        delegate = std::make_shared<FieldChangeLog>(log);
        field = UIView::make<UITextField>(CGRectMake(20, 200, 280, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setDelegate(delegate);
        // Goes into the same log as the delegate's notes, so an exact comparison of the log also
        // shows that no Return ended the editing.
        field->addTarget(field, "exit", UIControlEventEditingDidEndOnExit,
                         [this](const id&, const id&, const id&) { log.push_back("exit"); });
        app->window()->addSubview(field);
    }
    void TearDown() override {
        field = nullptr;
        app.reset();
        UIPasteboard::generalPasteboard()->setString(nullptr);
        ControllerLogTest::TearDown();
    }

    std::shared_ptr<UIMenuController> menu() const { return UIMenuController::sharedMenuController(); }
    Log take() { return std::exchange(log, {}); }

    std::unique_ptr<UITestApp> app;
    // Declared before the delegate, which keeps a reference to it: members are destroyed in
    // reverse order, so the log outlasts the fixture's hold on the delegate.
    Log log;
    std::shared_ptr<FieldChangeLog> delegate;
    std::shared_ptr<UITextField> field;
};

TEST_F(FieldEditMenu, ALongPressOfHalfASecondShowsTheMenuAtTheCaret) {
    field->setText("Fjord Demo");
    // On a field not being edited: editing begins, the caret goes under the finger.
    const CGPoint press = CGPointMake(20 + 7 + 30, 215);
    // Only the start of the touch is sent, so the finger stays down while the clock moves: 0.45 s
    // is too short, and 0.45 + 0.06 = 0.51 s is just past the half second.
    app->application()->sendScreenTouch(UITouchPhase::Began, press);
    app->advance(0.45);
    EXPECT_FALSE(menu()->isMenuVisible());
    EXPECT_FALSE(field->isEditing());
    app->advance(0.06);
    EXPECT_TRUE(field->isEditing());
    EXPECT_TRUE(menu()->isMenuVisible());
    app->application()->sendScreenTouch(UITouchPhase::Ended, press);
    app->advance(0.1);
    EXPECT_TRUE(menu()->isMenuVisible()) << "the lift keeps it";
    EXPECT_EQ(menu()->itemTitles(), (Titles{"Select", "Select All"}));
    // The press is 30 points into the text, so the caret must fall inside "Fjord" (indexes 1 to
    // 4). A range of indexes is enough here and does not depend on exact glyph widths.
    EXPECT_GT(field->selectedRange().location, 0u);
    EXPECT_LT(field->selectedRange().location, 5u);
    EXPECT_EQ(field->selectedRange().length, 0u);

    // Above the field, centred on the caret, in a window of its own that is not key.
    const CGRect frame = menu()->menuFrame();
    // The field's top edge is at y = 200, so the menu must end at or above it, but less than 20
    // points away.
    EXPECT_LE(CGRectGetMaxY(frame), 200);
    EXPECT_GT(CGRectGetMaxY(frame), 180);
    // Centred on the caret, but kept on the screen.
    EXPECT_GE(frame.origin.x, 4);
    // A menu centred on x = 57 would pass the 4 point margin once it is wider than 106 points. At
    // a width of 140, for example, the expected middle is 4 + 70 = 74. The tolerance covers the
    // caret standing at a character boundary near the finger.
    EXPECT_NEAR(CGRectGetMidX(frame), std::max<CGFloat>(press.x, 4 + frame.size.width / 2), 10);
    EXPECT_FALSE(menu()->menuWindow()->isKeyWindow());
    EXPECT_TRUE(app->type("x")) << "typing still reaches the field";
    EXPECT_FALSE(menu()->isMenuVisible()) << "and hides the menu";

    // Near the top there is no room above: the menu goes below.
    field->setFrame(CGRectMake(20, 24, 280, 31));
    // The field now covers y = 24 to 55, so a menu below it starts at 55 or lower.
    app->longPress(field);
    ASSERT_TRUE(menu()->isMenuVisible());
    EXPECT_GE(menu()->menuFrame().origin.y, 55);
}

TEST_F(FieldEditMenu, ADoubleTapShowsItAndATouchElsewhereOrEndingEditingHidesIt) {
    field->setText("Kari");
    app->tap(field);
    EXPECT_FALSE(menu()->isMenuVisible());
    app->tap(field);
    EXPECT_TRUE(menu()->isMenuVisible()) << "the second tap of a double tap";

    // Sets the next touch apart in time from the double tap. The point tapped, y = 300, is well
    // below the field, which ends at 231.
    app->advance(1);
    app->tap(CGPointMake(160, 300));
    EXPECT_FALSE(menu()->isMenuVisible());
    EXPECT_TRUE(field->isEditing()) << "a touch elsewhere hides the menu only";

    app->longPress(field);
    ASSERT_TRUE(menu()->isMenuVisible());
    app->window()->endEditing(true);
    EXPECT_FALSE(menu()->isMenuVisible());
    EXPECT_TRUE(menu()->menuWindow()->isHidden());
}

TEST_F(FieldEditMenu, ItsItemsAreWhatTheFieldCanPerformNow) {
    // Each row gives the whole list in order. A caret offers Select, a selected range offers Cut
    // and Copy instead, and Select All goes once everything is selected. Secure text offers
    // neither Cut nor Copy, so with all 13 characters selected and nothing to paste its list is
    // empty.
    const struct {
        const char* name;
        const char* text;
        bool secure;
        const char* pasteboard;  // nil: nothing on it
        NSRange selection;
        Titles items;
    } cases[] = {
        {"empty", "", false, nullptr, {0, 0}, {}},
        {"empty, something to paste", "", false, "x", {0, 0}, {"Paste"}},
        {"a caret", "Kari Lund", false, nullptr, {4, 0}, {"Select", "Select All"}},
        {"a caret, something to paste", "Kari Lund", false, "x", {4, 0}, {"Select", "Select All", "Paste"}},
        {"a word selected", "Kari Lund", false, "", {5, 4}, {"Select All", "Cut", "Copy", "Paste"}},
        {"everything selected", "Kari Lund", false, nullptr, {0, 9}, {"Cut", "Copy"}},
        {"secure, a word selected", "Fjord-Demo-42", true, "x", {6, 4}, {"Select All", "Paste"}},
        {"secure, everything selected", "Fjord-Demo-42", true, nullptr, {0, 13}, {}},
    };
    // Editing begins once and lasts through all the rows; without it the field would offer
    // nothing, as the end of this test checks.
    app->tap(field);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->setSecureTextEntry(c.secure);
        // The text goes in before the selection, because a selected range is limited to the text
        // the field holds at that moment.
        field->setText(c.text);
        field->setSelectedRange(c.selection);
        UIPasteboard::generalPasteboard()->setString(c.pasteboard ? NSStr(c.pasteboard) : nullptr);
        menu()->setTargetRect(field->bounds(), field);
        menu()->setMenuVisible(true, false);
        EXPECT_EQ(menu()->itemTitles(), c.items);
        // Asking for the menu with no items to show must leave it hidden.
        EXPECT_EQ(menu()->isMenuVisible(), !c.items.empty());
        for (const auto& title : c.items) EXPECT_NE(app->findText(title), nullptr) << title;
        // Hidden again so that a menu left over from this row cannot satisfy the next one.
        menu()->setMenuVisible(false, false);
    }

    // Nothing is offered to a field that is not being edited.
    app->window()->endEditing(true);
    // With a string ready to paste, the refusals below can only come from editing having ended.
    UIPasteboard::generalPasteboard()->setString(NSStr("x"));
    EXPECT_FALSE(field->canPerformAction("paste:", nullptr));
    EXPECT_FALSE(app->paste());
}

TEST_F(FieldEditMenu, ItsItemsSelectCopyCutAndPasteThroughTheGeneralPasteboard) {
    field->setText("Fjord Demo");
    app->tap(field);
    // The caret in "Demo", then Select: the word, and the menu again for it.
    app->longPress(CGPointMake(20 + 7 + 65, 215));
    EXPECT_EQ(menu()->itemTitles(), (Titles{"Select", "Select All"}));
    app->tap(app->findText("Select"));
    // "Demo" follows the five letters of "Fjord" and a space, so it starts at index 6.
    EXPECT_EQ(field->selectedRange().location, 6u);
    EXPECT_EQ(field->selectedRange().length, 4u);
    EXPECT_EQ(menu()->itemTitles(), (Titles{"Select All", "Cut", "Copy"}));

    app->tap(app->findText("Copy"));
    EXPECT_FALSE(menu()->isMenuVisible());
    ASSERT_NE(UIPasteboard::generalPasteboard()->string(), nullptr);
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->text(), "Demo");
    EXPECT_TRUE(take().empty()) << "a copy changes nothing";

    app->advance(1);
    app->longPress(field);
    // Select All is offered both for a caret and for a selected word, so this step works whichever
    // the press leaves. The menu then returns for the new selection, and that is where Cut is
    // found.
    app->tap(app->findText("Select All"));
    app->tap(app->findText("Cut"));
    // A cut reaches the delegate as one change: the whole range {0,10} replaced by nothing.
    EXPECT_EQ(take(), (Log{"{0,10} \"\""}));
    EXPECT_EQ(field->text()->text(), "");
    EXPECT_EQ(UIPasteboard::generalPasteboard()->string()->text(), "Fjord Demo");

    app->advance(1);
    app->longPress(field);
    // The field is empty after the cut, so there is nothing to select and only Paste remains.
    EXPECT_EQ(menu()->itemTitles(), (Titles{"Paste"}));
    app->tap(app->findText("Paste"));
    EXPECT_EQ(take(), (Log{"{0,0} \"Fjord Demo\""}));
    EXPECT_EQ(field->text()->text(), "Fjord Demo");
    EXPECT_EQ(field->selectedRange().location, 10u);

    // The driver's actions: select all, copy, then paste over the selection.
    EXPECT_TRUE(app->selectAll());
    EXPECT_TRUE(app->copy());
    // The text given here is what goes in, not the "Fjord Demo" just copied, and the delegate is
    // asked about the selected range {0,10}.
    EXPECT_TRUE(app->paste("Kari"));
    EXPECT_EQ(take(), (Log{"{0,10} \"Kari\""}));
    EXPECT_EQ(field->text()->text(), "Kari");
    EXPECT_FALSE(app->copy()) << "nothing selected";
}

TEST_F(FieldEditMenu, APasteIsOneLineAndNeverPressesReturn) {
    app->tap(field);
    app->type("to ");
    // Drops what typing "to " logged, so that the paste is compared alone.
    take();
    // Each line break turns into one space, with "\r\n" counting as a single break and the one at
    // the end kept as a space. The single log entry also shows that neither "return" nor "exit"
    // was noted.
    EXPECT_TRUE(app->paste("Kari\r\nLund\nwayminder\rtest\u2028x\n"));
    EXPECT_EQ(take(), (Log{"{3,0} \"Kari Lund wayminder test x \""}));
    EXPECT_EQ(field->text()->text(), "to Kari Lund wayminder test x ");
    EXPECT_TRUE(field->isEditing());

    // A long paste into a secure field: bullets, the caret at the right edge.
    field->setSecureTextEntry(true);
    field->setText("");
    take();
    EXPECT_TRUE(app->paste(std::string(10000, 'k')));
    app->advance(0.1);
    EXPECT_EQ(field->text()->length(), 10000u);
    EXPECT_EQ(field->selectedRange().location, 10000u);
    EXPECT_FALSE(app->copy()) << "no copy out of a secure field";
    EXPECT_TRUE(app->selectAll());
    // Everything is selected, so one Backspace removes all 10000 characters.
    app->key(UIKeyboardKey::Backspace);
    EXPECT_EQ(field->text()->text(), "");
}

// The golden: a form whose e-mail field has a word selected and the edit
// menu above it (the keyboard, up below, is left out).
class MenuFormDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
        auto title = UIView::make<UILabel>(CGRectMake(20, 60, 280, 24));
        title->setText(NSStr("Log in"));
        window_->addSubview(title);
        // At y = 130 the field has room above it for the menu, which would otherwise go below.
        field = UIView::make<UITextField>(CGRectMake(20, 130, 280, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setKeyboardType(UIKeyboardType::EmailAddress);
        field->setText("kari.lund@wayminder.test");
        window_->addSubview(field);
        window_->makeKeyAndVisible();
        return true;
    }

    // Public so that the golden test can reach the field through the app's delegate.
    std::shared_ptr<UITextField> field;

private:
    std::shared_ptr<UIWindow> window_;
};

TEST(FieldEditMenuGolden, AWordSelectedWithTheEditMenuOverIt) {
    static std::once_flag once;
    // The registration lasts beyond one run of the test, so it is made once even if the test is
    // repeated in the same process. It must come before the app is created, which finds its
    // delegate by this name.
    std::call_once(once, [] {
        NSRegisterClass({.name = "EditMenuGoldenForm", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<MenuFormDelegate>();
                         }});
    });
    NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("UTC"));
    NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
    // Gives the field something to paste, so the menu in the picture includes Paste.
    UIPasteboard::generalPasteboard()->setString(NSStr("Fjord-Kari-30"));
    // Puts the process-wide settings back even when an ASSERT leaves the test early. It is
    // declared before the app, so it is destroyed after it and the app never runs with the
    // settings already reset.
    struct Restore {
        ~Restore() {
            NSTimeZone::setDefaultTimeZone(nullptr);
            NSLocale::setCurrentLocale(nullptr);
            UIPasteboard::generalPasteboard()->setString(nullptr);
        }
    } restore;
    UITestApp::Options options;
    options.date = NSDate::dateWithTimeIntervalSince1970(1773481260);  // 14 March 2026, 09:41 UTC
    UITestApp app("EditMenuGoldenForm", options);
    const auto field = app.delegateAs<MenuFormDelegate>()->field;
    app.tap(field);
    app.advance(0.3);
    // "wayminder", selected through the menu's Select.
    field->setSelectedRange(NSMakeRange(12, 0));
    // The caret at 12 stands inside "wayminder", after its second letter. The menu is opened
    // through the controller, so no press can move the caret.
    UIMenuController::sharedMenuController()->setTargetRect(field->bounds(), field);
    UIMenuController::sharedMenuController()->setMenuVisible(true, false);
    app.tap(app.findText("Select"));
    app.advance(0.3);
    // Select widens the caret to the word between "@" (index 9) and the dot (index 19): start 10,
    // length 9.
    ASSERT_EQ(field->selectedRange().location, 10u);
    ASSERT_EQ(field->selectedRange().length, 9u);
    ASSERT_TRUE(UIMenuController::sharedMenuController()->isMenuVisible());
    // The crop runs from pixel 40 to 704, which is y = 20 to 352 in points, and relies on the
    // keyboard being up below that.
    ASSERT_TRUE(UIKeyboardIsVisible());
    // The screen between the status bar and the keyboard (pixels, at scale 2).
    const auto shown = CGImageCreateWithImageInRect(app.snapshot(), CGRectMake(0, 40, 640, 664));
    EXPECT_TRUE(wayminder::testing::matchesGolden(shown, wayminder::testing::goldenPath("text-field-edit-menu")));
}

}  // namespace text_field_edit_menu_tests
