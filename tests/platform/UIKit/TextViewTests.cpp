// Text views through the driver: tap, type, Return (a new line), Backspace
// and endEditing as the exact list of delegate calls; a view that is not
// editable; the content growing with the text and the caret scrolled into
// view; forced endEditing past a refusing delegate.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextView.h"
#include "UIKit/UITextViewDelegate.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace text_view_tests {

using Log = std::vector<std::string>;

// A text view in an emulated app's window is driven by taps, typing and keys, while its delegate
// appends a string to the fixture's log for each editing callback. A test calls take() to compare
// the log with the expected order and empty it, so the next comparison sees just what came after.
// The answer flags let a test refuse a begin, an end or a change in mid-run. Scroll callbacks go
// to a counter instead, so the exact lists hold no scroll entries.
class RecordingDelegate : public UITextViewDelegate {
public:
    explicit RecordingDelegate(Log& log) : log_(log) {}

    bool beginAnswer = true, endAnswer = true, changeAnswer = true;

    bool textViewShouldBeginEditing(UITextView&) override {
        log_.push_back("shouldBegin");
        return beginAnswer;
    }
    void textViewDidBeginEditing(UITextView&) override { log_.push_back("didBegin"); }
    bool textViewShouldEndEditing(UITextView&) override {
        log_.push_back("shouldEnd");
        return endAnswer;
    }
    void textViewDidEndEditing(UITextView&) override { log_.push_back("didEnd"); }
    // The range refers to the text before the change: an insertion has length 0, a deletion has
    // the removed range and an empty text. The entry is written before the answer is given, so a
    // refused change is in the log too.
    bool textViewShouldChangeText(UITextView&, NSRange range, const std::shared_ptr<NSString>& text) override {
        log_.push_back("shouldChange {" + std::to_string(range.location) + "," + std::to_string(range.length) + "} \"" +
                       text->text() + "\"");
        return changeAnswer;
    }
    void textViewDidChange(UITextView& view) override { log_.push_back("didChange \"" + view.text()->text() + "\""); }
    void scrollViewDidScroll(UIScrollView&) override { ++scrolls; }

    int scrolls = 0;

private:
    Log& log_;
};

class UITextViewEditing : public controller_log::ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        app = std::make_unique<UITestApp>("ScreenTestsApp");
        delegate = std::make_shared<RecordingDelegate>(log);
        view = UIView::make<UITextView>(CGRectMake(0, 20, 320, 120));
        view->setFont(UIFont::systemFontOfSize(17));
        view->setDelegate(delegate);
        app->window()->addSubview(view);
    }
    void TearDown() override {
        view = nullptr;
        app.reset();
        ControllerLogTest::TearDown();
    }
    // Moves the entries out and leaves the same log object empty, so the delegate's reference to
    // it stays good.
    Log take() { return std::exchange(log, {}); }

    std::unique_ptr<UITestApp> app;
    // Declared before the delegate, so it is destroyed after it; the delegate holds a reference to
    // it.
    Log log;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<UITextView> view;
};

TEST_F(UITextViewEditing, TapTypeReturnBackspaceAndEndEditingInOrder) {
    app->tap(view);
    EXPECT_EQ(take(), (Log{"shouldBegin", "didBegin"}));
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(UIKeyboardIsVisible());

    app->type("Hi");
    app->key(UIKeyboardKey::Return);
    app->type("there");
    app->key(UIKeyboardKey::Backspace);
    // A typed string arrives as one change, not one per letter. "Hi", the line break and "there"
    // make 2 + 1 + 5 = 8 characters, so Backspace removes the one at 7.
    EXPECT_EQ(take(), (Log{"shouldChange {0,0} \"Hi\"", "didChange \"Hi\"", "shouldChange {2,0} \"\n\"",
                           "didChange \"Hi\n\"", "shouldChange {3,0} \"there\"", "didChange \"Hi\nthere\"",
                           "shouldChange {7,1} \"\"", "didChange \"Hi\nther\""}));

    delegate->changeAnswer = false;
    app->type("!");
    // A refusal ends the change there: no didChange follows and the text keeps its 7 characters.
    EXPECT_EQ(take(), (Log{"shouldChange {7,0} \"!\""}));
    EXPECT_EQ(view->text()->text(), "Hi\nther");

    EXPECT_TRUE(app->window()->endEditing(false));
    EXPECT_EQ(take(), (Log{"shouldEnd", "didEnd"}));
    app->advance(0.5);
    EXPECT_FALSE(UIKeyboardIsVisible());
}

TEST_F(UITextViewEditing, RefusalsAndForcedEnd) {
    delegate->beginAnswer = false;
    app->tap(view);
    EXPECT_EQ(take(), (Log{"shouldBegin"}));
    EXPECT_FALSE(view->isFirstResponder());

    delegate->beginAnswer = true;
    delegate->endAnswer = false;
    EXPECT_TRUE(view->becomeFirstResponder());
    take();
    EXPECT_FALSE(app->window()->endEditing(false));
    EXPECT_TRUE(view->isFirstResponder());
    EXPECT_TRUE(app->window()->endEditing(true));
    // The list spans both calls: shouldEnd comes from the refused one, and the forced one goes
    // straight to didEnd without asking.
    EXPECT_EQ(take(), (Log{"shouldEnd", "didEnd"}));
    EXPECT_FALSE(view->isFirstResponder());
}

TEST_F(UITextViewEditing, NotEditableTakesNoRoleAndStoppingEditableResigns) {
    view->setEditable(false);
    app->tap(view);
    EXPECT_FALSE(view->becomeFirstResponder());
    // An empty log shows that the delegate is not even asked when the view is not editable.
    EXPECT_EQ(take(), Log{});

    view->setEditable(true);
    app->tap(view);
    take();
    view->setEditable(false);
    EXPECT_EQ(take(), (Log{"shouldEnd", "didEnd"}));
    EXPECT_FALSE(view->isFirstResponder());
}

TEST_F(UITextViewEditing, ContentGrowsWithTheTextAndTheCaretStaysInView) {
    app->tap(view);
    app->advance(0.1);
    const CGFloat oneLine = view->contentSize().height;
    EXPECT_GT(oneLine, 17);
    EXPECT_LT(oneLine, 60);

    // Twelve lines, each ended by Return, leave the caret on an empty thirteenth. That is twelve
    // lines more than at first, so the check for 11 * 17 = 187 points of growth leaves one line of
    // slack.
    for (int i = 0; i < 12; ++i) {
        app->type("line " + std::to_string(i));
        app->key(UIKeyboardKey::Return);
    }
    app->advance(0.1);
    const CGFloat grown = view->contentSize().height;
    EXPECT_GT(grown, oneLine + 11 * 17) << "thirteen lines";
    EXPECT_GT(view->contentOffset().y, 0) << "scrolled down";
    // The furthest scroll puts the content's bottom at the view's bottom; the half point allows
    // for rounding.
    EXPECT_LE(view->contentOffset().y, grown - view->bounds().size.height + 0.5);
    EXPECT_GT(delegate->scrolls, 0) << "the scroll view's delegate is the text view's";

    // The caret (the thin view after the label) is inside what shows.
    std::shared_ptr<UIView> caret;
    // The caret is known by its width of 2 points, so a change to that width makes the lookup
    // fail.
    for (const auto& subview : view->subviews()) {
        if (subview->frame().size.width == 2) caret = subview;
    }
    ASSERT_TRUE(caret);
    // A scroll view's bounds start at its content offset, so they are the visible part in the
    // subviews' own coordinates.
    const CGRect shown = view->bounds();
    EXPECT_GE(caret->frame().origin.y, shown.origin.y);
    EXPECT_LE(CGRectGetMaxY(caret->frame()), CGRectGetMaxY(shown));

    // A long line wraps within the width instead of growing sideways.
    view->setText("");
    // The two spaces leave runs of 50, 69 and 79 letters.
    app->type(std::string(200, 'w').replace(50, 1, " ").replace(120, 1, " "));
    app->advance(0.1);
    EXPECT_EQ(view->contentSize().width, 320);
    EXPECT_GT(view->contentSize().height, oneLine + 17);
}

TEST_F(UITextViewEditing, MovingToATextFieldKeepsTheKeyboardUp) {
    auto field = UIView::make<UITextField>(CGRectMake(20, 200, 280, 31));
    app->window()->addSubview(field);
    app->tap(view);
    app->advance(0.5);
    take();
    app->tap(field);
    // The text view gives up its role before the field has it, and its delegate hears the full end
    // of editing.
    EXPECT_EQ(take(), (Log{"shouldEnd", "didEnd"}));
    EXPECT_TRUE(field->isEditing());
    app->advance(0.5);
    EXPECT_TRUE(UIKeyboardIsVisible());
    app->type("a@b.c");
    EXPECT_EQ(field->text()->text(), "a@b.c");
    EXPECT_EQ(view->text()->text(), "");
}

}  // namespace text_view_tests
