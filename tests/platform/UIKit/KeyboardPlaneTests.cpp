// The keyboard's planes and pads with a real text field: which keys each
// keyboard type shows, typing every character through the drawn keys, the
// capitals following the field's capitalisation and the text, and the
// literal typing of the driver.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "KeyboardTestViews.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace keyboard_plane_tests {

using keyboard_test_views::keyTitled;
using keyboard_test_views::keyTitles;
using Titles = std::vector<std::string>;

class FieldAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        field = UIView::make<UITextField>(CGRectMake(20, 40, 280, 31));
        other = UIView::make<UITextField>(CGRectMake(20, 90, 280, 31));
        window_->addSubview(field);
        window_->addSubview(other);
        window_->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<UITextField> field, other;

private:
    std::shared_ptr<UIWindow> window_;
};

class KeyboardPlanes : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "KeyboardPlaneTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<FieldAppDelegate>();
                             }});
        });
        app = std::make_unique<UITestApp>("KeyboardPlaneTestsApp");
        field = app->delegateAs<FieldAppDelegate>()->field;
        other = app->delegateAs<FieldAppDelegate>()->other;
    }

    // Makes the field editing with these traits, the keyboard up.
    void edit(UIKeyboardType type, UITextAutocapitalizationType capitalization, const char* text = "") {
        // The keys are chosen when editing begins.
        ASSERT_TRUE(field->resignFirstResponder());
        field->setKeyboardType(type);
        field->setAutocapitalizationType(capitalization);
        field->setText(text);
        ASSERT_TRUE(field->becomeFirstResponder());
        app->advance(0.3);
    }

    static bool shows(const std::string& title) { return keyTitled(title) != nullptr; }

    void tapKey(const std::string& title) {
        const auto found = keyTitled(title);
        ASSERT_TRUE(found) << "no key " << title << " among " << ::testing::PrintToString(keyTitles());
        app->tap(found);
    }

    // Types text as a user does, through the keys on screen: a character
    // not shown is looked for behind the plane keys, a capital behind shift.
    void typeOnKeys(const std::string& text) {
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = 1;
            while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
            const std::string character = text.substr(i, length);
            i += length;
            if (character == " ") {
                tapKey("space");
                continue;
            }
            const bool letter = length == 1 && std::isalpha(static_cast<unsigned char>(character[0]));
            for (int switches = 0; !shows(character) && switches < 3; ++switches) {
                if (letter) {
                    tapKey(shows("ABC") ? "ABC" : "shift");
                } else {
                    tapKey(shows("#+=") ? "#+=" : "123");
                }
            }
            tapKey(character);
        }
    }

    std::unique_ptr<UITestApp> app;
    std::shared_ptr<UITextField> field, other;
};

TEST_F(KeyboardPlanes, EachKeyboardTypeShowsItsKeys) {
    const Titles letters = {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p"};
    const Titles digits = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"};
    struct Case {
        UIKeyboardType type;
        // The first keys as laid out; for the pads every key.
        Titles first;
        bool whole;
    };
    const std::vector<Case> cases = {
        {UIKeyboardType::Default, letters, false},
        {UIKeyboardType::EmailAddress, letters, false},
        {UIKeyboardType::URL, letters, false},
        {UIKeyboardType::DecimalPad, letters, false},
        {UIKeyboardType::NumbersAndPunctuation, digits, false},
        {UIKeyboardType::NumberPad, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "delete"}, true},
        {UIKeyboardType::PhonePad, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "*", "#", "+", "delete"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        field->setReturnKeyType(UIReturnKeyType::Next);
        edit(c.type, UITextAutocapitalizationType::None);
        const Titles titles = keyTitles();
        if (c.whole) {
            EXPECT_EQ(titles, c.first);
            EXPECT_FALSE(shows("Next")) << "the pads have no return key";
        } else {
            ASSERT_GE(titles.size(), c.first.size());
            EXPECT_EQ(Titles(titles.begin(), titles.begin() + static_cast<long>(c.first.size())), c.first);
            EXPECT_EQ(titles.back(), "Next");
            EXPECT_EQ(shows("@"), c.type == UIKeyboardType::EmailAddress || c.first == digits);
        }
        ASSERT_TRUE(field->resignFirstResponder());
    }
}

// The letters, the "123" plane with the digits and common punctuation, the
// "#+=" plane with the rest, and back: every printable ASCII character (and
// the currency signs) can be typed.
TEST_F(KeyboardPlanes, EveryPrintableCharacterCanBeTypedThroughThePlanes) {
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::None);
    std::string printable;
    for (char c = ' '; c <= '~'; ++c) printable += c;
    printable += "€£¥";
    typeOnKeys(printable);
    EXPECT_EQ(field->text()->text(), printable);

    // The plane keys themselves: "#+=" leads to the symbols, "123" back to
    // the digits, "ABC" to the letters.
    tapKey("123");
    EXPECT_EQ(keyTitles().front(), "1");
    tapKey("#+=");
    EXPECT_EQ(keyTitles().front(), "[");
    tapKey("123");
    EXPECT_EQ(keyTitles().front(), "1");
    tapKey("ABC");
    EXPECT_EQ(keyTitles().front(), "q");
}

TEST_F(KeyboardPlanes, ADemoPasswordTypedOnTheKeysOfASentenceField) {
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::Sentences);
    typeOnKeys("Fjord-Demo-42");
    EXPECT_EQ(field->text()->text(), "Fjord-Demo-42");
}

TEST_F(KeyboardPlanes, NumbersAndPunctuationOpensOnTheDigitsEveryTime) {
    edit(UIKeyboardType::NumbersAndPunctuation, UITextAutocapitalizationType::None);
    tapKey("ABC");
    tapKey("a");
    ASSERT_TRUE(other->becomeFirstResponder());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(keyTitles().front(), "1");
    typeOnKeys("7b");
    EXPECT_EQ(field->text()->text(), "a7b");
}

TEST_F(KeyboardPlanes, PadsTypeDigitsAndThePhoneSigns) {
    edit(UIKeyboardType::NumberPad, UITextAutocapitalizationType::Sentences);
    typeOnKeys("0451");
    tapKey("delete");
    EXPECT_EQ(field->text()->text(), "045");
    ASSERT_TRUE(field->resignFirstResponder());

    edit(UIKeyboardType::PhonePad, UITextAutocapitalizationType::Sentences);
    typeOnKeys("+47*#9");
    tapKey("delete");
    EXPECT_EQ(field->text()->text(), "+47*#");
    // The driver's return still reaches the field (the pad has no key for it).
    int returns = 0;
    field->addTarget(field, "returned", UIControlEventEditingDidEndOnExit,
                     [&returns](const id&, const id&, const id&) { ++returns; });
    EXPECT_TRUE(app->key(UIKeyboardKey::Return));
    EXPECT_EQ(returns, 1);
}

// Whether the letters show in capitals when editing starts, for each
// capitalisation and the text before the caret.
TEST_F(KeyboardPlanes, CapitalsFollowTheCapitalisationAndTheText) {
    using Cap = UITextAutocapitalizationType;
    struct Case {
        Cap capitalization;
        const char* text;
        bool capitals;
    };
    const std::vector<Case> cases = {
        {Cap::None, "", false},
        {Cap::AllCharacters, "", true},
        {Cap::AllCharacters, "OSL", true},
        {Cap::Words, "", true},
        {Cap::Words, "Kari", false},
        {Cap::Words, "Kari ", true},
        {Cap::Sentences, "", true},
        {Cap::Sentences, "  ", true},
        {Cap::Sentences, "Gate", false},
        {Cap::Sentences, "Gate 4.", false},
        {Cap::Sentences, "Gate 4. ", true},
        {Cap::Sentences, "Now?  ", true},
        {Cap::Sentences, "Go! ", true},
        {Cap::Sentences, "Yes, ", false},
        {Cap::Sentences, "Line\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.capitalization)) + " \"" + c.text + "\"");
        edit(UIKeyboardType::Default, c.capitalization, c.text);
        EXPECT_EQ(shows("Q"), c.capitals);
        EXPECT_EQ(shows("q"), !c.capitals);
        ASSERT_TRUE(field->resignFirstResponder());
    }
}

TEST_F(KeyboardPlanes, CapitalsFollowTheTextAsItIsTypedAndDeleted) {
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::Sentences);
    // The driver types literally, and the keys follow what it typed.
    app->type("hello.");
    EXPECT_EQ(field->text()->text(), "hello.");
    EXPECT_TRUE(shows("q"));
    app->type(" ");
    EXPECT_TRUE(shows("Q"));
    app->key(UIKeyboardKey::Backspace);
    EXPECT_TRUE(shows("q"));
    typeOnKeys(" ");
    EXPECT_TRUE(shows("Q"));
    // Shift turns the capitals off for one letter, then the text decides again.
    tapKey("shift");
    tapKey("w");
    EXPECT_TRUE(shows("e"));
    EXPECT_EQ(field->text()->text(), "hello. w");
    ASSERT_TRUE(field->resignFirstResponder());

    // All characters: capitals stay on letter after letter.
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::AllCharacters);
    typeOnKeys("SK");
    tapKey("shift");
    tapKey("y");
    EXPECT_TRUE(shows("Y"));
    EXPECT_EQ(field->text()->text(), "SKy");
    ASSERT_TRUE(field->resignFirstResponder());

    // Words: the driver's typing is not capitalised, the keys are after it.
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::Words);
    app->type("kari lund ");
    EXPECT_EQ(field->text()->text(), "kari lund ");
    EXPECT_TRUE(shows("Q"));
}

// Shift held on the letters does not outlast a trip to the digits: back on
// the letters the text decides again.
TEST_F(KeyboardPlanes, ShiftDoesNotSurviveAPlaneChange) {
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::None);
    tapKey("shift");
    EXPECT_TRUE(shows("Q"));
    tapKey("123");
    tapKey("ABC");
    EXPECT_TRUE(shows("q"));

    edit(UIKeyboardType::Default, UITextAutocapitalizationType::Sentences, "Hi");
    typeOnKeys(". ");
    tapKey("ABC");
    EXPECT_TRUE(shows("Q")) << "the sentence ended on the punctuation plane";
}

// A type changed while the keyboard is up shows at the next editing, as the
// keys are chosen when the field becomes first responder; typing goes on.
TEST_F(KeyboardPlanes, ATypeChangedWhileUpShowsAtTheNextEditing) {
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::None);
    field->setKeyboardType(UIKeyboardType::PhonePad);
    tapKey("a");
    EXPECT_EQ(field->text()->text(), "a");
    ASSERT_TRUE(other->becomeFirstResponder());
    ASSERT_TRUE(field->becomeFirstResponder());
    EXPECT_EQ(keyTitles().back(), "delete");
    EXPECT_TRUE(shows("+"));
}

// The keys of each plane are kept: a plane shown again shows the same keys,
// and whatever the traits build anew (the return key's label, the e-mail
// keys, the pads) follows the field the keyboard types into.
TEST_F(KeyboardPlanes, PlanesShownAgainKeepTheirKeysUntilTheTraitsChange) {
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::None);
    const auto q = keyTitled("q");
    tapKey("123");
    const auto one = keyTitled("1");
    tapKey("ABC");
    EXPECT_EQ(keyTitled("q"), q) << "the letters kept";
    tapKey("123");
    EXPECT_EQ(keyTitled("1"), one) << "the digits kept";
    tapKey("ABC");
    // Another field with the same traits shows the same keys.
    other->setAutocapitalizationType(UITextAutocapitalizationType::None);
    ASSERT_TRUE(other->becomeFirstResponder());
    EXPECT_EQ(keyTitled("q"), q);

    struct Case {
        UIKeyboardType type;
        UIReturnKeyType returnKey;
        const char* returnLabel;
        bool at;
    };
    const std::vector<Case> cases = {
        {UIKeyboardType::Default, UIReturnKeyType::Next, "Next", false},
        {UIKeyboardType::EmailAddress, UIReturnKeyType::Next, "Next", true},
        {UIKeyboardType::EmailAddress, UIReturnKeyType::Done, "Done", true},
        {UIKeyboardType::Default, UIReturnKeyType::Done, "Done", false},
        {UIKeyboardType::Default, UIReturnKeyType::Default, "return", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.returnLabel + std::string(c.at ? " e-mail" : ""));
        field->setReturnKeyType(c.returnKey);
        edit(c.type, UITextAutocapitalizationType::None);
        EXPECT_EQ(keyTitles().back(), c.returnLabel);
        EXPECT_EQ(shows("@"), c.at);
        // The digits plane of these traits too.
        tapKey("123");
        EXPECT_EQ(keyTitles().back(), c.returnLabel);
        tapKey("ABC");
        EXPECT_EQ(keyTitles().back(), c.returnLabel);
        EXPECT_EQ(shows("@"), c.at);
        typeOnKeys("a1");
        EXPECT_EQ(field->text()->text(), "a1");
    }
    edit(UIKeyboardType::PhonePad, UITextAutocapitalizationType::None);
    EXPECT_TRUE(shows("+"));
    EXPECT_FALSE(shows("q"));
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::None);
    EXPECT_TRUE(shows("q"));
    EXPECT_FALSE(shows("+"));
}

// A letter key placed for its small letter places its title again when shift
// shows the capital, which is wider: the title is not squeezed into the
// small letter's place.
TEST_F(KeyboardPlanes, ALetterKeyPlacesItsCapitalAnew) {
    edit(UIKeyboardType::Default, UITextAutocapitalizationType::None);
    const auto key = std::dynamic_pointer_cast<UIButton>(keyTitled("w"));
    ASSERT_TRUE(key);
    key->layoutIfNeeded();
    const CGFloat small = key->titleLabel()->frame().size.width;
    tapKey("shift");
    ASSERT_EQ(std::dynamic_pointer_cast<UIButton>(keyTitled("W")), key) << "the same key, in capitals";
    key->layoutIfNeeded();
    const CGRect capital = key->titleLabel()->frame();
    EXPECT_GT(capital.size.width, small);
    EXPECT_EQ(capital.size.width, key->titleLabel()->sizeThatFits(CGSizeZero).width);
    EXPECT_NEAR(CGRectGetMidX(capital), CGRectGetMidX(key->bounds()), 0.5) << "centred on the key";
}

}  // namespace keyboard_plane_tests
