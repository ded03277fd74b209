// The keyboard on a small app made here: two text inputs, a view that takes
// the first-responder role without typing, and observers that write down
// every keyboard notification with its object and user info.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/NSValue+CGGeometry.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "KeyboardTestViews.h"
#include "Pixels.h"
#include "UIKeyboard.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKeyboardNotifications.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace keyboard_tests {

using keyboard_test_views::InputView;
using keyboard_test_views::keyTitled;
using keyboard_test_views::keyTitles;
using keyboard_test_views::PlainResponderView;
using uikit_tests::hex;
using uikit_tests::kWhite;

// Drives the on-screen keyboard through a small app and checks its notifications, frames, key
// titles and drawing. The delegate builds a window with four views and keeps them public, so that
// a test can tap them once UITestApp has launched the app by its registered name. A tap changes
// the first responder, the input attaches to or detaches from the keyboard, and NotificationLog
// turns what is posted into lines that take() hands over. Slides move on with app.advance(), so
// the order of taps, advances and takes decides what a test sees.
class FormAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }

    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setBackgroundColor(UIColor::whiteColor());
        // The three upper rows span 40 to 71, 90 to 121 and 140 to 171 points, above the
        // keyboard's top edge at 352 on the 568-point screen, so they can still be tapped while it
        // is up.
        name = UIView::make<InputView>(CGRectMake(20, 40, 280, 31));
        email = UIView::make<InputView>(CGRectMake(20, 90, 280, 31));
        email->setKeyboardType(UIKeyboardType::EmailAddress);
        email->setReturnKeyType(UIReturnKeyType::Done);
        email->setAutocapitalizationType(UITextAutocapitalizationType::None);
        plain = UIView::make<PlainResponderView>(CGRectMake(20, 140, 280, 31));
        // Lies under the keyboard once it is up.
        low = UIView::make<InputView>(CGRectMake(0, 500, 320, 60));
        window_->addSubview(name);
        window_->addSubview(email);
        window_->addSubview(plain);
        window_->addSubview(low);
        window_->makeKeyAndVisible();
        return true;
    }

    std::shared_ptr<InputView> name, email, low;
    std::shared_ptr<PlainResponderView> plain;

private:
    std::shared_ptr<UIWindow> window_;
};

// Registers the delegate once for the whole process, although SetUp calls this before each test.
// The factory makes a new delegate at each call, so typed text does not carry over from one app to
// the next.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "KeyboardTestsFormApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<FormAppDelegate>();
                         }});
    });
}

std::string rectText(CGRect r) {
    std::ostringstream out;
    out << "(" << r.origin.x << " " << r.origin.y << "; " << r.size.width << " " << r.size.height << ")";
    return out.str();
}

std::string pointText(CGPoint p) {
    std::ostringstream out;
    out << "(" << p.x << " " << p.y << ")";
    return out.str();
}

std::shared_ptr<NSValue> infoValue(const NSNotification& notification, const char* key) {
    return std::dynamic_pointer_cast<NSValue>(notification.userInfo()->objectForKey(NSStr(key)));
}

// Cuts the prefix of 10 letters and then the last 12, the length of Notification:
// UIKeyboardWillShowNotification becomes WillShowNotification and then WillShow. The ending is cut
// by length and not compared, so a name with the prefix must have it. A name without the prefix
// comes back whole.
std::string shortName(const std::string& name) {
    for (const char* prefix : {"UIKeyboard"}) {
        if (name.rfind(prefix, 0) == 0) {
            std::string rest = name.substr(std::string(prefix).size());
            return rest.substr(0, rest.size() - std::string("Notification").size());
        }
    }
    return name;
}

// Writes down each keyboard notification as
//     WillShow window (0 568; 320 216) -> (0 352; 320 216)
// (the object as "window" for the app's window, "nil" or "other").
class NotificationLog {
public:
    // The filter is the sender to listen for; a null filter hears every sender. The window passed
    // first has no part in the filtering and just labels the lines, so a log can listen to one
    // window and name another.
    NotificationLog(const std::shared_ptr<UIWindow>& appWindow, const id& filter) : appWindow_(appWindow) {
        observer_ = std::make_shared<NSObject>();
        for (const auto* name : {UIKeyboardWillShowNotification.c_str(), UIKeyboardDidShowNotification.c_str(),
                                 UIKeyboardWillHideNotification.c_str(), UIKeyboardDidHideNotification.c_str()}) {
            // The callback holds a bare pointer to this log, which is why the destructor must take
            // the observer out and why copying is deleted: a copy would get no callbacks of its
            // own, yet its destructor would end the first log's.
            NSNotificationCenter::defaultCenter()->addObserver(
                observer_, [this](const std::shared_ptr<NSNotification>& n) { record(*n); }, name, filter);
        }
    }
    // Locals die in reverse order, so a log declared after the app is unsubscribed before the app
    // goes.
    ~NotificationLog() { NSNotificationCenter::defaultCenter()->removeObserver(observer_); }
    NotificationLog(const NotificationLog&) = delete;
    NotificationLog& operator=(const NotificationLog&) = delete;

    // Returns the lines gathered since the last call and leaves the list empty, so each check
    // covers just the steps between two calls. The list of notifications is not emptied by this.
    std::vector<std::string> take() { return std::exchange(lines_, {}); }
    std::vector<std::shared_ptr<NSNotification>> notifications;

private:
    void record(const NSNotification& n) {
        notifications.push_back(std::make_shared<NSNotification>(n.name(), n.object(), n.userInfo()));
        const std::string object = !n.object() ? "nil" : n.object() == appWindow_ ? "window" : "other";
        lines_.push_back(shortName(n.name()) + " " + object + " " +
                         rectText(CGRectValue(*infoValue(n, UIKeyboardFrameBeginUserInfoKey.c_str()))) + " -> " +
                         rectText(CGRectValue(*infoValue(n, UIKeyboardFrameEndUserInfoKey.c_str()))));
    }

    std::shared_ptr<UIWindow> appWindow_;
    id observer_;
    std::vector<std::string> lines_;
};

using Lines = std::vector<std::string>;

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { registerClasses(); }
};

// The slide takes 0.25 seconds. A will notification comes at once with the tap or the resign, its
// did notification when the slide has ended, and both carry the same begin and end frames. Up
// means y 352, which is the screen's 568 less the keyboard's 216.
TEST_F(KeyboardTest, ShowsAndHidesWithThePlatformsNotificationsAroundEachSlide) {
    UITestApp app("KeyboardTestsFormApp");
    auto form = app.delegateAs<FormAppDelegate>();
    NotificationLog log(app.window(), nullptr);

    app.tap(form->name);
    EXPECT_TRUE(UIKeyboardIsVisible());
    EXPECT_EQ(log.take(), (Lines{"WillShow window (0 568; 320 216) -> (0 352; 320 216)"}));
    app.advance(0.2);
    EXPECT_EQ(log.take(), Lines{}) << "did-show waits for the end of the slide";
    // 0.2 and 0.06 make 0.26 seconds, just past the end of the slide.
    app.advance(0.06);
    EXPECT_EQ(log.take(), (Lines{"DidShow window (0 568; 320 216) -> (0 352; 320 216)"}));
    EXPECT_EQ(rectText(UIKeyboardWindow()->frame()), "(0 352; 320 216)");

    ASSERT_TRUE(form->name->resignFirstResponder());
    EXPECT_FALSE(UIKeyboardIsVisible());
    EXPECT_EQ(log.take(), (Lines{"WillHide window (0 352; 320 216) -> (0 568; 320 216)"}));
    app.advance(0.26);
    EXPECT_EQ(log.take(), (Lines{"DidHide window (0 352; 320 216) -> (0 568; 320 216)"}));
    EXPECT_TRUE(UIKeyboardWindow()->isHidden());
    EXPECT_EQ(rectText(UIKeyboardFrame()), "(0 568; 320 216)");
}

// No time passes after the tap, so the log holds the will-show alone. The centres follow from the
// frames: half of 216 is 108, so the centre lies at 568 + 108 = 676 before the slide and at 352 +
// 108 = 460 after it, with x at half of 320.
TEST_F(KeyboardTest, UserInfoCarriesEveryKeyWithItsValue) {
    UITestApp app("KeyboardTestsFormApp");
    NotificationLog log(app.window(), nullptr);
    app.tap(app.delegateAs<FormAppDelegate>()->name);
    ASSERT_EQ(log.notifications.size(), 1u);
    const auto& n = *log.notifications[0];
    EXPECT_EQ(n.name(), UIKeyboardWillShowNotification);
    EXPECT_EQ(n.object(), app.window());
    // Five of the seven are read below; the other two are the begin and end frames, which the log
    // has already read to write its line.
    EXPECT_EQ(n.userInfo()->count(), 7u);
    EXPECT_EQ(pointText(CGPointValue(*infoValue(n, "UIKeyboardCenterBeginUserInfoKey"))), "(160 676)");
    EXPECT_EQ(pointText(CGPointValue(*infoValue(n, "UIKeyboardCenterEndUserInfoKey"))), "(160 460)");
    EXPECT_EQ(rectText(CGRectValue(*infoValue(n, "UIKeyboardBoundsUserInfoKey"))), "(0 0; 320 216)");
    auto number = [&](const char* key) {
        return std::dynamic_pointer_cast<NSNumber>(n.userInfo()->objectForKey(NSStr(key)));
    };
    ASSERT_TRUE(number("UIKeyboardAnimationDurationUserInfoKey"));
    EXPECT_DOUBLE_EQ(number("UIKeyboardAnimationDurationUserInfoKey")->doubleValue(), 0.25);
    ASSERT_TRUE(number("UIKeyboardAnimationCurveUserInfoKey"));
    EXPECT_EQ(number("UIKeyboardAnimationCurveUserInfoKey")->integerValue(), 7);
}

// The keyboard keeps its height of 216 on the screen of 480 points, so its top edge lies at 480 -
// 216 = 264. One advance past the slide brings both lines into a single take.
TEST_F(KeyboardTest, FramesFollowTheSmallerScreen) {
    UITestApp::Options options;
    options.screen = UIEmulatedScreen::Phone35Inch;
    UITestApp app("KeyboardTestsFormApp", options);
    NotificationLog log(app.window(), nullptr);
    app.tap(app.delegateAs<FormAppDelegate>()->name);
    app.advance(0.3);
    EXPECT_EQ(log.take(), (Lines{"WillShow window (0 480; 320 216) -> (0 264; 320 216)",
                                 "DidShow window (0 480; 320 216) -> (0 264; 320 216)"}));
}

// A move between fields shows again with equal frames and never hides; a move
// to a responder that takes no typing hides.
TEST_F(KeyboardTest, MovingTheFirstResponderOnFromAField) {
    struct Case {
        const char* to;
        // Lines due right after the tap, and lines due after one more second. For a move between
        // fields the second list is empty, because with equal frames the did-show does not wait
        // for a slide.
        Lines atOnce, afterTheSlide;
        bool visible;
    };
    const std::vector<Case> cases = {
        {"email",
         {"WillShow window (0 352; 320 216) -> (0 352; 320 216)",
          "DidShow window (0 352; 320 216) -> (0 352; 320 216)"},
         {},
         true},
        {"plain",
         {"WillHide window (0 352; 320 216) -> (0 568; 320 216)"},
         {"DidHide window (0 352; 320 216) -> (0 568; 320 216)"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        UITestApp app("KeyboardTestsFormApp");
        auto form = app.delegateAs<FormAppDelegate>();
        app.tap(form->name);
        app.advance(0.3);
        // Made once the first show has finished, so the lines hold the move alone.
        NotificationLog log(app.window(), nullptr);

        const std::shared_ptr<UIView> target =
            std::string(c.to) == "email" ? std::shared_ptr<UIView>(form->email) : form->plain;
        app.tap(target);
        EXPECT_TRUE(target->isFirstResponder());
        EXPECT_EQ(log.take(), c.atOnce);
        app.advance(1);
        EXPECT_EQ(log.take(), c.afterTheSlide);
        EXPECT_EQ(UIKeyboardIsVisible(), c.visible);
        EXPECT_EQ(UIKeyboardWindow()->isHidden(), !c.visible);
    }
}

// The resign comes 0.1 seconds into the show, and the second show 0.1 seconds into the hide. A new
// slide first closes the pair in progress, so DidShow stands before WillHide, and the begin frames
// are the resting ones, not where the keyboard had got to.
TEST_F(KeyboardTest, ASlideOvertakenMidwayStillPairsEachWillWithItsDid) {
    UITestApp app("KeyboardTestsFormApp");
    auto form = app.delegateAs<FormAppDelegate>();
    NotificationLog log(app.window(), nullptr);
    app.tap(form->name);
    app.advance(0.1);
    form->name->resignFirstResponder();
    app.advance(0.1);
    form->name->becomeFirstResponder();
    app.advance(0.3);
    EXPECT_EQ(log.take(), (Lines{
                              "WillShow window (0 568; 320 216) -> (0 352; 320 216)",
                              "DidShow window (0 568; 320 216) -> (0 352; 320 216)",
                              "WillHide window (0 352; 320 216) -> (0 568; 320 216)",
                              "DidHide window (0 352; 320 216) -> (0 568; 320 216)",
                              "WillShow window (0 568; 320 216) -> (0 352; 320 216)",
                              "DidShow window (0 568; 320 216) -> (0 352; 320 216)",
                          }));
    EXPECT_FALSE(UIKeyboardWindow()->isHidden()) << "the overtaken hide's end must not hide the keyboard";
    EXPECT_EQ(rectText(UIKeyboardWindow()->frame()), "(0 352; 320 216)");
}

TEST_F(KeyboardTest, AnObserverFilteredByTheFirstRespondersWindowHearsEveryNotification) {
    UITestApp app("KeyboardTestsFormApp");
    auto form = app.delegateAs<FormAppDelegate>();
    NotificationLog filtered(app.window(), app.window());
    auto elsewhere = UIView::make<UIWindow>(CGRectMake(0, 0, 10, 10));
    // A log on a window that takes no part must stay empty, which shows that the sender really is
    // the first responder's window.
    NotificationLog other(app.window(), elsewhere);

    app.tap(form->name);
    app.advance(0.3);
    app.tap(form->email);
    form->email->resignFirstResponder();
    app.advance(0.3);
    EXPECT_EQ(filtered.take(), (Lines{
                                   "WillShow window (0 568; 320 216) -> (0 352; 320 216)",
                                   "DidShow window (0 568; 320 216) -> (0 352; 320 216)",
                                   "WillShow window (0 352; 320 216) -> (0 352; 320 216)",
                                   "DidShow window (0 352; 320 216) -> (0 352; 320 216)",
                                   "WillHide window (0 352; 320 216) -> (0 568; 320 216)",
                                   "DidHide window (0 352; 320 216) -> (0 568; 320 216)",
                               }));
    EXPECT_EQ(other.take(), Lines{});
}

// Checks the two ways in separately: an input outside a window is refused the role and so does not
// reach the keyboard by itself, and attaching it by hand must bring up nothing either.
TEST_F(KeyboardTest, AResponderOffEveryWindowBringsNoKeyboard) {
    UITestApp app("KeyboardTestsFormApp");
    NotificationLog log(app.window(), nullptr);
    auto loose = UIView::make<InputView>(CGRectMake(0, 0, 100, 30));
    EXPECT_FALSE(loose->becomeFirstResponder());
    UIKeyboardAttach(loose);
    EXPECT_FALSE(UIKeyboardIsVisible());
    EXPECT_EQ(log.take(), Lines{});
}

// Looks each key up again just before its tap, because the titles change case as typing goes on. A
// missing title ends this helper alone; the test that called it goes on to its own checks.
void tapKeys(UITestApp& app, const std::vector<std::string>& titles) {
    for (const auto& title : titles) {
        const auto key = keyTitled(title);
        ASSERT_TRUE(key) << title;
        app.tap(key);
    }
}

TEST_F(KeyboardTest, TappingDrawnKeysTypesIntoTheFirstResponder) {
    UITestApp app("KeyboardTestsFormApp");
    auto form = app.delegateAs<FormAppDelegate>();
    app.tap(form->name);
    app.advance(0.3);

    // Capitals at the start of an empty input (sentences by default), then
    // small letters; shift gives one capital.
    tapKeys(app, {"G", "a", "t", "e", "space", "x", "delete", "shift", "Q", "return"});
    // The x is taken away again by delete, which leaves Gate and a space; shift then gives the
    // capital Q and return adds a line feed.
    EXPECT_EQ(form->name->text, "Gate Q\n");
    EXPECT_TRUE(keyTitled("q")) << "shift lasts for one letter";

    // The keyboard covers the input under it: a tap there hits a key.
    app.tap(CGPointMake(100, 540));
    // The point lies in the low input, which spans y 500 to 560, and also in the keyboard, which
    // starts at 352. The keyboard wins, and the key there is the space bar, hence the added space.
    EXPECT_FALSE(form->low->isFirstResponder());
    EXPECT_EQ(form->name->text, "Gate Q\n ");
}

TEST_F(KeyboardTest, ReturnKeyShowsTheInputsReturnKeyType) {
    const std::vector<std::pair<UIReturnKeyType, std::string>> cases = {
        {UIReturnKeyType::Default, "return"},
        {UIReturnKeyType::Go, "Go"},
        {UIReturnKeyType::WebSearch, "Search"},
        {UIReturnKeyType::Join, "Join"},
        {UIReturnKeyType::Next, "Next"},
        {UIReturnKeyType::Route, "Route"},
        {UIReturnKeyType::Search, "Search"},
        {UIReturnKeyType::Send, "Send"},
        {UIReturnKeyType::Yahoo, "Yahoo"},
        {UIReturnKeyType::Done, "Done"},
        {UIReturnKeyType::EmergencyCall, "Emergency Call"},
    };
    UITestApp app("KeyboardTestsFormApp");
    auto form = app.delegateAs<FormAppDelegate>();
    // An input attaches when it takes the role, and becomeFirstResponder returns early for one
    // that already has it, so each round resigns before the next type is set. The keys are in
    // place without any advance, and the return key is the last in the list.
    for (const auto& [type, label] : cases) {
        form->name->setReturnKeyType(type);
        form->name->becomeFirstResponder();
        EXPECT_EQ(keyTitles().back(), label);
        form->name->resignFirstResponder();
    }
}

TEST_F(KeyboardTest, EmailKeyboardAddsAtAndDotKeysThatType) {
    UITestApp app("KeyboardTestsFormApp");
    auto form = app.delegateAs<FormAppDelegate>();
    app.tap(form->name);
    auto titles = keyTitles();
    EXPECT_EQ(Lines(titles.end() - 2, titles.end()), (Lines{"space", "return"}));
    EXPECT_FALSE(keyTitled("@"));

    app.tap(form->email);
    app.advance(0.3);
    titles = keyTitles();
    EXPECT_EQ(Lines(titles.end() - 5, titles.end()), (Lines{"123", "@", "space", ".", "Done"}));
    tapKeys(app, {"a", "@", "b", ".", "c", "o"});
    EXPECT_EQ(form->email->text, "a@b.co");

    form->email->setSecureTextEntry(true);
    form->email->setAutocapitalizationType(UITextAutocapitalizationType::None);
    form->email->setAutocorrectionType(UITextAutocorrectionType::No);
    EXPECT_TRUE(form->email->isSecureTextEntry());
    EXPECT_EQ(form->email->autocapitalizationType(), UITextAutocapitalizationType::None);
    EXPECT_EQ(form->email->autocorrectionType(), UITextAutocorrectionType::No);
    // Traits belong to each input: changing the e-mail field must not reach the name field, which
    // keeps the default.
    EXPECT_EQ(form->name->autocapitalizationType(), UITextAutocapitalizationType::Sentences);
}

TEST_F(KeyboardTest, KeyboardIsDrawnOverTheAppOnlyWhileUp) {
    UITestApp app("KeyboardTestsFormApp");
    auto form = app.delegateAs<FormAppDelegate>();
    // Left of the bottom row's first key: the panel's grey while up, else the app.
    auto probe = [&] { return hex(app.snapshot()->pixelAt(2, 1130)); };
    EXPECT_EQ(probe(), hex(kWhite));
    app.tap(form->name);
    app.advance(0.3);
    EXPECT_EQ(probe(), "ffd1d1d1");
    form->name->resignFirstResponder();
    app.advance(0.3);
    EXPECT_EQ(probe(), hex(kWhite));
}

}  // namespace keyboard_tests
