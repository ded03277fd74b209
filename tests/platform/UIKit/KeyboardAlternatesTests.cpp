// The letter alternates of the drawn keyboard: a letter held for half a
// second shows its callout above it, a slide chooses, the lift types one
// composed character, shift applies; a release in place types the letter;
// a second finger, a cancelled touch or the keyboard going away close the
// callout without typing. Also the capitals following the text before the
// caret, and a paste moving them at once.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "KeyboardTestViews.h"
#include "TestSupportImages/ImageComparison.h"
#include "TouchSender.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIControl.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace keyboard_alternates_tests {

using keyboard_test_views::keyTitled;
using Titles = std::vector<std::string>;

class AlternatesAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::colorWithWhite(0.94, 1));
        auto title = UIView::make<UILabel>(CGRectMake(20, 40, 280, 24));
        title->setText(NSStr("Last name"));
        window_->addSubview(title);
        field = UIView::make<UITextField>(CGRectMake(20, 80, 280, 31));
        field->setBorderStyle(UITextBorderStyle::RoundedRect);
        window_->addSubview(field);
        window_->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<UITextField> field;

private:
    std::shared_ptr<UIWindow> window_;
};

CGPoint centreOf(CGRect rect) { return CGPointMake(CGRectGetMidX(rect), CGRectGetMidY(rect)); }

// A view's bounds in screen points.
CGRect onScreen(const UIView& view) {
    return view.window()->convertRectToWindow(view.convertRectToView(view.bounds(), nullptr), nullptr);
}

class KeyboardAlternates : public ::testing::Test {
protected:
    void SetUp() override {
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "KeyboardAlternatesTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AlternatesAppDelegate>();
                             }});
        });
        app = std::make_unique<UITestApp>("KeyboardAlternatesTestsApp");
        field = app->delegateAs<AlternatesAppDelegate>()->field;
        edit(UITextAutocapitalizationType::None);
    }

    void edit(UITextAutocapitalizationType capitalization, const char* text = "") {
        field->resignFirstResponder();
        field->setAutocapitalizationType(capitalization);
        field->setText(text);
        ASSERT_TRUE(field->becomeFirstResponder());
        app->advance(0.3);
    }

    // The centre of the key with that title on the screen.
    static CGPoint keyCentre(const std::string& title) {
        const auto key = keyTitled(title);
        EXPECT_TRUE(key) << "no key " << title;
        return key ? centreOf(onScreen(*key)) : CGPointZero;
    }

    // The labels of the open callout, left to right.
    static Titles calloutTitles() {
        Titles titles;
        if (const auto callout = UIKeyboardCallout()) {
            for (const auto& cell : callout->subviews())
                if (const auto text = UITestApp::textOf(*cell)) titles.push_back(text->text());
        }
        return titles;
    }

    // The centre of the callout's cell showing that text, on the screen.
    static CGPoint cellCentre(const std::string& text) {
        if (const auto callout = UIKeyboardCallout()) {
            for (const auto& cell : callout->subviews()) {
                const auto shown = UITestApp::textOf(*cell);
                if (shown && shown->text() == text) return centreOf(onScreen(*cell));
            }
        }
        ADD_FAILURE() << "no cell " << text << " in the callout";
        return CGPointZero;
    }

    // A finger down on the key and held for the half second.
    void hold(const std::string& title) {
        app->application()->sendScreenTouch(UITouchPhase::Began, keyCentre(title));
        app->advance(0.5);
    }
    void move(CGPoint point) { app->application()->sendScreenTouch(UITouchPhase::Moved, point); }
    void lift(CGPoint point) {
        app->application()->sendScreenTouch(UITouchPhase::Ended, point);
        app->advance(0);
    }

    std::string text() const { return field->text()->text(); }

    std::unique_ptr<UITestApp> app;
    std::shared_ptr<UITextField> field;
};

// Each key's alternates and where its callout sits on the 4-inch screen (the
// keyboard's top at y 352): over the key from its left edge, or from its
// right edge leftwards where the row would leave the screen. Keys without
// alternates open nothing and type their letter.
TEST_F(KeyboardAlternates, EachKeyShowsItsAlternatesInACalloutAboveIt) {
    struct Case {
        const char* key;
        Titles alternates;
        CGRect frame;
    };
    const std::vector<Case> cases = {
        {"a", {"à", "á", "â", "ä", "æ", "ã", "å", "ā"}, CGRectMake(15, 358, 248, 50)},
        {"c", {"ç", "ć", "č"}, CGRectMake(111, 412, 98, 50)},
        {"e", {"è", "é", "ê", "ë"}, CGRectMake(63, 304, 128, 50)},
        {"i", {"ì", "í", "î", "ï"}, CGRectMake(129, 304, 128, 50)},
        {"n", {"ñ", "ń"}, CGRectMake(207, 412, 68, 50)},
        {"o", {"ò", "ó", "ô", "ö", "õ", "ø", "ō"}, CGRectMake(71, 304, 218, 50)},
        {"s", {"ß", "ś", "š"}, CGRectMake(47, 358, 98, 50)},
        {"u", {"ù", "ú", "û", "ü"}, CGRectMake(97, 304, 128, 50)},
        {"y", {"ÿ", "ý"}, CGRectMake(159, 304, 68, 50)},
        {"z", {"ž", "ź", "ż"}, CGRectMake(47, 412, 98, 50)},
        {"q", {}, CGRectZero},
        {"m", {}, CGRectZero},
    };
    ASSERT_EQ(UIKeyboardFrame().origin.y, 352);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const CGPoint key = keyCentre(c.key);
        app->application()->sendScreenTouch(UITouchPhase::Began, key);
        app->advance(0.45);
        EXPECT_FALSE(UIKeyboardCallout()) << "open before the half second";
        app->advance(0.06);
        EXPECT_EQ(calloutTitles(), c.alternates);
        if (const auto callout = UIKeyboardCallout()) {
            const CGRect frame = onScreen(*callout);
            EXPECT_TRUE(CGRectEqualToRect(frame, c.frame))
                << frame.origin.x << " " << frame.origin.y << " " << frame.size.width << " " << frame.size.height;
            EXPECT_FALSE(callout->isHidden());
        }
        lift(key);
        EXPECT_FALSE(UIKeyboardCallout());
        EXPECT_EQ(text(), c.key) << "held and released in place: the letter itself";
        field->setText("");
    }
}

// A slide to an alternate and the lift type it, in capitals with shift,
// whether the finger stops first (the driver's touches) or moves on all the
// time (a drag of two seconds, mostly upwards, still on the key at the half
// second). Beyond the row's end the last alternate stays chosen; back on the
// key, the key.
TEST_F(KeyboardAlternates, ASlideChoosesAnAlternateAndTheLiftTypesIt) {
    struct Case {
        const char* key;
        bool shift;
        const char* target;  // the cell aimed at; nullptr: far right of the screen
        bool dragged;
        const char* typed;
    };
    const std::vector<Case> cases = {
        {"o", false, "ø", false, "ø"}, {"o", true, "Ø", false, "Ø"},      {"a", false, "à", true, "à"},
        {"u", true, "Ü", true, "Ü"},   {"a", false, nullptr, false, "ā"}, {"s", true, "ß", false, "ß"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " to " + (c.target ? c.target : "the right edge"));
        edit(UITextAutocapitalizationType::None);
        if (c.shift) app->tap(keyTitled("shift"));
        const std::string title = c.shift ? std::string(1, static_cast<char>(c.key[0] - 'a' + 'A')) : c.key;
        const CGPoint from = keyCentre(title);
        if (c.dragged) {
            // Opens the callout on the way; the cells are where a hold puts them.
            hold(title);
            const CGPoint to = cellCentre(c.target);
            lift(from);
            field->setText("");
            if (c.shift) app->tap(keyTitled("shift"));
            app->drag(from, to, 2.0, 24);
        } else {
            hold(title);
            const CGPoint to = c.target ? cellCentre(c.target) : CGPointMake(319, from.y - 40);
            move(CGPointMake((from.x + to.x) / 2, to.y));
            move(to);
            lift(to);
        }
        EXPECT_FALSE(UIKeyboardCallout());
        EXPECT_EQ(text(), c.typed);
        EXPECT_TRUE(keyTitled("q")) << "shift applies to one letter only";
    }

    // Out to a cell and back onto the key: the key itself.
    edit(UITextAutocapitalizationType::None);
    hold("e");
    move(cellCentre("ë"));
    move(keyCentre("e"));
    lift(keyCentre("e"));
    EXPECT_EQ(text(), "e");
}

// A second finger closes the callout: the first finger's lift types nothing,
// the second finger's tap types its own key. A cancelled touch and the
// keyboard going away close it too, without typing.
TEST_F(KeyboardAlternates, ASecondFingerOrTheKeyboardGoingAwayClosesTheCallout) {
    hold("o");
    move(cellCentre("ö"));
    ASSERT_TRUE(UIKeyboardCallout());
    TouchSender second(app->clock(), UIKeyboardWindow());
    const auto q = keyTitled("q");
    second.tap(centreOf(q->frame()));
    app->advance(0);
    EXPECT_FALSE(UIKeyboardCallout());
    lift(keyCentre("o"));
    EXPECT_EQ(text(), "q");

    hold("a");
    ASSERT_TRUE(UIKeyboardCallout());
    app->application()->sendScreenTouch(UITouchPhase::Cancelled, keyCentre("a"));
    EXPECT_FALSE(UIKeyboardCallout());
    EXPECT_EQ(text(), "q");

    hold("e");
    move(cellCentre("é"));
    const auto callout = UIKeyboardCallout();
    ASSERT_TRUE(callout);
    ASSERT_TRUE(field->resignFirstResponder());
    EXPECT_FALSE(UIKeyboardCallout());
    EXPECT_FALSE(callout->superview()) << "nothing of the callout stays over the app";
    lift(keyCentre("e"));
    app->advance(0.3);
    EXPECT_EQ(text(), "q");
    // The next editing starts afresh: a tap types again.
    ASSERT_TRUE(field->becomeFirstResponder());
    app->advance(0.3);
    app->tap(keyTitled("e"));
    EXPECT_EQ(text(), "qe");
}

// A key a finger holds while a second finger switches the plane lets the
// finger go: when the letters show again the key is not pressed, and the
// lift types nothing.
TEST_F(KeyboardAlternates, AKeyHeldAcrossAPlaneSwitchComesBackUnpressed) {
    const auto t = std::dynamic_pointer_cast<UIControl>(keyTitled("t"));
    ASSERT_TRUE(t);
    app->application()->sendScreenTouch(UITouchPhase::Began, keyCentre("t"));
    EXPECT_TRUE(t->isHighlighted());
    TouchSender second(app->clock(), UIKeyboardWindow());
    second.tap(centreOf(keyTitled("123")->frame()));
    app->advance(0);
    second.tap(centreOf(keyTitled("ABC")->frame()));
    app->advance(0);
    ASSERT_EQ(keyTitled("t"), t);
    EXPECT_FALSE(t->isHighlighted());
    EXPECT_FALSE(t->isTracking());
    lift(keyCentre("t"));
    EXPECT_EQ(text(), "");
    app->tap(t);
    EXPECT_EQ(text(), "t") << "the key types again";
}

// The capitals follow the text before the caret, wherever the caret is, and
// move at once with a paste.
TEST_F(KeyboardAlternates, CapitalsFollowTheTextBeforeTheCaretAndAPaste) {
    using Cap = UITextAutocapitalizationType;
    struct Case {
        Cap capitalization;
        const char* text;
        std::size_t caret;
        bool capitals;
    };
    const std::vector<Case> cases = {
        {Cap::Words, "kari lund", 5, true},        {Cap::Words, "kari lund", 3, false},
        {Cap::Words, "kari lund", 0, true},        {Cap::Sentences, "Done. next", 6, true},
        {Cap::Sentences, "Done. next", 10, false}, {Cap::Sentences, "Gate 4. ", 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " caret " + std::to_string(c.caret));
        edit(c.capitalization, c.text);
        field->setSelectedRange(NSMakeRange(c.caret, 0));
        EXPECT_EQ(keyTitled("Q") != nullptr, c.capitals);
        EXPECT_EQ(keyTitled("q") != nullptr, !c.capitals);
    }

    edit(Cap::Words);
    ASSERT_TRUE(keyTitled("Q"));
    ASSERT_TRUE(app->paste("ada"));
    EXPECT_TRUE(keyTitled("q")) << "within a word after the paste";
    ASSERT_TRUE(app->paste(" "));
    EXPECT_TRUE(keyTitled("Q")) << "a new word after the paste";
    app->tap(keyTitled("N"));
    EXPECT_EQ(text(), "ada N");
}

// The open callout of "o" with "ø" chosen, above the keyboard over the app.
TEST_F(KeyboardAlternates, GoldenOfTheOpenCallout) {
    hold("o");
    move(cellCentre("ø"));
    app->advance(0.1);
    const CGFloat top = 290;
    const auto area = CGImageCreateWithImageInRect(
        app->snapshot(), CGRectMake(0, top * 2, 320 * 2, (UIScreen::mainScreen()->bounds().size.height - top) * 2));
    EXPECT_TRUE(wayminder::testing::matchesGolden(area, wayminder::testing::goldenPath("keyboard-alternates")));
    lift(cellCentre("ø"));
    EXPECT_EQ(text(), "ø");
}

}  // namespace keyboard_alternates_tests
