// A traveller's account road through the launched app, from a fresh home's
// welcome screen, on the manual clock, against the demo apps API in the test
// process:
//  1. the log-in: empty fields refused without a request; the demo profile's
//     name, Return to the password, typed on the drawn keys through the "123"
//     plane; a wrong one refused with the server's text and both fields kept;
//     the right one: the front page as root, the first refresh and its
//     reminders. A log-out brings the welcome screen back.
//  2. the password retrieval from its log-in screen: addresses the rule
//     refuses get the failed mark and no request; Kari's address mails a new
//     password; the demo address, shared by two profiles, asks for the user
//     name and answers under "Password sent".
//  3. Kari's old password refused; the mailed one pasted through the edit
//     menu logs her in.
//  4. the re-validation (AccountRoadRevalidation.cpp): the server asks for
//     Kari's password again; the box, its log-out confirmation and its own
//     password retrieval; the mailed password pasted into it; a second round
//     that logs her out.
//  5. the registration (AccountRoadRegistration.cpp) from the welcome screen,
//     typed on the drawn keys, with the server's refusal of a taken address.
// One launch, so one test; each part is a step of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AccountRoad.h"
#include "Controllers/Notifications/ORBNotificationDropdownViewController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBLoginViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "HTTPClient/ORBAPIClient.h"
#include "Managers/ORBLocalNotificationManager.h"
#include "Managers/ORBNotificationManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/LineDrawingView.h"
#include "Misc/Loader.h"
#include "Misc/LoadingViewController.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBRetrivePasswordModal.h"
#include "TestSupportImages/ImageComparison.h"
#include "TestSupportUI/UserInput.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboardKey.h"
#include "UIKit/UILabel.h"
#include "UIKit/UILocalNotification.h"
#include "UIKit/UIMenuController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIWindow.h"

namespace account_launch_tests {

// The reminders of the demo profile's bookings at the reference instant (see the reminders' launch test).
const std::set<std::string> kDemoReminders = {
    "Checkin_WMRT01_1_#_#", "Checkin_WMOJ08_1_#_#", "PurchaseAncillary_WMRT01_#_1_fasttrack-osl",
    "PurchaseAncillary_WMTR02_#_1_fasttrack-bgo", "PurchaseAncillary_WMDL09_#_1_fasttrack-del"};

std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

std::string textOf(const id& object) {
    if (!object) return "(nil)";
    if (auto text = as<NSString>(object)) return text->text();
    return object->descriptionText();
}

std::string localized(const char* key) { return NSBundle::mainBundle()->localizedStringForKey(key, "", "")->text(); }

std::string shownText(const std::shared_ptr<NSString>& text) {
    std::string shown = textOf(text);
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    return shown;
}

std::string markOf(const std::shared_ptr<UIImageView>& mark) {
    return mark && mark->image() ? mark->image()->name() : "";
}

std::vector<std::string> messages() {
    std::vector<std::string> found;
    for (const auto& box : boxes<ORBMessageModal>())
        found.push_back(shownText(box->titleLabel()->text()) + " | " + shownText(box->messageText()->text()));
    return found;
}

bool loaderShown() {
    const auto& shown = Loader::instance()->loadingVC();
    return shown && shown->loaderView() && !shown->loaderView()->closing();
}

void AccountRoad::SetUp() {
    AppLaunchTest::SetUp();
    auto center = NSNotificationCenter::defaultCenter();
    updates_ = center->addObserverForName(ORBNotificationUpdatedNotification, nullptr, nullptr,
                                          [this](const std::shared_ptr<NSNotification>&) { ++updateCount_; });
    revalidations_ =
        center->addObserverForName(ORBErrorRevalidateUser, nullptr, nullptr,
                                   [this](const std::shared_ptr<NSNotification>&) { ++revalidationCount_; });
    bookingsUpdates_ =
        center->addObserverForName(ORBNotificationBookingsUpdated, nullptr, nullptr,
                                   [this](const std::shared_ptr<NSNotification>&) { ++bookingsUpdateCount_; });
}

void AccountRoad::TearDown() {
    auto center = NSNotificationCenter::defaultCenter();
    for (const auto& observer : {updates_, revalidations_, bookingsUpdates_}) center->removeObserver(observer);
    AppLaunchTest::TearDown();
}

std::shared_ptr<SMMenuController> AccountRoad::container() const {
    return std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
}

std::string AccountRoad::rootClassName() const {
    auto menu = container();
    return menu && !menu->viewControllers().empty() ? menu->viewControllers().front()->className() : "none";
}

std::size_t AccountRoad::requests(const std::string& path) const { return requestsTo(path).size(); }

std::vector<TestRequest> AccountRoad::requestsTo(const std::string& path) const {
    std::vector<TestRequest> found;
    for (const auto& request : servers_->appsAPI().requests())
        if (request.path.rfind(path, 0) == 0) found.push_back(request);
    return found;
}

void AccountRoad::await(const std::function<bool()>& done, const std::string& what) {
    ASSERT_TRUE(app_->waitFor(done, kNetworkWait)) << what << "\n" << app_->tree();
    app_->advance(1.0);
}

void AccountRoad::tapAndWait(const std::shared_ptr<UIView>& view, double seconds) {
    ASSERT_TRUE(view);
    app_->tap(view);
    app_->advance(seconds);
}

void AccountRoad::retype(const std::shared_ptr<UITextField>& field, const std::string& text) {
    ASSERT_TRUE(field);
    app_->tap(field);
    app_->advance(0.5);
    ASSERT_TRUE(field->isFirstResponder());
    if (field->text() && field->text()->length() > 0) {
        ASSERT_TRUE(app_->selectAll());
    }
    ASSERT_TRUE(app_->type(text));
    app_->advance(0.1);
}

void AccountRoad::pasteInto(const std::shared_ptr<UITextField>& field) {
    ASSERT_TRUE(field);
    app_->tap(field);
    app_->advance(0.5);
    ASSERT_TRUE(field->isFirstResponder());
    app_->longPress(field);
    if (field->text() && field->text()->length() > 0) {
        ASSERT_TRUE(chooseInEditMenu(*app_, "Select All"));
    }
    ASSERT_TRUE(chooseInEditMenu(*app_, "Paste"));
}

void AccountRoad::tapUnderTheLoader(const std::shared_ptr<UIView>& button, const std::string& endpoint) {
    ASSERT_TRUE(button);
    servers_->appsAPI().script(endpoint, DemoAnswer::endpoint().held());
    app_->tap(button);
    app_->advance(0.1);
    ASSERT_TRUE(servers_->appsAPI().waitUntilHeld(endpoint));
    EXPECT_TRUE(loaderShown());
    servers_->appsAPI().release(endpoint);
}

void AccountRoad::closeMessages() {
    for (const auto& box : boxes<ORBMessageModal>()) tapAndWait(box->okButton());
}

::testing::AssertionResult AccountRoad::screenMatches(const std::string& golden) const {
    return wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(app_->snapshot()),
                                             wayminder::testing::goldenPath(golden));
}

std::set<std::string> AccountRoad::pendingReminders() const {
    std::set<std::string> keys;
    for (const auto& reminder : app_->application()->scheduledLocalNotifications())
        keys.insert(textOf(ORBLocalNotificationManager::uniqueKeyForLocalNotification(reminder)));
    return keys;
}

std::shared_ptr<ORBLoginViewController> AccountRoad::openLogin() {
    auto welcome = top<ORBWelcomViewController>();
    EXPECT_TRUE(welcome) << rootClassName();
    if (!welcome) return nullptr;
    app_->tap(welcome->loginButton());
    app_->advance(1.0);
    return top<ORBLoginViewController>();
}

std::shared_ptr<ORBRetrivePasswordModal> AccountRoad::openRetrieval(const std::shared_ptr<UIButton>& forgotten) {
    app_->tap(forgotten);
    app_->advance(0.6);
    auto open = boxes<ORBRetrivePasswordModal>();
    return open.empty() ? nullptr : open.back();
}

std::string AccountRoad::mailKarisPassword(const std::shared_ptr<ORBRetrivePasswordModal>& box) {
    const std::size_t mailed = servers_->appsAPI().outbox().size();
    retype(box->emailField(), kKariUser);
    app_->tap(box->sendButton());
    app_->advance(0.6);
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the reset's answer");
    EXPECT_TRUE(boxes<ORBRetrivePasswordModal>().empty());
    const auto shown = messages();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.empty() ? "" : shown[0].substr(0, 12), "Wayminder | ");
    closeMessages();
    const auto outbox = servers_->appsAPI().outbox();
    EXPECT_EQ(outbox.size(), mailed + 1);
    if (outbox.size() != mailed + 1) return "";
    EXPECT_EQ(outbox.back().address, kKariUser);
    EXPECT_NE(outbox.back().body.find(outbox.back().password), std::string::npos) << outbox.back().body;
    return outbox.back().password;
}

std::shared_ptr<ORBNotificationDropdownViewController> AccountRoad::banner() const {
    auto menu = container();
    return menu ? std::dynamic_pointer_cast<ORBNotificationDropdownViewController>(menu->dropdownNotificationVC())
                : nullptr;
}

void AccountRoad::letTheBannerPass() {
    // The container hands the unread notifications over 1 s after an update.
    app_->advance(1.5);
    auto shown = banner();
    ASSERT_TRUE(shown);
    for (int step = 0; step < 80 && shown->viewVisible(); ++step) app_->advance(0.5);
    ASSERT_FALSE(shown->viewVisible());
}

void AccountRoad::leaveAndComeBack() {
    app_->background();
    app_->advance(1.0);
    app_->foreground();
    app_->advance(0.1);
}

void AccountRoad::logInOnTheDrawnKeys() {
    auto login = openLogin();
    ASSERT_TRUE(login) << rootClassName();
    ASSERT_TRUE(screenMatches("login-screen"));

    // Empty fields: the box, no request.
    tapAndWait(login->loginButton());
    EXPECT_EQ(messages(), std::vector<std::string>{"Wayminder | Please fill in both fields."});
    closeMessages();
    EXPECT_EQ(requests("/V1/Profile/LoginUser"), 0u);

    // The name, Return to the password, a wrong one typed on the drawn keys.
    retype(login->usernameField(), kDemoUser);
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.5);
    ASSERT_TRUE(login->passwordField()->isFirstResponder());
    ASSERT_TRUE(typeOnDrawnKeys(*app_, "Fjord-Demo-41"));
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.1);
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the refusal");
    EXPECT_EQ(messages(), std::vector<std::string>{"Something went wrong | The user name or the password is wrong."});
    EXPECT_FALSE(loaderShown());
    closeMessages();
    EXPECT_EQ(textOf(login->usernameField()->text()), kDemoUser);
    EXPECT_EQ(textOf(login->passwordField()->text()), "Fjord-Demo-41");

    // Mended on the keys: the last digit taken back and the right one typed.
    app_->tap(login->passwordField());
    app_->advance(0.5);
    ASSERT_TRUE(app_->key(UIKeyboardKey::Backspace));
    ASSERT_TRUE(typeOnDrawnKeys(*app_, "2"));
    EXPECT_EQ(textOf(login->passwordField()->text()), kDemoPassword);
    const int updatesBefore = updateCount_;
    ASSERT_TRUE(app_->key(UIKeyboardKey::Return));
    app_->advance(0.1);
    await([this] { return rootClassName() == "ORBFrontpageController" && container()->viewControllers().size() == 1; },
          "the front page as root");
    const auto logins = requestsTo("/V1/Profile/LoginUser");
    ASSERT_EQ(logins.size(), 2u);
    for (const char* part : {kDemoUser, kDemoPassword, "\"deviceid\"", "\"latitude\""})
        EXPECT_NE(logins[1].body.find(part), std::string::npos) << part << " in " << logins[1].body;
    EXPECT_EQ(logins[1].body.find("hashtoken"), std::string::npos) << logins[1].body;

    // The first refresh: the bookings, the messages (posted), the reminders of the stored bookings.
    await([&] { return updateCount_ > updatesBefore; }, "the messages after the bookings' answer");
    EXPECT_EQ(requests("/V1/Travel/ActiveFullBookings"), 1u);
    EXPECT_EQ(requests("/V1/Notification/MessageReport"), 1u);
    await(
        [this] {
            const auto pending = pendingReminders();
            return std::includes(pending.begin(), pending.end(), kDemoReminders.begin(), kDemoReminders.end());
        },
        "the reminders of the stored bookings");
    EXPECT_FALSE(loaderShown());
    EXPECT_TRUE(messages().empty());
    auto front = top<ORBFrontpageController>();
    ASSERT_TRUE(front && front->bannerScrollController());
    EXPECT_GT(front->bannerScrollController()->viewControllers().size(), 3u) << "the profile's folders";
    front = nullptr;

    // The reminders whose time has passed fire while she is logged in: their
    // banner comes down and goes up again when it has shown them.
    double due = 0;
    for (const auto& reminder : app_->application()->scheduledLocalNotifications()) {
        const double at = reminder->fireDate()->timeIntervalSinceReferenceDate();
        if (due == 0 || at < due) due = at;
    }
    ASSERT_GT(due, 0);
    app_->advance(due - NSDate::date()->timeIntervalSinceReferenceDate() + 0.1);
    await([this] { return banner() && banner()->viewVisible(); }, "the reminders' banner");
    ASSERT_NO_FATAL_FAILURE(letTheBannerPass());
    EXPECT_FALSE(pendingReminders().contains(*kDemoReminders.begin())) << "fired";

    // A log-out through the user manager: the welcome screen again, with
    // nothing of hers in the title (her cancelled flight was announced there).
    ORBUserManager::logOut();
    await([this] { return rootClassName() == "ORBWelcomViewController"; }, "the welcome screen");
    EXPECT_FALSE(app_->findText(localized("APPBAR_FLIGHT_CANCELLED"))) << app_->tree();
}

void AccountRoad::retrievePasswords() {
    auto login = openLogin();
    ASSERT_TRUE(login);
    auto box = openRetrieval(login->forgotPasswordButton());
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->dontHideOnOutsideTap());

    // Refused by the rule, the capital letter included: the failed mark and no request.
    for (const char* address : {"kari.lund@wayminder", "Kari.Lund@wayminder.test"}) {
        SCOPED_TRACE(address);
        retype(box->emailField(), address);
        tapAndWait(box->sendButton());
        EXPECT_EQ(markOf(box->emailVerifiedImage()), "gfx_failed.png");
        EXPECT_EQ(boxes<ORBRetrivePasswordModal>().size(), 1u);
    }
    EXPECT_EQ(requests("/V1/Profile/ResetPassword"), 0u);
    EXPECT_TRUE(screenMatches("retrieval-failed-mark"));

    karisPassword_ = mailKarisPassword(box);
    box = nullptr;
    ASSERT_EQ(karisPassword_.size(), 10u);

    // The demo address belongs to two profiles: the user-name box with the server's text, then "Password sent".
    box = openRetrieval(login->forgotPasswordButton());
    ASSERT_TRUE(box);
    retype(box->emailField(), kDemoUser);
    app_->tap(box->sendButton());
    box = nullptr;
    app_->advance(0.6);
    await([] { return !boxes<ORBRetrivePasswordModal>().empty(); }, "the user-name box");
    auto byName = boxes<ORBRetrivePasswordModal>().back();
    EXPECT_EQ(byName->retriveType(), 2);
    EXPECT_EQ(shownText(byName->messageText()->text()),
              "Several profiles share this e-mail address. Please reset the password by user name.");
    retype(byName->emailField(), "demo.family");
    app_->tap(byName->sendButton());
    byName = nullptr;
    app_->advance(0.6);
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the answer by user name");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].substr(0, 16), "Password sent | ");
    closeMessages();
    EXPECT_EQ(servers_->appsAPI().outbox().size(), 2u) << "Kari's mail and demo.family's";
}

void AccountRoad::logInWithThePastedPassword() {
    auto login = top<ORBLoginViewController>();
    ASSERT_TRUE(login) << rootClassName();

    // Her old password is refused since the reset.
    retype(login->usernameField(), kKariUser);
    retype(login->passwordField(), kKariPassword);
    tapAndWait(login->loginButton(), 0.1);
    await([] { return !boxes<ORBMessageModal>().empty(); }, "the old password's refusal");
    EXPECT_EQ(messages(), std::vector<std::string>{"Something went wrong | The user name or the password is wrong."});
    closeMessages();

    // The mailed password copied, then pasted over the old one through the edit menu.
    UIPasteboard::generalPasteboard()->setString(NSStr(karisPassword_));
    app_->tap(login->passwordField());
    app_->advance(0.5);
    app_->longPress(login->passwordField());
    ASSERT_TRUE(chooseInEditMenu(*app_, "Select All"));
    ASSERT_TRUE(UIMenuController::sharedMenuController()->isMenuVisible());
    EXPECT_TRUE(screenMatches("edit-menu-over-password"));
    ASSERT_TRUE(chooseInEditMenu(*app_, "Paste"));
    EXPECT_EQ(textOf(login->passwordField()->text()), karisPassword_);
    EXPECT_EQ(textOf(login->usernameField()->text()), kKariUser);

    const int updatesBefore = updateCount_;
    tapAndWait(login->loginButton(), 0.1);
    await([this] { return rootClassName() == "ORBFrontpageController" && container()->viewControllers().size() == 1; },
          "Kari's front page as root");
    const auto logins = requestsTo("/V1/Profile/LoginUser");
    ASSERT_FALSE(logins.empty());
    EXPECT_NE(logins.back().body.find(karisPassword_), std::string::npos) << logins.back().body;
    EXPECT_EQ(logins.back().body.find("hashtoken"), std::string::npos) << logins.back().body;
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(servers_->appsAPI().loggedInUser(logins.back().header("X-UDID")).value_or("none"), kKariUser);
    // Her messages come with the first refresh: their banner has its say first.
    await([&] { return updateCount_ > updatesBefore; }, "Kari's messages");
    ASSERT_NO_FATAL_FAILURE(letTheBannerPass());
}

TEST_F(AccountRoad, LogInRetrieveRevalidateAndRegisterFromAFreshHome) {
    launch(fixReferenceInstant());
    ASSERT_NO_FATAL_FAILURE(closeTutorial());
    ASSERT_EQ(rootClassName(), "ORBWelcomViewController");
    const struct {
        const char* what;
        std::function<void()> part;
    } road[] = {
        {"the log-in", [this] { logInOnTheDrawnKeys(); }},
        {"the password retrieval", [this] { retrievePasswords(); }},
        {"the mailed password pasted", [this] { logInWithThePastedPassword(); }},
        {"the re-validation", [this] { revalidate(); }},
        {"the log-out from the re-validation box", [this] { logOutFromTheRevalidationBox(); }},
        {"the registration", [this] { registerATraveller(); }},
        {"the same address again", [this] { registerTheSameAddressAgain(); }},
    };
    for (const auto& step : road) {
        SCOPED_TRACE(step.what);
        ASSERT_NO_FATAL_FAILURE(step.part());
    }
}

}  // namespace account_launch_tests
