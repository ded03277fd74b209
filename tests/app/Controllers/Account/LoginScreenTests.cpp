// The log-in screen against the demo apps API: its texts, traits and layout,
// the empty fields, Return, a refused and an accepted log-in with the first
// refresh after it, a blocked profile, the offline log-in, the form's moves
// with the keyboard and the password retrieval by address and by user name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AccountTest.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBLoginViewController.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Keychain/VKKeychainUtils.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/Loader.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "TestSupportUI/UserInput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITextField.h"

namespace account_tests {
namespace {

// Shows the log-in screen, fills it in through the driver and counts the message updates that
// follow a log-in. `showLogin` comes first in a test, because the other helpers reach the screen
// through `login_`.
class LoginScreen : public AccountTest {
protected:
    std::shared_ptr<ORBLoginViewController> showLogin() {
        auto screen = UIViewController::make<ORBLoginViewController>();
        push(screen);
        // Held weakly, so the fixture does not keep the screen alive and a test can check that it
        // is released after a log-in.
        login_ = screen;
        return screen;
    }
    // Types both fields through the driver and taps Log in.
    void logIn(const std::string& user, const std::string& password) {
        auto screen = login_.lock();
        // An empty string skips the field without clearing it. A field that already holds text
        // keeps it, and new text is typed in addition to it.
        if (!user.empty()) typeInto(screen->usernameField(), user);
        if (!password.empty()) typeInto(screen->passwordField(), password);
        app_->tap(screen->loginButton());
        // Kept short so that the caller decides how long to wait for a box, the loader or the
        // front page.
        app_->advance(0.1);
    }
    std::shared_ptr<ORBRetrivePasswordModal> openRetrieval() {
        app_->tap(login_.lock()->forgotPasswordButton());
        app_->advance(0.6);
        auto open = boxes<ORBRetrivePasswordModal>();
        // The newest box, or null when the tap opened none; callers assert on it before using it.
        return open.empty() ? nullptr : open.back();
    }
    // Waits for the front page as the container's root and for the messages
    // that the first refresh's answer fetches, the last a log-in sets off.
    void awaitFrontPage() {
        // One controller in the container means that the welcome and log-in screens are gone, not
        // merely covered by the front page.
        await(
            [this] {
                return menu_->viewControllers().size() == 1 &&
                       as<ORBFrontpageController>(menu_->viewControllers()[0]) != nullptr;
            },
            "the front page as root");
        // The counter runs from `SetUp` on, so this wait suits one log-in per test: after a second
        // one it would already be fulfilled by the first.
        await([this] { return updates_ > 0; }, "the messages after the bookings' answer");
    }
    void SetUp() override {
        AccountTest::SetUp();
        // The block captures the fixture, so it must be unregistered in `TearDown`; a later
        // notification would otherwise reach a destroyed object.
        updatesObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
            ORBNotificationUpdatedNotification, nullptr, nullptr,
            [this](const std::shared_ptr<NSNotification>&) { ++updates_; });
    }
    void TearDown() override {
        // The observer is null where a subclass replaces `SetUp` without calling this one, as the
        // small-screen fixture does.
        if (updatesObserver_) NSNotificationCenter::defaultCenter()->removeObserver(updatesObserver_);
        AccountTest::TearDown();
    }
    std::weak_ptr<ORBLoginViewController> login_;
    id updatesObserver_;
    int updates_ = 0;
};

// Both screens are made by name as the welcome screen's callers make them,
// with the logo title and the view of their own interface file.
TEST_F(LoginScreen, BothScreensAreMadeByNameWithTheirOwnInterfaceFiles) {
    // Runs over both names, since a class missing from the registry or a wrong interface file name
    // would show only when the screen is asked for by its name.
    for (const char* name : {"ORBLoginViewController", "ORBRegisterUserViewController"}) {
        SCOPED_TRACE(name);
        const NSClass* registered = NSClassFromString(name);
        ASSERT_NE(registered, nullptr);
        auto screen = as<ORBViewController>(registered->instantiate());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->className(), name);
        EXPECT_EQ(screen->TitleType(), ORBTitleTypeLogo);
        EXPECT_EQ(screen->titleString(), nullptr);
        ASSERT_NE(screen->nibName(), nullptr);
        // The interface file has the same name as the class, which ties each screen to its own
        // layout.
        EXPECT_EQ(screen->nibName()->text(), name);
        auto view = screen->view();
        // Asking for the view loads it, and the loaded view must point back to this very screen.
        EXPECT_EQ(view->viewController().get(), screen.get());
        EXPECT_NE(view->backgroundColor(), nullptr);
        EXPECT_LT(view->frame().size.height, 548);
    }
}

TEST_F(LoginScreen, FillsItsTextsAndTraitsAndPlacesTheButtonOnTheTallScreen) {
    auto screen = showLogin();
    EXPECT_EQ(screen->TitleType(), ORBTitleTypeLogo);
    EXPECT_EQ(textOf(screen->loginTitle()->text()), "Log in");
    EXPECT_EQ(textOf(screen->loginDescription()->text()), "Fill in your user name and your password.");
    EXPECT_EQ(textOf(screen->usernameLabel()->text()), "User name");
    EXPECT_EQ(textOf(screen->passwordLabel()->text()), "Password");
    EXPECT_EQ(textOf(screen->usernameField()->placeholder()), "Tap here to enter text");
    EXPECT_EQ(textOf(screen->passwordField()->placeholder()), "Tap here to enter text");
    EXPECT_EQ(textOf(screen->forgotPasswordButton()->titleForState(UIControlStateNormal)), "Forgot your password?");
    EXPECT_EQ(textOf(screen->loginButton()->titleForState(UIControlStateNormal)), "Log in");
    EXPECT_EQ(screen->usernameField()->tag(), 1);
    EXPECT_EQ(screen->usernameField()->keyboardType(), UIKeyboardType::EmailAddress);
    EXPECT_EQ(screen->usernameField()->autocapitalizationType(), UITextAutocapitalizationType::None);
    EXPECT_EQ(screen->usernameField()->autocorrectionType(), UITextAutocorrectionType::No);
    EXPECT_TRUE(screen->passwordField()->isSecureTextEntry());
    EXPECT_EQ(screen->passwordField()->autocapitalizationType(), UITextAutocapitalizationType::None);
    // The tall screen moves the button and the info view away from the positions in the interface
    // file. On the small screen the same two stand at 340 and 12.
    EXPECT_EQ(screen->loginButton()->frame().origin.y, 425);
    EXPECT_EQ(screen->infoView()->frame().origin.y, 33);
    EXPECT_TRUE(screen->navigationItem()->leftBarButtonItem());
    EXPECT_TRUE(screen->isShouldMoveView());
    // Upright only: portrait is accepted and landscape refused.
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));

    // The back button pops the screen.
    auto back = screen->navigationItem()->leftBarButtonItem()->customView();
    // Drops the test's own reference before the pop, so that the back button works on a screen
    // held by the container alone. The button's view is kept in `back`.
    screen = nullptr;
    tapAndWait(back);
    // The welcome screen is what remains.
    EXPECT_EQ(menu_->viewControllers().size(), 1u);
}

// Launches at the smaller size and bypasses the parent's `SetUp`. No observer is registered here,
// so `updates_` stays 0 and `awaitFrontPage` would run into its time limit in a test of this
// class.
class SmallLoginScreen : public LoginScreen {
protected:
    void SetUp() override { launch(UIEmulatedScreen::Phone35Inch); }
};

TEST_F(SmallLoginScreen, KeepsTheFilesPositions) {
    auto screen = showLogin();
    // Compare 425 and 33 on the tall screen: here nothing is moved.
    EXPECT_EQ(screen->loginButton()->frame().origin.y, 340);
    EXPECT_EQ(screen->infoView()->frame().origin.y, 12);
}

TEST_F(LoginScreen, EmptyFieldsGiveTheBoxAndNoRequest) {
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"", ""}, {"demo@wayminder.test", ""}, {"", "Fjord-Demo-42"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.user) + "/" + entry.password);
        // A new screen in a new container for each case, so that text typed in the case before
        // does not fill a field meant to be empty.
        showLogin();
        logIn(entry.user, entry.password);
        app_->advance(0.6);
        // Compares the whole list, so a second box would fail as well as a wrong text.
        EXPECT_EQ(messages(), std::vector<std::string>{"Wayminder | Please fill in both fields."});
        EXPECT_FALSE(loaderShown());
        EXPECT_FALSE(login_.lock()->usernameField()->isFirstResponder()) << "editing ended";
        // OK closes it: the screen is its delegate.
        tapAndWait(boxes<ORBMessageModal>().front()->okButton());
        EXPECT_TRUE(messages().empty());
    }
    // Checked after the loop, for the three cases together: a missing field is caught on the
    // device before anything goes to the server.
    EXPECT_TRUE(demoBackend().requests().empty());
}

TEST_F(LoginScreen, ReturnMovesToThePasswordAndThenLogsIn) {
    auto screen = showLogin();
    typeInto(screen->usernameField(), "demo@wayminder.test");
    // Return in the first field moves the focus on; it does not submit the half-filled form.
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(screen->passwordField()->isFirstResponder());
    // Return in the password field logs in: with it empty, the box.
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.6);
    EXPECT_EQ(messages(), std::vector<std::string>{"Wayminder | Please fill in both fields."});
    // Return and the button share the same check for empty fields, so nothing is sent here either.
    EXPECT_TRUE(demoBackend().requests().empty());
}

// The demo password as a user types it: capitals behind shift, the hyphen and
// the digits on the "123" plane, the secure field's bullets in between.
TEST_F(LoginScreen, APasswordTypedOnTheDrawnKeysThroughTheDigitsPlaneLogsIn) {
    auto screen = showLogin();
    typeInto(screen->usernameField(), kDemoUser);
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    ASSERT_TRUE(screen->passwordField()->isFirstResponder());
    // Taps the keyboard's keys one by one, including the changes of plane, where `typeInto` hands
    // the text to the driver as a whole.
    ASSERT_TRUE(typeOnDrawnKeys(*app_, kDemoPassword));
    // The field's text stays the plain password although bullets are drawn, so a wrongly hit key
    // shows here before the log-in is tried.
    EXPECT_EQ(textOf(screen->passwordField()->text()), kDemoPassword);
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.1);
    awaitFrontPage();
    auto login = requestsTo("/V1/Profile/LoginUser");
    // Exactly one request: Return must not submit twice.
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(textOf(bodyOf(login[0])->objectForKey("password")), kDemoPassword);
    EXPECT_TRUE(messages().empty());
}

// A new password by mail: asked for by her address, it replaces the old one,
// which the server refuses from then on; pasted from the mail through the
// edit menu over what was typed, it logs her in.
TEST_F(LoginScreen, ANewPasswordFromTheMailPastedThroughTheEditMenuLogsIn) {
    auto screen = showLogin();
    auto box = openRetrieval();
    ASSERT_NE(box, nullptr);
    typeInto(box->emailField(), kKariUser);
    tapAndWait(box->sendButton());
    // The test lets go of the box, since the wait below is about the box that follows it.
    box = nullptr;
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the reset's answer");
    ASSERT_EQ(messages().size(), 1u);
    // Twelve characters are the title "Wayminder" and the separator. The text after it is the
    // server's and is not fixed here.
    EXPECT_EQ(messages()[0].substr(0, 12), "Wayminder | ");
    const auto outbox = demoBackend().outbox();
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0].address, kKariUser);
    // The password is read from the backend's outbox, as it is made during the reset and no
    // constant can hold it.
    const std::string password = outbox[0].password;
    EXPECT_NE(outbox[0].body.find(password), std::string::npos);
    // The answer's box has to go first, or the wait for the refusal would end at once on the box
    // that is already open.
    closeBoxes();

    // The old password is tried before the new one, to show that the reset took effect on the
    // server.
    logIn(kKariUser, kKariPassword);
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the old password's refusal");
    EXPECT_EQ(messages(), std::vector<std::string>{"Something went wrong | The user name or the password is wrong."});
    closeBoxes();

    // The mail's password copied, then pasted over the old one.
    UIPasteboard::generalPasteboard()->setString(NSStr(password));
    // A tap for the focus, then a long press for the edit menu. The refused password is still in
    // the field, so everything is selected before the paste; otherwise the new one would be added
    // to the old.
    app_->tap(screen->passwordField());
    app_->advance(0.5);
    app_->longPress(screen->passwordField());
    ASSERT_TRUE(chooseInEditMenu(*app_, "Select All"));
    ASSERT_TRUE(chooseInEditMenu(*app_, "Paste"));
    EXPECT_EQ(textOf(screen->passwordField()->text()), password);
    // Pasting touches the password field alone, and the user name is still there from the first
    // attempt.
    EXPECT_EQ(textOf(screen->usernameField()->text()), kKariUser);
    app_->tap(screen->loginButton());
    app_->advance(0.1);
    awaitFrontPage();
    auto login = requestsTo("/V1/Profile/LoginUser");
    // The refused attempt and the accepted one, in that order; index 1 is the one with the pasted
    // password.
    ASSERT_EQ(login.size(), 2u);
    EXPECT_EQ(textOf(bodyOf(login[1])->objectForKey("password")), password);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(UserMO::findByUsername(NSStr(kKariUser))->loggedInValue());
}

TEST_F(LoginScreen, ARefusedLogInShowsTheServersTextAndKeepsTheFields) {
    auto screen = showLogin();
    // The leading space is deliberate: it has to survive in the field and in the request, which
    // shows that the name is not trimmed on the way.
    logIn(" demo@wayminder.test", "Fjord-Demo-41");
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the refusal");
    EXPECT_EQ(messages(), std::vector<std::string>{"Something went wrong | The user name or the password is wrong."});
    EXPECT_FALSE(loaderShown());
    EXPECT_EQ(textOf(screen->usernameField()->text()), " demo@wayminder.test");
    EXPECT_EQ(textOf(screen->passwordField()->text()), "Fjord-Demo-41");
    auto login = requestsTo("/V1/Profile/LoginUser");
    ASSERT_EQ(login.size(), 1u);
    auto body = bodyOf(login[0]);
    ASSERT_TRUE(body);
    EXPECT_EQ(textOf(body->objectForKey("username")), " demo@wayminder.test") << "sent as typed";
    EXPECT_EQ(textOf(body->objectForKey("password")), "Fjord-Demo-41");
    // A log-in with a typed password sends no hash token, while the device id and the position are
    // always part of this body.
    EXPECT_EQ(body->objectForKey("hashtoken"), nullptr);
    EXPECT_NE(body->objectForKey("deviceid"), nullptr);
    EXPECT_EQ(textOf(body->objectForKey("latitude")), "0.000000");
    EXPECT_EQ(menu_->viewControllers().back()->className(), "ORBLoginViewController");
    // The same object, not just the same class: the refusal leaves the user on the screen that was
    // filled in.
    EXPECT_EQ(menu_->viewControllers().back(), screen);
}

TEST_F(LoginScreen, ABlockedProfileGetsNoBoxHereAndTheLoaderGoes) {
    showLogin();
    logIn(kBlockedUser, kBlockedPassword);
    // The loader is hidden before the log-in starts too, so its absence alone would prove nothing.
    // The request in the log shows that the log-in really went out.
    await([this] { return !requestsTo("/V1/Profile/LoginUser").empty() && !loaderShown(); }, "the refusal");
    // Time for a box to appear, so that the empty list below is not simply read too early.
    app_->advance(1.0);
    EXPECT_TRUE(messages().empty());
}

TEST_F(LoginScreen, ALogInMakesTheFrontPageTheRootAndRunsTheFirstRefresh) {
    // A counter and an observer of its own besides the fixture's, because this test also needs the
    // object the notification carries.
    int updates = 0;
    id updateObject;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNotificationUpdatedNotification, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>& note) {
            ++updates;
            updateObject = note->object();
        });
    // Kept weakly from the start, so that no reference in the test hides a screen that lives on.
    std::weak_ptr<ORBLoginViewController> weakScreen = showLogin();
    logIn(kDemoUser, kDemoPassword);
    await(
        [this] {
            return menu_->viewControllers().size() == 1 && as<ORBFrontpageController>(menu_->viewControllers()[0]);
        },
        "the front page as root");
    await([&] { return updates > 0; }, "the messages after the bookings' answer");
    // More than one round would mean that the refresh ran twice; the request counts below check
    // the same from the server's side.
    EXPECT_EQ(updates, 1) << "one round: the refresh sent one request";
    EXPECT_NE(updateObject, nullptr) << "the messages' answer";
    EXPECT_EQ(requestsTo("/V1/Travel/ActiveFullBookings").size(), 1u);
    EXPECT_EQ(requestsTo("/V1/Notification/MessageReport").size(), 1u);
    // The reminders may come after the messages, so they are waited for instead of being checked
    // directly.
    await([] { return !UIApplication::sharedApplication()->scheduledLocalNotifications().empty(); },
          "the reminders of the stored bookings");
    EXPECT_TRUE(messages().empty());
    EXPECT_FALSE(loaderShown());
    app_->advance(1.0);
    // Replacing the root must release the old screens. A block or delegate that still held the
    // log-in screen would keep this from expiring.
    EXPECT_TRUE(weakScreen.expired()) << "the screen left with the old stack";
    // The block refers to local variables of this test and must not outlive it.
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
}

TEST_F(LoginScreen, OfflineTheTypedPasswordIsComparedWithTheStoredHashTokenAndNothingIsSent) {
    // A profile logged in once: its user and its hash token are stored.
    {
        // Done through the manager and online: the offline comparison needs a stored user, which
        // this first log-in leaves in the store.
        AwaitCallBack call;
        ORBUserManager::sharedORBUserManager()->logInUser(NSStr(kDemoUser), NSStr(kDemoPassword), nullptr,
                                                          call.callBack());
        ASSERT_TRUE(call.wait("the first log-in").success);
        finishBackgroundSaves();
    }
    // Forgets the request of the log-in above, so that the empty log at the end speaks for the
    // offline attempts alone.
    demoBackend().clearRequests();
    setOffline(true);
    // The two refusals show that both parts count: the right user with the password, then the
    // right token with an unknown user. Just the stored user with the token gets in.
    const struct {
        const char* user;
        const char* password;
        bool loggedIn;
    } cases[] = {
        // A real password never equals the token: always the message.
        {kDemoUser, kDemoPassword, false},
        {"nobody@wayminder.test", kDemoHashToken, false},
        {kDemoUser, kDemoHashToken, true},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.user) + " " + entry.password);
        // Every round starts on a new container, so the last one does not depend on the boxes and
        // screens before it.
        auto screen = showLogin();
        logIn(entry.user, entry.password);
        if (entry.loggedIn) {
            await([this] { return as<ORBFrontpageController>(menu_->viewControllers()[0]) != nullptr; },
                  "the front page as root");
            EXPECT_TRUE(messages().empty());
            EXPECT_TRUE(UserMO::findByUsername(NSStr(kDemoUser))->loggedInValue());
        } else {
            await([] { return !boxes<ORBMessageModal>().empty(); }, "the refusal");
            EXPECT_EQ(messages(), std::vector<std::string>{
                                      "Something went wrong | No network connection. Please try again when you "
                                      "are online."});
            EXPECT_EQ(menu_->viewControllers().back(), screen);
            // A box left open would fulfil the next round's wait before that round's own answer.
            closeBoxes();
        }
        // Checked for both results: the offline way must take the loader down itself, with no
        // answer from a server to do it.
        EXPECT_FALSE(loaderShown());
    }
    EXPECT_TRUE(demoBackend().requests().empty());
}

TEST_F(LoginScreen, TheFormMovesUpOnceAndDownOnlyAfterAMove) {
    auto screen = showLogin();
    // A copy taken before the keyboard appears; later frames are measured against it.
    const CGRect resting = screen->contentView()->frame();
    typeInto(screen->usernameField(), "demo");
    app_->advance(0.5);
    // The form rises by 205 points. Had the second field moved it again, the next check would find
    // it 410 points up.
    EXPECT_EQ(screen->contentView()->frame().origin.y, resting.origin.y - 205);
    // The next field: the keyboard announces itself again, the form stays.
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    EXPECT_TRUE(screen->passwordField()->isFirstResponder());
    EXPECT_EQ(screen->contentView()->frame().origin.y, resting.origin.y - 205);
    // Brings the form back exactly to its resting frame, so the rise is undone once and in full.
    screen->dismissKeyboard(nullptr);
    app_->advance(0.5);
    EXPECT_EQ(screen->contentView()->frame(), resting);

    // Moving turned on while the keyboard is up and unmoved: the way down
    // keeps the form where it is instead of sending it to an empty frame.
    screen->setShouldMoveView(false);
    typeInto(screen->usernameField(), "x");
    app_->advance(0.5);
    EXPECT_EQ(screen->contentView()->frame(), resting);
    // Turns moving on directly, without waiting for the delay it has in normal use. The dismissal
    // then finds moving allowed but no move made.
    screen->delayedMove();
    screen->dismissKeyboard(nullptr);
    app_->advance(0.5);
    EXPECT_EQ(screen->contentView()->frame(), resting);
    EXPECT_FALSE(screen->isViewMoved());
}

TEST_F(LoginScreen, TheRetrievalBoxRefusesAnInvalidAddressWithTheMarkAndSendsNothing) {
    auto screen = showLogin();
    auto box = openRetrieval();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(screen->isShouldMoveView()) << "the box moves itself";
    // Type 1 asks for an e-mail address. The box for several profiles has type 2 and asks for a
    // user name.
    EXPECT_EQ(box->retriveType(), 1);
    EXPECT_TRUE(box->dontHideOnOutsideTap());
    EXPECT_EQ(textOf(box->emailLabel()->text()), "E-mail address");
    const CGRect resting = screen->contentView()->frame();
    // Three ways to be refused: a domain without a dot, capital letters and a leading space. The
    // last two would be a real profile's address if they were lowered or trimmed, and the box does
    // neither.
    for (const char* address : {"kari.lund@wayminder", "Kari.Lund@wayminder.test", " kari.lund@wayminder.test"}) {
        SCOPED_TRACE(address);
        // Set directly instead of typed, so that each address replaces the one before it.
        box->emailField()->setText(NSStr(address));
        tapAndWait(box->sendButton());
        EXPECT_EQ(markOf(box->emailVerifiedImage()), "gfx_failed.png");
        EXPECT_EQ(boxes<ORBRetrivePasswordModal>().size(), 1u) << "the box stays";
    }
    // Typing in the box does not move the form; an outside tap keeps the box.
    typeInto(box->emailField(), "x");
    app_->advance(0.5);
    EXPECT_EQ(screen->contentView()->frame(), resting);
    app_->tap(CGPointMake(8, 80));
    app_->advance(0.6);
    EXPECT_EQ(boxes<ORBRetrivePasswordModal>().size(), 1u);
    // The refusals come from the box's own check, so the server never hears of these addresses.
    EXPECT_TRUE(demoBackend().requests().empty());

    // Cancel closes it and the form moves again.
    tapAndWait(box->cancelButton());
    EXPECT_TRUE(boxes<ORBRetrivePasswordModal>().empty());
    // Opening the box turned the form's moving off. Closing it has to turn it on again, or the
    // log-in fields would stay behind the keyboard.
    EXPECT_TRUE(screen->isShouldMoveView());
}

TEST_F(LoginScreen, AValidAddressSendsTheResetAndShowsTheServersText) {
    auto screen = showLogin();
    auto box = openRetrieval();
    ASSERT_NE(box, nullptr);
    box->emailField()->setText(NSStr("tickets@wayminder.test"));
    tapAndWait(box->sendButton());
    box = nullptr;
    EXPECT_TRUE(boxes<ORBRetrivePasswordModal>().empty()) << "removed when the reset goes out";
    // Waits through the app directly, as `await` would add a full second. The 0.6 s that follow
    // stay just beyond the 0.5 s after which the form may move again.
    ASSERT_TRUE(app_->waitFor([] { return !boxes<ORBMessageModal>().empty(); }, 20)) << "the reset's answer";
    app_->advance(0.6);
    EXPECT_TRUE(screen->isShouldMoveView()) << "0.5 s after the answer";
    auto resets = requestsTo("/V1/Profile/ResetPasswordByEmail");
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(textOf(bodyOf(resets[0])->objectForKey("email")), "tickets@wayminder.test");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].substr(0, 12), "Wayminder | ");
}

TEST_F(LoginScreen, AnAddressOfSeveralProfilesAsksForTheUserName) {
    auto screen = showLogin();
    auto box = openRetrieval();
    ASSERT_NE(box, nullptr);
    box->emailField()->setText(NSStr(kDemoUser));
    tapAndWait(box->sendButton());
    box = nullptr;
    // The first box is gone once the reset has been sent, so an open one now must be the new box
    // that asks for the user name.
    await([] { return !boxes<ORBRetrivePasswordModal>().empty(); }, "the user-name box");
    auto byName = boxes<ORBRetrivePasswordModal>().back();
    EXPECT_EQ(byName->retriveType(), 2);
    EXPECT_EQ(textOf(byName->emailLabel()->text()), "User name");
    EXPECT_EQ(shownText(byName->messageText()->text()),
              "Several profiles share this e-mail address. Please reset the password by user name.");
    // Unlike the e-mail box, this one lets itself be closed by a tap beside it.
    EXPECT_FALSE(byName->dontHideOnOutsideTap());
    // The server's answer leads to the second box in place of a message, not in addition to one.
    EXPECT_TRUE(messages().empty());

    byName->emailField()->setText(NSStr("demo.family"));
    tapAndWait(byName->sendButton());
    byName = nullptr;
    EXPECT_TRUE(boxes<ORBRetrivePasswordModal>().empty());
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the answer by user name");
    ASSERT_EQ(messages().size(), 1u);
    // Sixteen characters are the title "Password sent" and the separator, a different title from
    // the reset by address.
    EXPECT_EQ(messages()[0].substr(0, 16), "Password sent | ");
    // `at` throws when no such request was sent, which fails the test cleanly where an index would
    // read past the end.
    EXPECT_EQ(textOf(bodyOf(requestsTo("/V1/Profile/ResetPasswordByUsername").at(0))->objectForKey("username")),
              "demo.family");

    // A user name nobody has: still under "Password sent", with the server's text.
    closeBoxes();
    box = openRetrieval();
    ASSERT_NE(box, nullptr);
    box->emailField()->setText(NSStr(kDemoUser));
    tapAndWait(box->sendButton());
    await([] { return !boxes<ORBRetrivePasswordModal>().empty(); }, "the user-name box");
    byName = boxes<ORBRetrivePasswordModal>().back();
    byName->emailField()->setText(NSStr("nobody"));
    tapAndWait(byName->sendButton());
    byName = nullptr;
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the answer by user name");
    ASSERT_EQ(messages().size(), 1u);
    // The same title and the beginning of the server's text, 16 and 11 characters. An unknown user
    // name is thus told apart by the text alone.
    EXPECT_EQ(messages()[0].substr(0, 27), "Password sent | No profile ");
}

}  // namespace
}  // namespace account_tests
