// Text fields through the driver: taps, typing, Return and Backspace, moves
// between fields and endEditing, checked as the exact list of delegate calls
// and editing events; refusals by the delegate; secure entry, placeholder,
// the clear button, the caret's blink on the manual clock and the scrolling
// of a long text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "UIKeyboard.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace text_field_tests {

using Log = std::vector<std::string>;

// Formats a range as location then length, so "{2,1}" in an expected list means one unit starting
// at index 2.
std::string rangeText(NSRange range) {
    return "{" + std::to_string(range.location) + "," + std::to_string(range.length) + "}";
}

// Notes every call with the field's tag; its answers can be changed.
class RecordingDelegate : public UITextFieldDelegate {
public:
    // Only a reference to the log is kept, so the log must outlive every use of the delegate.
    explicit RecordingDelegate(Log& log) : log_(log) {}

    // The flags are read at the moment of each call, so a test can switch one between two steps
    // without installing a new delegate.
    bool beginAnswer = true, endAnswer = true, changeAnswer = true, clearAnswer = true, returnAnswer = true;
    // Run inside textFieldShouldReturn (after it is noted).
    std::function<void(UITextField&)> onReturn;

    bool textFieldShouldBeginEditing(UITextField& field) override {
        // The call is noted before the answer is given, so a refusal still leaves its entry in the
        // log.
        note("shouldBegin", field);
        return beginAnswer;
    }
    void textFieldDidBeginEditing(UITextField& field) override { note("didBegin", field); }
    bool textFieldShouldEndEditing(UITextField& field) override {
        note("shouldEnd", field);
        return endAnswer;
    }
    void textFieldDidEndEditing(UITextField& field) override { note("didEnd", field); }
    bool textFieldShouldChangeCharacters(UITextField& field, NSRange range,
                                         const std::shared_ptr<NSString>& string) override {
        // Gives entries such as shouldChange {2,0} "c" 1: the range, the quoted replacement, then
        // the tag that note() appends. A deletion shows as empty quotes.
        note("shouldChange " + rangeText(range) + " \"" + string->text() + "\"", field);
        return changeAnswer;
    }
    bool textFieldShouldClear(UITextField& field) override {
        note("shouldClear", field);
        return clearAnswer;
    }
    bool textFieldShouldReturn(UITextField& field) override {
        note("shouldReturn", field);
        // The check is needed because calling an empty std::function throws. The hook runs before
        // the answer is returned, so whatever it does to the focus has already happened when the
        // field goes on with Return.
        if (onReturn) onReturn(field);
        return returnAnswer;
    }

private:
    void note(const std::string& what, UITextField& field) { log_.push_back(what + " " + std::to_string(field.tag())); }
    Log& log_;
};

// Two fields (tags 1 and 2) in the key window, one delegate, and every
// editing event noted as "event <tag> <name>".
class UITextFieldEditing : public controller_log::ControllerLogTest {
protected:
    void SetUp() override {
        // The order matters: addField() puts its field into the app's window and hands it the
        // delegate, so both must exist before the first field is made.
        ControllerLogTest::SetUp();
        app = std::make_unique<UITestApp>("ScreenTestsApp");
        delegate = std::make_shared<RecordingDelegate>(log);
        first = addField(1, CGRectMake(20, 100, 280, 31));
        second = addField(2, CGRectMake(20, 150, 280, 31));
    }
    void TearDown() override {
        // The fixture lets go of its fields before the app and its window are destroyed.
        first = second = nullptr;
        app.reset();
        ControllerLogTest::TearDown();
    }

    std::shared_ptr<UITextField> addField(long tag, CGRect frame) {
        auto field = UIView::make<UITextField>(frame);
        field->setTag(tag);
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setDelegate(delegate);
        const std::pair<UIControlEvents, const char*> events[] = {
            {UIControlEventEditingDidBegin, "didBegin"},
            {UIControlEventEditingChanged, "changed"},
            {UIControlEventEditingDidEnd, "didEnd"},
        };
        // The handlers are registered before the field enters the window, so no event can be
        // missed.
        for (const auto& [event, name] : events) {
            // The entry is built here and copied into the handler, which outlives this loop. The
            // tag in it keeps the two fields apart in the shared log.
            const std::string entry = "event " + std::to_string(tag) + " " + name;
            // The field is its own target. The handler reaches the log through this, so it must
            // not run once the fixture is gone.
            field->addTarget(field, name, event,
                             [this, entry](const id&, const id&, const id&) { log.push_back(entry); });
        }
        app->window()->addSubview(field);
        return field;
    }

    // Takes the log so far.
    Log take() { return std::exchange(log, {}); }

    std::unique_ptr<UITestApp> app;
    // Declared before the delegate that refers to it, because members are destroyed in reverse
    // order.
    Log log;
    std::shared_ptr<RecordingDelegate> delegate;
    std::shared_ptr<UITextField> first, second;
};

TEST_F(UITextFieldEditing, TapTypeBackspaceNextFieldAndEndEditingInOrder) {
    app->tap(first);
    // The delegate hears of the beginning before the control event is sent; the end of editing
    // keeps the same order.
    EXPECT_EQ(take(), (Log{"shouldBegin 1", "didBegin 1", "event 1 didBegin"}));
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_TRUE(first->isEditing());
    EXPECT_TRUE(UIKeyboardIsVisible());

    ASSERT_TRUE(app->type("Ab"));
    ASSERT_TRUE(app->type("c"));
    // A typed string arrives as one change, not one per letter. "Ab" goes in at {0,0}, and "c"
    // then at {2,0}, an insertion of length zero behind the two letters.
    EXPECT_EQ(take(),
              (Log{"shouldChange {0,0} \"Ab\" 1", "event 1 changed", "shouldChange {2,0} \"c\" 1", "event 1 changed"}));
    ASSERT_TRUE(app->key(UIKeyboardKey::Backspace));
    // Backspace is an ordinary change with an empty replacement: in "Abc" it covers the one unit
    // at index 2.
    EXPECT_EQ(take(), (Log{"shouldChange {2,1} \"\" 1", "event 1 changed"}));
    EXPECT_EQ(first->text()->text(), "Ab");

    // Straight to the next field: the keyboard stays up.
    app->tap(second);
    // The new field is asked first, then the old one. The old field ends completely before the new
    // one reports its beginning, so the two are not both editing in between.
    EXPECT_EQ(take(),
              (Log{"shouldBegin 2", "shouldEnd 1", "didEnd 1", "event 1 didEnd", "didBegin 2", "event 2 didBegin"}));
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isFirstResponder());
    // The same half second is enough for the keyboard to go after endEditing below, so a hide
    // wrongly started by the change of field would show here.
    app->advance(0.5);
    EXPECT_TRUE(UIKeyboardIsVisible());

    // Typing goes to the new field only.
    app->type("x");
    EXPECT_EQ(first->text()->text(), "Ab");
    EXPECT_EQ(second->text()->text(), "x");
    // Drops the entries for "x", so that the next list starts at endEditing.
    take();

    // With false the delegate may still refuse, which is why shouldEnd is in the list.
    EXPECT_TRUE(app->window()->endEditing(false));
    EXPECT_EQ(take(), (Log{"shouldEnd 2", "didEnd 2", "event 2 didEnd"}));
    EXPECT_FALSE(second->isFirstResponder());
    app->advance(0.5);
    EXPECT_FALSE(UIKeyboardIsVisible());
    EXPECT_FALSE(app->type("y")) << "nothing takes typing any more";
    EXPECT_EQ(second->text()->text(), "x");
}

TEST_F(UITextFieldEditing, DelegateRefusals) {
    // May not begin: nothing else happens.
    delegate->beginAnswer = false;
    app->tap(first);
    EXPECT_EQ(take(), (Log{"shouldBegin 1"}));
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_FALSE(UIKeyboardIsVisible());
    delegate->beginAnswer = true;

    // May not change: the text stays, no changed event.
    app->tap(first);
    app->type("ok");
    take();
    delegate->changeAnswer = false;
    app->type("no");
    app->key(UIKeyboardKey::Backspace);
    // The refused "no" leaves the caret behind "ok", so Backspace asks about {1,1}. Had the text
    // gone in, it would have been {3,1}.
    EXPECT_EQ(take(), (Log{"shouldChange {2,0} \"no\" 1", "shouldChange {1,1} \"\" 1"}));
    EXPECT_EQ(first->text()->text(), "ok");
    delegate->changeAnswer = true;

    // May not end: the next field cannot take over, and a plain endEditing fails.
    delegate->endAnswer = false;
    app->tap(second);
    // The second field's permission is asked for before the first is asked to end, so it is in the
    // log although the move fails. No didBegin follows for it.
    EXPECT_EQ(take(), (Log{"shouldBegin 2", "shouldEnd 1"}));
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_FALSE(second->isEditing());
    EXPECT_FALSE(app->window()->endEditing(false));
    EXPECT_EQ(take(), (Log{"shouldEnd 1"}));
    EXPECT_TRUE(first->isFirstResponder());

    // Forced: the delegate is not asked and editing ends properly.
    EXPECT_TRUE(app->window()->endEditing(true));
    // The delegate's endAnswer is still false here, so it is the forced flag alone that lets
    // editing end. The missing shouldEnd shows that the question was skipped.
    EXPECT_EQ(take(), (Log{"didEnd 1", "event 1 didEnd"}));
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_FALSE(first->isEditing());
}

TEST_F(UITextFieldEditing, ReturnNeverEntersTheText) {
    struct Case {
        const char* name;
        bool answer;
        bool exitTarget;
        Log expected;
        bool stillEditing;
    };
    // The three cases cover the rule that Return ends editing only if the delegate says yes and
    // there is a target for the exit event. With either one missing, the field stays in editing.
    const Case cases[] = {
        {"yes, no exit target", true, false, {"shouldReturn 1"}, true},
        {"yes, exit target",
         true,
         true,
         {"shouldReturn 1", "exit 1", "shouldEnd 1", "didEnd 1", "event 1 didEnd"},
         false},
        {"no, exit target", false, true, {"shouldReturn 1"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One field serves all the cases, so an exit target left by an earlier case has to go
        // before the next one is set up.
        first->removeTarget(nullptr, "", UIControlEventEditingDidEndOnExit);
        if (c.exitTarget) {
            first->addTarget(first, "exit", UIControlEventEditingDidEndOnExit,
                             [this](const id&, const id&, const id&) { log.push_back("exit 1"); });
        }
        delegate->returnAnswer = c.answer;
        first->setText("abc");
        app->tap(first);
        // Drops the entries of the tap, and from the second case on also those of the forced end
        // in the round before.
        take();
        app->key(UIKeyboardKey::Return);
        // When both conditions hold, the exit handler runs first and the ordinary end of editing
        // follows, including the shouldEnd question.
        EXPECT_EQ(take(), c.expected);
        EXPECT_EQ(first->isEditing(), c.stillEditing);
        EXPECT_EQ(first->text()->text(), "abc");
        // Two of the cases leave the field editing. Ending it by force gives the next tap a field
        // that really begins.
        app->window()->endEditing(true);
    }

    // Typed text with a line break: the part before it, Return, then the
    // rest in the field that has the role by then (here the next field, as
    // a log-in screen moves on at Return).
    first->removeTarget(nullptr, "", UIControlEventEditingDidEndOnExit);
    delegate->returnAnswer = true;
    delegate->onReturn = [this](UITextField&) { second->becomeFirstResponder(); };
    first->setText("");
    app->tap(first);
    take();
    // Return is handled in the middle of this one call. The hook has moved the role to the second
    // field by the time "pass" is delivered, so it lands there at {0,0}.
    app->type("user\npass");
    EXPECT_EQ(first->text()->text(), "user");
    EXPECT_EQ(second->text()->text(), "pass");
    // No shouldChange entry contains the line break. The focus change sits between shouldReturn
    // and the second shouldChange, and the yes that the hook's field then answers adds nothing, as
    // it has no exit target now.
    EXPECT_EQ(take(), (Log{"shouldChange {0,0} \"user\" 1", "event 1 changed", "shouldReturn 1", "shouldBegin 2",
                           "shouldEnd 1", "didEnd 1", "event 1 didEnd", "didBegin 2", "event 2 didBegin",
                           "shouldChange {0,0} \"pass\" 2", "event 2 changed"}));
}

TEST_F(UITextFieldEditing, BackspaceDeletesAWholeComposedCharacter) {
    app->tap(first);
    app->type("a\U0001F600");  // a surrogate pair after one unit
    take();
    app->key(UIKeyboardKey::Backspace);
    // The text is three UTF-16 units long: "a" at 0 and the emoji at 1 and 2. Deleting only the
    // last unit would leave half a pair, so the range is {1,2} and not {2,1}.
    EXPECT_EQ(take(), (Log{"shouldChange {1,2} \"\" 1", "event 1 changed"}));
    EXPECT_EQ(first->text()->text(), "a");
    app->key(UIKeyboardKey::Backspace);
    app->key(UIKeyboardKey::Backspace);
    // Two Backspaces give one pair of entries. The first removes "a"; the second finds the field
    // empty and does not reach the delegate.
    EXPECT_EQ(take(), (Log{"shouldChange {0,1} \"\" 1", "event 1 changed"})) << "nothing asked on an empty field";
}

TEST_F(UITextFieldEditing, ADelegateThatSetsTheTextItselfCannotBreakTheChange) {
    // Shortening the text inside shouldChange and answering yes: the change
    // lands at the end of what is there now, with no range error.
    class Shortening : public UITextFieldDelegate {
    public:
        bool textFieldShouldChangeCharacters(UITextField& field, NSRange, const std::shared_ptr<NSString>&) override {
            // Makes the range just passed in out of date: it was worked out for the old text,
            // which is gone when the answer comes back.
            field.setText("");
            return true;
        }
    };
    auto shortening = std::make_shared<Shortening>();
    first->setDelegate(shortening);
    first->setText("abcdef");
    app->tap(first);
    app->type("x");
    // The insertion was asked for on the six letters "abcdef", but they are gone when it is
    // applied, so "x" is all that remains.
    EXPECT_EQ(first->text()->text(), "x");
    // The same for a deletion: the "x" it was meant to remove has already been cleared by the
    // delegate, and the field must simply stay empty.
    app->key(UIKeyboardKey::Backspace);
    EXPECT_EQ(first->text()->text(), "");
}

TEST_F(UITextFieldEditing, LeavingTheWindowWhileEditingEndsEditing) {
    app->tap(first);
    take();
    first->removeFromSuperview();
    // There is no shouldEnd here: the delegate cannot keep a field editing once it has left the
    // window, but it is still told of the end.
    EXPECT_EQ(take(), (Log{"didEnd 1", "event 1 didEnd"}));
    EXPECT_FALSE(first->isEditing());
    app->advance(0.5);
    EXPECT_FALSE(UIKeyboardIsVisible());
    EXPECT_FALSE(app->type("x"));
}

TEST_F(UITextFieldEditing, ADisabledFieldIsNotEdited) {
    first->setEnabled(false);
    app->tap(first);
    // The log stays empty, so a disabled field doesn't even ask shouldBegin.
    EXPECT_EQ(take(), Log{});
    EXPECT_FALSE(first->isFirstResponder());
}

// The label that draws a field's text or placeholder.
std::shared_ptr<UILabel> drawnLabel(const UITextField& field) {
    std::shared_ptr<UILabel> found;
    // A std::function rather than a plain lambda, because the search calls itself for every level
    // of subviews.
    std::function<void(const UIView&)> visit = [&](const UIView& view) {
        for (const auto& subview : view.subviews()) {
            // Each view is looked at before its own subviews, and the first label found is kept;
            // later ones don't replace it.
            if (auto label = std::dynamic_pointer_cast<UILabel>(subview); label && !found) found = label;
            visit(*subview);
        }
    };
    visit(field);
    return found;
}

std::shared_ptr<UIButton> clearButton(const UITextField& field) {
    // Looks at direct subviews only and answers null if none is a button, so callers check the
    // result first.
    for (const auto& subview : field.subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(subview)) return button;
    }
    return nullptr;
}

TEST_F(UITextFieldEditing, PlaceholderAndSecureEntryAsDrawn) {
    first->setPlaceholder("Click here to enter text");
    first->setSecureTextEntry(true);
    app->advance(0.1);
    auto label = drawnLabel(*first);
    ASSERT_TRUE(label);
    // Secure entry is already on, yet the placeholder is readable: only entered text is replaced
    // by bullets.
    EXPECT_EQ(label->text()->text(), "Click here to enter text");
    EXPECT_NE(app->findText("Click here to enter text"), nullptr);

    app->tap(first);
    app->type("p\u00e4ss\U0001F600");
    app->advance(0.1);
    EXPECT_EQ(first->text()->text(), "p\u00e4ss\U0001F600") << "the real text is kept";
    // The text has five characters in six UTF-16 units, since the emoji takes two. Five bullets
    // show that characters are counted, not units.
    EXPECT_EQ(label->text()->text(), "\u2022\u2022\u2022\u2022\u2022") << "one bullet per character";
    EXPECT_EQ(app->findText("p\u00e4ss\U0001F600"), nullptr);

    first->setSecureTextEntry(false);
    app->advance(0.1);
    // The label found before typing is still the one in use, now with the plain text.
    EXPECT_EQ(label->text()->text(), "p\u00e4ss\U0001F600");
}

TEST_F(UITextFieldEditing, ClearButtonWhileEditing) {
    first->setClearButtonMode(UITextFieldViewMode::WhileEditing);
    first->setText("MUC");
    app->advance(0.1);
    auto button = clearButton(*first);
    ASSERT_TRUE(button);
    // The button exists from the start and is only hidden, so the same pointer serves for the
    // whole test.
    EXPECT_TRUE(button->isHidden()) << "not editing";

    app->tap(first);
    app->advance(0.1);
    EXPECT_FALSE(button->isHidden());
    const CGRect text = first->textRectForBounds(first->bounds());
    EXPECT_LE(CGRectGetMaxX(text), CGRectGetMinX(button->frame())) << "the text stops left of the button";
    take();

    delegate->clearAnswer = false;
    app->tap(button);
    EXPECT_EQ(take(), (Log{"shouldClear 1"}));
    EXPECT_EQ(first->text()->text(), "MUC");

    delegate->clearAnswer = true;
    app->tap(button);
    // Clearing asks shouldClear in place of shouldChange, but still sends the changed event.
    EXPECT_EQ(take(), (Log{"shouldClear 1", "event 1 changed"}));
    EXPECT_EQ(first->text()->text(), "");
    EXPECT_TRUE(first->isFirstResponder()) << "still editing";
    app->advance(0.1);
    // Editing alone does not show the button; the field must also have text.
    EXPECT_TRUE(button->isHidden()) << "nothing left to clear";
}

TEST_F(UITextFieldEditing, ClearsOnBeginEditingAsksTheDelegate) {
    first->setClearsOnBeginEditing(true);
    first->setText("old");
    app->tap(first);
    // The clear question comes after permission to begin and before didBegin. Unlike the clear
    // button, this clearing sends no changed event.
    EXPECT_EQ(take(), (Log{"shouldBegin 1", "shouldClear 1", "didBegin 1", "event 1 didBegin"}));
    EXPECT_EQ(first->text()->text(), "");
}

// The caret: a visible view in the field whose frame is that of the caret.
std::shared_ptr<UIView> caretOf(const UITextField& field) {
    // Relies on the label being found and on the caret being its sibling: the first other subview
    // of their common parent is taken.
    auto label = drawnLabel(field);
    for (const auto& subview : label->superview()->subviews()) {
        if (subview != label) return subview;
    }
    return nullptr;
}

TEST_F(UITextFieldEditing, CaretBlinksOnTheClockAndFollowsTheText) {
    auto caret = caretOf(*first);
    ASSERT_TRUE(caret);
    EXPECT_TRUE(caret->isHidden());
    app->tap(first);
    app->advance(0.01);
    EXPECT_FALSE(caret->isHidden());
    // Kept as the caret's place in the empty field, to compare with after typing.
    const CGFloat start = caret->frame().origin.x;
    // The blink changes every half second: shown at 0.01 s, hidden at 0.51 s, shown again at 1.01
    // s.
    app->advance(0.5);
    EXPECT_TRUE(caret->isHidden());
    app->advance(0.5);
    EXPECT_FALSE(caret->isHidden());
    app->advance(0.4);
    app->type("W");  // a keystroke shows it and restarts the blink
    // The letter was typed at 1.41 s, just before the change due at 1.5 s. At 1.71 s the caret
    // would be hidden had the blink not restarted; at 2.01 s, 0.6 s after the key, it is.
    app->advance(0.3);
    EXPECT_FALSE(caret->isHidden());
    EXPECT_GT(caret->frame().origin.x, start + 5) << "after the typed letter";
    app->advance(0.3);
    EXPECT_TRUE(caret->isHidden());

    app->window()->endEditing(true);
    // Two steps of half a second look at both phases, so a blink still running would show the
    // caret in one of them.
    app->advance(0.5);
    EXPECT_TRUE(caret->isHidden());
    app->advance(0.5);
    EXPECT_TRUE(caret->isHidden()) << "no blink after editing";
}

TEST_F(UITextFieldEditing, LongTextScrollsWhileEditingAndTruncatesAfter) {
    app->tap(first);
    app->type("A rather long departure airport name that never fits");
    app->advance(0.1);
    auto label = drawnLabel(*first);
    auto caret = caretOf(*first);
    // The label and the caret lie in this clipping view, so their frames are compared with its
    // width and not with that of the field.
    const CGRect clip = label->superview()->bounds();
    // Only the end shows, and only that much is drawn.
    EXPECT_LE(label->frame().origin.x, 0);
    // The label has to reach the right edge of the clip, with at most 1.5 points beyond it.
    EXPECT_GE(CGRectGetMaxX(label->frame()), clip.size.width);
    EXPECT_LE(CGRectGetMaxX(label->frame()), clip.size.width + 1.5);
    // The label holds only the tail of the text, not the whole string moved to the left; its
    // limited width below confirms that.
    EXPECT_TRUE(label->text()->hasSuffix("name that never fits"));
    EXPECT_FALSE(label->text()->hasPrefix("A rather")) << label->text()->text();
    EXPECT_LT(label->frame().size.width, clip.size.width + 40);
    EXPECT_GT(CGRectGetMaxX(caret->frame()), clip.size.width - 3) << "caret at the right edge";

    // Deleting back to a short text shows it whole from the left again.
    for (int i = 0; i < 44; ++i) app->key(UIKeyboardKey::Backspace);
    app->advance(0.1);
    // The typed text has 52 characters, so 44 Backspaces leave the 8 of "A rather".
    EXPECT_EQ(first->text()->text(), "A rather");
    EXPECT_EQ(label->text()->text(), "A rather");
    EXPECT_EQ(label->frame().origin.x, 0);
    EXPECT_LT(caret->frame().origin.x, clip.size.width / 2);

    // Puts back the 44 deleted characters, so the text is too long again when editing ends.
    app->type(" long departure airport name that never fits");
    app->advance(0.1);
    app->window()->endEditing(true);
    app->advance(0.1);
    // After editing the label starts at the left edge once more, and the overflow is cut at the
    // tail instead of scrolled.
    EXPECT_EQ(label->frame().origin.x, 0);
    EXPECT_EQ(label->lineBreakMode(), NSLineBreakByTruncatingTail);
}

}  // namespace text_field_tests
