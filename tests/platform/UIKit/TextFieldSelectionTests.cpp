// The caret and the selection of a text field: a tap while editing places
// the caret, typing, Backspace and the delegate act there with the range they
// change, a selection on composed character boundaries is replaced or removed
// whole and drawn as a highlight (over the bullets of secure text), and a
// long text scrolls to follow the caret.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSString.h"
#include "TextEditingTestParts.h"
#include "UIKit/NSString+UIStringDrawing.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UITextFieldDelegate.h"
#include "UIKit/UIWindow.h"
#include "platform/UIKit/ControllerLog.h"

namespace text_field_selection_tests {

using text_editing_parts::FieldChangeLog;
using text_editing_parts::fieldLabel;
using text_editing_parts::Log;
using text_editing_parts::rangeText;

// The highlight's rectangles in the clipping view; none without a highlight.
std::vector<CGRect> highlightOf(const UITextField& field) {
    const auto clip = fieldLabel(field)->superview();
    std::vector<CGRect> rects;
    // The label and the caret come first; the highlight's holder after them.
    if (clip->subviews().size() < 3) return rects;
    for (const auto& part : clip->subviews()[2]->subviews()) rects.push_back(part->frame());
    return rects;
}

std::shared_ptr<UIView> caretOf(const UITextField& field) { return fieldLabel(field)->superview()->subviews()[1]; }

class FieldSelection : public controller_log::ControllerLogTest {
protected:
    void SetUp() override {
        ControllerLogTest::SetUp();
        UIPasteboard::generalPasteboard()->setString(nullptr);
        app = std::make_unique<UITestApp>("ScreenTestsApp");
        delegate = std::make_shared<FieldChangeLog>(log);
        field = UIView::make<UITextField>(CGRectMake(20, 100, 280, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        field->setDelegate(delegate);
        app->window()->addSubview(field);
    }
    void TearDown() override {
        field = nullptr;
        app.reset();
        UIPasteboard::generalPasteboard()->setString(nullptr);
        ControllerLogTest::TearDown();
    }

    // Where the caret goes before the UTF-16 index of the text shown (on the
    // screen; a rounded-rect field's text starts 7 points in).
    CGPoint pointBefore(std::size_t index) const {
        const auto prefix = field->text()->substringToIndex(index);
        return CGPointMake(20 + 7 + sizeWithFont(*prefix, field->font()).width, 115);
    }
    // Starts editing with the text typed.
    void edit(const std::string& text) {
        app->tap(field);
        app->type(text);
        app->advance(0.1);
        log.clear();
    }
    Log take() { return std::exchange(log, {}); }

    std::unique_ptr<UITestApp> app;
    Log log;
    std::shared_ptr<FieldChangeLog> delegate;
    std::shared_ptr<UITextField> field;
};

TEST_F(FieldSelection, ATapPlacesTheCaretWhereTypingBackspaceAndTheDelegateThenAct) {
    edit("Fjord-Demo");
    EXPECT_EQ(rangeText(field->selectedRange()), "{10,0}") << "at the end after typing";

    app->tap(pointBefore(5));
    EXPECT_EQ(rangeText(field->selectedRange()), "{5,0}");
    EXPECT_TRUE(take().empty()) << "a tap changes nothing";
    app->type("42");
    EXPECT_EQ(take(), (Log{"{5,0} \"42\""}));
    EXPECT_EQ(field->text()->text(), "Fjord42-Demo");
    EXPECT_EQ(rangeText(field->selectedRange()), "{7,0}") << "after what was typed";
    app->key(UIKeyboardKey::Backspace);
    EXPECT_EQ(take(), (Log{"{6,1} \"\""}));
    EXPECT_EQ(field->text()->text(), "Fjord4-Demo");

    // A refused change leaves text and caret.
    delegate->allows = false;
    app->type("x");
    EXPECT_EQ(take(), (Log{"{6,0} \"x\""}));
    EXPECT_EQ(field->text()->text(), "Fjord4-Demo");
    EXPECT_EQ(rangeText(field->selectedRange()), "{6,0}");
    delegate->allows = true;

    // Before the first letter, and past the end of the text.
    app->tap(CGPointMake(22, 115));
    EXPECT_EQ(rangeText(field->selectedRange()), "{0,0}");
    app->key(UIKeyboardKey::Backspace);
    EXPECT_TRUE(take().empty()) << "nothing before the caret";
    app->tap(CGPointMake(280, 115));
    EXPECT_EQ(rangeText(field->selectedRange()), "{11,0}");

    // Ending editing puts the caret back at the end.
    app->tap(pointBefore(2));
    app->window()->endEditing(true);
    EXPECT_EQ(rangeText(field->selectedRange()), "{11,0}");
    app->tap(field);
    app->type("!");
    EXPECT_EQ(take(), (Log{"{11,0} \"!\""}));
}

TEST_F(FieldSelection, SelectionsLieOnComposedCharacterBoundaries) {
    // a, a surrogate pair, e with a combining accent, z: boundaries 0 1 3 5 6.
    edit("a\U0001F600e\u0301z");
    const struct {
        NSRange asked;
        const char* selected;
    } cases[] = {
        {{0, 0}, "{0,0}"}, {{2, 0}, "{3,0}"},  {{4, 0}, "{5,0}"},  {{2, 1}, "{1,2}"},
        {{4, 2}, "{3,3}"}, {{10, 5}, "{6,0}"}, {{5, 10}, "{5,1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rangeText(c.asked));
        field->setSelectedRange(c.asked);
        EXPECT_EQ(rangeText(field->selectedRange()), c.selected);
    }

    // Backspace removes a selection over the pair whole, typing replaces one whole.
    field->setSelectedRange(NSMakeRange(2, 1));
    app->key(UIKeyboardKey::Backspace);
    EXPECT_EQ(take(), (Log{"{1,2} \"\""}));
    EXPECT_EQ(field->text()->text(), "ae\u0301z");
    field->setSelectedRange(NSMakeRange(1, 1));
    app->type("\u00e9\u00e8");
    EXPECT_EQ(take(), (Log{"{1,2} \"\u00e9\u00e8\""}));
    EXPECT_EQ(field->text()->text(), "a\u00e9\u00e8z");
    EXPECT_EQ(rangeText(field->selectedRange()), "{3,0}");

    // Backspace at a caret after the pair takes the pair.
    field->setText("x\U0001F600");
    field->setSelectedRange(NSMakeRange(3, 0));
    app->key(UIKeyboardKey::Backspace);
    EXPECT_EQ(take(), (Log{"{1,2} \"\""}));
    EXPECT_EQ(field->text()->text(), "x");
}

TEST_F(FieldSelection, ASelectionIsDrawnAsAHighlightAlsoOverBullets) {
    edit("Fjord-Demo-42");
    EXPECT_TRUE(highlightOf(*field).empty()) << "no highlight without a selection";
    EXPECT_EQ(fieldLabel(*field)->superview()->subviews().size(), 2u) << "only the label and the caret";

    field->setSelectedRange(NSMakeRange(6, 4));  // "Demo"
    app->advance(0.1);
    auto rects = highlightOf(*field);
    ASSERT_EQ(rects.size(), 1u);
    const auto font = field->font();
    EXPECT_NEAR(rects[0].origin.x, sizeWithFont(*NSStr("Fjord-"), font).width, 1.5);
    EXPECT_NEAR(rects[0].size.width, sizeWithFont(*NSStr("Demo"), font).width, 1.5);
    EXPECT_GE(rects[0].size.height, std::floor(font->lineHeight()));
    EXPECT_NEAR(CGRectGetMaxX(caretOf(*field)->frame()), CGRectGetMaxX(rects[0]), 2.5) << "the caret at its end";

    // Secure text: the same characters as bullets.
    field->setSecureTextEntry(true);
    app->advance(0.1);
    rects = highlightOf(*field);
    ASSERT_EQ(rects.size(), 1u);
    const CGFloat bullet =
        sizeWithFont(*NSStr("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"), font).width / 10;
    EXPECT_NEAR(rects[0].origin.x, 6 * bullet, 1.5);
    EXPECT_NEAR(rects[0].size.width, 4 * bullet, 1.5);

    // Typing replaces the selection; the highlight goes with it.
    app->type("Kari");
    app->advance(0.1);
    EXPECT_EQ(field->text()->text(), "Fjord-Kari-42");
    EXPECT_TRUE(highlightOf(*field).empty());
    EXPECT_EQ(fieldLabel(*field)->superview()->subviews().size(), 2u);

    // Ending editing drops the selection.
    field->setSelectedRange(NSMakeRange(0, 5));
    app->window()->endEditing(true);
    app->advance(0.1);
    EXPECT_TRUE(highlightOf(*field).empty());
    EXPECT_EQ(rangeText(field->selectedRange()), "{13,0}");
}

TEST_F(FieldSelection, ALongTextScrollsToFollowTheCaret) {
    edit("A rather long departure airport name that never fits");
    const auto label = fieldLabel(*field);
    const auto caret = caretOf(*field);
    const CGFloat width = label->superview()->bounds().size.width;
    EXPECT_TRUE(label->text()->hasSuffix("never fits")) << "the end shows while the caret is there";

    // The caret to the start: the start shows, and typing goes there.
    field->setSelectedRange(NSMakeRange(0, 0));
    app->advance(0.1);
    EXPECT_TRUE(label->text()->hasPrefix("A rather")) << label->text()->text();
    EXPECT_GE(label->frame().origin.x, -0.5);
    EXPECT_LT(caret->frame().origin.x, 3);
    app->type("X");
    app->advance(0.1);
    EXPECT_TRUE(label->text()->hasPrefix("XA rather")) << label->text()->text();
    EXPECT_LT(caret->frame().origin.x, 20);
    EXPECT_GT(caret->frame().origin.x, 5);

    // A tap in the middle leaves the drawing where it is; the caret goes under the finger.
    const CGFloat before = label->frame().origin.x;
    app->tap(CGPointMake(20 + 7 + width / 2, 115));
    app->advance(0.1);
    EXPECT_EQ(label->frame().origin.x, before);
    EXPECT_NEAR(caret->frame().origin.x, width / 2, 8);

    // To the end again: the end shows.
    field->setSelectedRange(NSMakeRange(field->text()->length(), 0));
    app->advance(0.1);
    EXPECT_TRUE(label->text()->hasSuffix("never fits"));
    EXPECT_GT(CGRectGetMaxX(caret->frame()), width - 3);
}

}  // namespace text_field_selection_tests
