// The profile screen and the settings screen against the demo apps API: the
// demo profile's values and reservation counts, the refresh at every
// appearance, the ways to the front page, the history and the log-out with its
// confirmation; the values over user shapes and the counted texts over 0, 1
// and 2 reservations; the settings screen's consent switch, its way to the
// profile or the welcome screen, and the tutorial.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AccountTest.h"
#include "AppTestSupport/AwaitCallBack.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBMyProfileViewController.h"
#include "Controllers/ORBSettingsViewController.h"
#include "Controllers/ORBTravelHistoryViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "CoreData/NSManagedObjectContext.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/AddressMO.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DataObjects/ManagedObjects/UserMO.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSUserDefaults.h"
#include "Managers/ORBTravelManager.h"
#include "Managers/ORBUserManager.h"
#include "Misc/UICustomSwitch.h"
#include "Modals/ORBMessageModal.h"
#include "Modals/ORBMessageWithConfirmModal.h"
#include "Services/ORBUserService.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScrollView.h"

namespace account_tests {
namespace profile_settings_tests {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;
using wayminder::testing::screenBelowStatusBar;

std::string shownTitle(const std::shared_ptr<UIButton>& button) {
    return button ? textOf(button->titleForState(UIControlStateNormal)) : "(no button)";
}

class ProfileScreen : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        forgetTitleBookings();
    }
    // The screen as the container's root, as the side menu makes it.
    template <class Screen>
    std::shared_ptr<Screen> showAsRoot(const char* className) {
        NSUserDefaults::standardUserDefaults()->setBoolForKey(true, ORBReturningUserDefault);
        auto screen = as<Screen>(NSClassFromString(className)->instantiate());
        EXPECT_TRUE(screen);
        if (!screen) return nullptr;
        menu_ = SMMenuController::makeWithRootViewController(screen);
        delegate_->setMenuController(menu_);
        app_->advance(0.5);
        EXPECT_TRUE(screen->isViewLoaded());
        return screen;
    }
    std::vector<std::string> values(const ORBMyProfileViewController& profile) const {
        std::vector<std::string> shown;
        for (const auto& label :
             {profile.username(), profile.firstName(), profile.lastName(), profile.address(), profile.city(),
              profile.postalCode(), profile.rewardNumber(), profile.myZephyrPoints()})
            shown.push_back(label ? textOf(label->text()) : "(no label)");
        return shown;
    }
    bool completedCounted(const ORBMyProfileViewController& profile) const {
        return profile.completedTravelsButton()->isEnabled();
    }
    std::shared_ptr<UIViewController> root() const { return menu_->viewControllers().front(); }
    std::shared_ptr<UIViewController> top() const { return menu_->viewControllers().back(); }
};

// The demo profile: the stored values at once (names, street and city
// upper-cased), the active bookings counted at once, the completed button
// disabled until the history has answered, then its three reservations; the
// profile asked for at every appearance; the completed button pushes the history.
TEST_F(ProfileScreen, ShowsTheDemoProfileAndItsReservationsAndRefreshesAtEveryAppearance) {
    logInDemoProfile();
    fetchAllBookings();
    demoBackend().clearRequests();
    auto profile = showAsRoot<ORBMyProfileViewController>("ORBMyProfileViewController");
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->TitleType(), ORBTitleTypeLogo);
    EXPECT_EQ(textOf(profile->nibName()), "ORBMyProfileViewController");
    EXPECT_TRUE(profile->navigationItem()->hidesBackButton());
    EXPECT_EQ(values(*profile), (std::vector<std::string>{"demo@wayminder.test", "ADA", "NORDVIK", "TESTVEIEN 1",
                                                          "OSLO", "0150", "WM100200300", "You have 12450 points"}));
    // Every stored booking that is not travelled: the demo profile's seven.
    EXPECT_EQ(shownTitle(profile->upcomingTravelsButton()), "You have 7 upcoming reservations");
    await([&] { return completedCounted(*profile); }, "the history's answer");
    EXPECT_EQ(shownTitle(profile->completedTravelsButton()), "You have 3 completed reservations");
    EXPECT_EQ(requestsTo("/V1/Profile/GetUser").size(), 1u);
    EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("profile")));

    tapAndWait(profile->completedTravelsButton());
    app_->advance(0.5);
    EXPECT_TRUE(as<ORBTravelHistoryViewController>(top()));
    (void)menu_->popViewControllerAnimated(false);
    app_->advance(0.5);
    EXPECT_EQ(shownTitle(profile->completedTravelsButton()), "Loading") << "counted again";
    EXPECT_FALSE(completedCounted(*profile));
    await([&] { return completedCounted(*profile); }, "the second history answer");
    EXPECT_EQ(requestsTo("/V1/Profile/GetUser").size(), 2u);
}

// A traveller registered through CreateUser has no address, loyalty number
// or points: the three address values and the loyalty number show empty, the
// balance 0, before and after GetUser's answer. Then the apps API forgets the
// device's log-in: GetUser answers -100, the client logs in again with the
// stored token and asks again, and the profile shows the refreshed user with
// no box.
TEST_F(ProfileScreen, ARegisteredTravellerWithoutAddressAndAProfileAskedForAfterTheLogInExpired) {
    auto form = std::make_shared<ORBUserForm>();
    form->firstname = NSStr("Nora");
    form->lastname = NSStr("Berg");
    form->gender = NSStr("female");
    form->username = NSStr("nora.berg@wayminder.test");
    form->password = NSStr("Fjord42");
    form->phonePrefix = NSStr("47");
    form->mobilephone = NSStr("41234567");
    form->acceptNewsletter = NSStr("false");
    bool registered = false;
    bool answered = false;
    ORBUserManager::sharedORBUserManager()->createNewUser(form,
                                                          [&](bool success, const std::shared_ptr<ORBBaseObject>&) {
                                                              registered = success;
                                                              answered = true;
                                                          });
    await([&] { return answered; }, "the registration");
    ASSERT_TRUE(registered);
    ASSERT_TRUE(ORBUserManager::getLoggedInUser());
    demoBackend().clearRequests();

    const std::vector<std::string> shown{"nora.berg@wayminder.test", "NORA", "BERG", "", "", "", "",
                                         "You have 0 points"};
    // GetUser's answer waits until the stored user has been looked at: the user that registration stored
    // has no balance yet (it showed "You have (null) points" until the answer came).
    demoBackend().script("V1/Profile/GetUser", DemoAnswer::endpoint().held());
    auto profile = showAsRoot<ORBMyProfileViewController>("ORBMyProfileViewController");
    ASSERT_TRUE(profile);
    EXPECT_EQ(values(*profile), shown) << "the stored user";
    ASSERT_TRUE(app_->waitFor(
        [] { return demoBackend().waitUntilHeld("V1/Profile/GetUser", 1, std::chrono::milliseconds(0)); }, 20));
    EXPECT_EQ(values(*profile), shown) << "the stored user, GetUser asked";
    demoBackend().release("V1/Profile/GetUser");
    await([&] { return requestsTo("/V1/Profile/GetUser").size() == 1; }, "GetUser");
    await([&] { return completedCounted(*profile); }, "the history's answer");
    app_->advance(0.5);
    EXPECT_EQ(values(*profile), shown) << "the refreshed user";
    EXPECT_EQ(shownTitle(profile->upcomingTravelsButton()), "You have 0 upcoming reservations");
    EXPECT_EQ(shownTitle(profile->completedTravelsButton()), "You have 0 completed reservations");

    demoBackend().expireLogins();
    demoBackend().clearRequests();
    tapAndWait(profile->completedTravelsButton());
    app_->advance(0.5);
    (void)menu_->popViewControllerAnimated(false);
    app_->advance(0.5);
    await([&] { return requestsTo("/V1/Profile/GetUser").size() >= 2; }, "GetUser asked again after the log-in");
    await([&] { return completedCounted(*profile); }, "the history's answer");
    app_->advance(0.5);
    // A log-in with the stored token for each request refused meanwhile (the history's too, when it
    // was sent before the first log-in answered).
    EXPECT_GE(requestsTo("/V1/Profile/LoginUser").size(), 1u);
    EXPECT_TRUE(requestsTo("/V1/Profile/RetryLogin").empty());
    EXPECT_TRUE(ORBUserManager::getLoggedInUser());
    EXPECT_EQ(values(*profile), shown);
    EXPECT_TRUE(boxes<ORBMessageModal>().empty());
}

// The values over user shapes, as setUserInfo shows them; nil changes nothing.
TEST_F(ProfileScreen, ShowsEachValueOfTheUserAsStoredOrUpperCasedAndEmptyForNone) {
    auto profile = UIViewController::make<ORBMyProfileViewController>();
    (void)profile->view();
    const struct {
        const char* what;
        const char* first;
        const char* last;
        bool address;
        const char* street;
        int balance;
        std::vector<std::string> shown;
    } users[] = {
        {"full",
         "Åse",
         "Østby Dahl",
         true,
         "Strandgata 3b",
         12450,
         {"user", "ÅSE", "ØSTBY DAHL", "STRANDGATA 3B", "BERGEN", "5013", "WM1", "You have 12450 points"}},
        {"no address",
         "Ada",
         "Nordvik",
         false,
         nullptr,
         1,
         {"user", "ADA", "NORDVIK", "", "", "", "WM1", "You have 1 points"}},
        {"empty strings", "", "", true, "", 0, {"user", "", "", "", "BERGEN", "5013", "WM1", "You have 0 points"}},
        {"no names",
         nullptr,
         nullptr,
         true,
         nullptr,
         0,
         {"user", "", "", "", "BERGEN", "5013", "WM1", "You have 0 points"}},
    };
    for (const auto& shape : users) {
        SCOPED_TRACE(shape.what);
        auto user = UserMO::createInContext(context_);
        user->setUserName(NSStr("user"));
        user->setFirstName(shape.first ? NSStr(shape.first) : nullptr);
        user->setLastName(shape.last ? NSStr(shape.last) : nullptr);
        user->setRewardNumber(NSStr("WM1"));
        user->setRewardBalanceValue(shape.balance);
        if (shape.address) {
            auto address = AddressMO::createInContext(context_);
            address->setAddressLine1(shape.street ? NSStr(shape.street) : nullptr);
            address->setCity(NSStr("Bergen"));
            address->setPostalCode(NSStr("5013"));
            user->setAddress(address);
        }
        profile->setUserInfo(user);
        EXPECT_EQ(values(*profile), shape.shown);
        profile->setUserInfo(nullptr);
        EXPECT_EQ(values(*profile), shape.shown) << "nil changes nothing";
    }
}

// The active count over stored bookings (travelled ones left out, those added
// by reference counted): the singular text for exactly one.
TEST_F(ProfileScreen, CountsActiveReservationsWithTheSingularForExactlyOne) {
    logInDemoProfile();
    auto profile = UIViewController::make<ORBMyProfileViewController>();
    (void)profile->view();
    const auto store = [this](const char* reference, bool travelled, bool anonymous) {
        auto booking = BookingMO::createInContext(context_);
        booking->setReference(NSStr(reference));
        booking->setIsTraveledValue(travelled);
        booking->setAddedAnonymouslyValue(anonymous);
        ASSERT_TRUE(CDK_save(context_));
    };
    store("WMOLD1", true, false);
    profile->updateBookingInfo();
    EXPECT_EQ(shownTitle(profile->upcomingTravelsButton()), "You have 0 upcoming reservations");
    store("WMANO1", false, true);
    profile->updateBookingInfo();
    EXPECT_EQ(shownTitle(profile->upcomingTravelsButton()), "You have 1 upcoming reservation");
    store("WMPRO1", false, false);
    profile->updateBookingInfo();
    EXPECT_EQ(shownTitle(profile->upcomingTravelsButton()), "You have 2 upcoming reservations");
    EXPECT_FALSE(completedCounted(*profile)) << "until the history answers";
    await([&] { return completedCounted(*profile); }, "the history's answer");
}

// Log-out: the confirmation's Cancel only closes it; OK closes it, tells the
// backend, and the container shows the welcome screen; the bookings added by
// reference stay.
TEST_F(ProfileScreen, LogsOutOnlyAfterConfirmationKeepingTheBookingsAddedByReference) {
    logInDemoProfile();
    fetchAllBookings();
    {
        AwaitCallBack call;
        (void)ORBTravelManager::addAnonymousBookingPnr(NSStr("WMAN07"), NSStr("Ødegård"), call.callBack());
        ASSERT_TRUE(call.wait("the booking added by reference").success);
        finishBackgroundSaves();
    }
    auto profile = showAsRoot<ORBMyProfileViewController>("ORBMyProfileViewController");
    ASSERT_TRUE(profile);
    await([&] { return completedCounted(*profile); }, "the history's answer");

    tapAndWait(profile->logoutButton());
    auto confirm = boxes<ORBMessageWithConfirmModal>();
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(shownText(confirm[0]->titleLabel()->text()), "Log out");
    tapAndWait(confirm[0]->cancelButton());
    EXPECT_TRUE(boxes<ORBMessageWithConfirmModal>().empty());
    EXPECT_TRUE(ORBUserManager::getLoggedInUser());
    EXPECT_EQ(root(), profile);
    EXPECT_TRUE(requestsTo("/V1/Profile/LogoutProfile").empty());

    tapAndWait(profile->logoutButton());
    confirm = boxes<ORBMessageWithConfirmModal>();
    ASSERT_EQ(confirm.size(), 1u);
    tapAndWait(confirm[0]->okButton());
    EXPECT_TRUE(boxes<ORBMessageWithConfirmModal>().empty());
    await([this] { return as<ORBWelcomViewController>(root()) != nullptr; }, "the welcome screen");
    EXPECT_EQ(requestsTo("/V1/Profile/LogoutProfile").size(), 1u);
    finishBackgroundSaves();
    EXPECT_FALSE(ORBUserManager::getLoggedInUser());
    auto left = BookingMO::findAllBookingsIncludeAnonymously(true, context_);
    ASSERT_EQ(left->count(), 1u);
    EXPECT_EQ(textOf(as<BookingMO>(left->objectAtIndex(0))->reference()), "WMAN07");
}

using SettingsScreen = ProfileScreen;

// The settings screen made as the side menu makes it: its texts, the switch
// from the stored consent (off when none is stored, strings and numbers read
// as the defaults read them), a turn written at once; the tutorial pushed
// once however quickly it is tapped twice.
TEST_F(SettingsScreen, TheSwitchFollowsAndWritesTheConsent) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const struct {
        id stored;
        bool on;
    } consents[] = {{nullptr, false},     {NSNumber::numberWithBool(true), true}, {NSStr("YES"), true},
                    {NSStr("NO"), false}, {NSNumber::numberWithInt(0), false},    {NSNumber::numberWithInt(1), true}};
    for (const auto& consent : consents) {
        SCOPED_TRACE(consent.stored ? textOf(consent.stored->description()) : "(none)");
        defaults->setObjectForKey(consent.stored, kORBUseAutomaticCrashReportingDefault);
        auto settings =
            UIViewController::makeWithNib<ORBSettingsViewController>(NSStr("ORBSettingsViewController"), nullptr);
        (void)settings->view();
        EXPECT_EQ(settings->crashReportSwitch()->isOn(), consent.on);
    }

    defaults->setObjectForKey(nullptr, kORBUseAutomaticCrashReportingDefault);
    auto settings = showAsRoot<ORBSettingsViewController>("ORBSettingsViewController");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->TitleType(), ORBTitleTypeText);
    EXPECT_EQ(textOf(settings->titleString()), "Settings");
    EXPECT_EQ(textOf(settings->nibName()), "ORBSettingsViewController");
    EXPECT_TRUE(settings->navigationItem()->hidesBackButton());
    EXPECT_EQ(shownTitle(settings->myProfileButton()), "My profile");
    EXPECT_EQ(shownTitle(settings->informationButton()), "Tutorial");
    EXPECT_EQ(textOf(settings->automaticCrashReportTitleLabel()->text()), "Send crash reports");
    EXPECT_TRUE(settings->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::Portrait));
    EXPECT_FALSE(settings->shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    EXPECT_FALSE(settings->crashReportSwitch()->isOn());
    EXPECT_TRUE(matchesGolden(screenBelowStatusBar(app_->snapshot()), goldenPath("settings")));

    tapAndWait(settings->crashReportSwitch());
    EXPECT_TRUE(settings->crashReportSwitch()->isOn());
    EXPECT_TRUE(defaults->boolForKey(kORBUseAutomaticCrashReportingDefault));
    tapAndWait(settings->crashReportSwitch());
    auto stored = as<NSNumber>(defaults->objectForKey(kORBUseAutomaticCrashReportingDefault));
    ASSERT_TRUE(stored) << "a choice is stored, not removed";
    EXPECT_FALSE(stored->boolValue());

    app_->tap(settings->informationButton());
    app_->tap(settings->informationButton());
    app_->advance(1.0);
    EXPECT_EQ(menu_->viewControllers().size(), 2u);
    EXPECT_TRUE(as<ORBTutorialViewController>(top()));
}

// The profile button: the welcome screen without a logged-in user, the
// profile with one, each as the container's new root.
TEST_F(SettingsScreen, TheProfileButtonLeadsToTheProfileOrTheWelcomeScreen) {
    auto settings = showAsRoot<ORBSettingsViewController>("ORBSettingsViewController");
    ASSERT_TRUE(settings);
    tapAndWait(settings->myProfileButton());
    app_->advance(1.0);
    EXPECT_TRUE(as<ORBWelcomViewController>(root()));

    logInDemoProfile();
    settings = showAsRoot<ORBSettingsViewController>("ORBSettingsViewController");
    ASSERT_TRUE(settings);
    tapAndWait(settings->myProfileButton());
    app_->advance(1.0);
    EXPECT_TRUE(as<ORBMyProfileViewController>(root()));
}

// The defaults file cannot be written (a file stands where its folder was,
// which stops every writer, whoever runs the test): the switch still turns,
// this run reads the new choice, the failed write is logged, and the file
// keeps what it held. The next start, with the folder back, reads that: the
// switch is off again, as stored.
TEST_F(SettingsScreen, AnUnwritableDefaultsFileLetsTheSwitchTurnAndKeepsWhatIsStored) {
    namespace fs = std::filesystem;
    const fs::path home = fs::path(::testing::TempDir()) / ("settings-defaults-" + std::to_string(::getpid()));
    fs::remove_all(home);
    const fs::path folder = home / "Preferences";
    const std::string file = (folder / "defaults.plist").string();
    NSUserDefaults::setStandardUserDefaultsPath(file);
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBoolForKey(false, kORBUseAutomaticCrashReportingDefault);
    ASSERT_TRUE(defaults->synchronize());
    fs::rename(folder, home / "kept");
    std::ofstream(folder.string()) << "not a folder";

    auto settings = showAsRoot<ORBSettingsViewController>("ORBSettingsViewController");
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->crashReportSwitch()->isOn());
    ::testing::internal::CaptureStderr();
    tapAndWait(settings->crashReportSwitch());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(settings->crashReportSwitch()->isOn());
    EXPECT_TRUE(defaults->boolForKey(kORBUseAutomaticCrashReportingDefault)) << "this run follows the switch";
    EXPECT_NE(log.find("The crash-report setting could not be saved"), std::string::npos) << log;

    // The process ends without a later write reaching the file; the next start finds the folder back.
    NSUserDefaults::setStandardUserDefaultsPath(file);
    fs::remove(folder);
    fs::rename(home / "kept", folder);
    auto stored =
        as<NSNumber>(NSUserDefaults::standardUserDefaults()->objectForKey(kORBUseAutomaticCrashReportingDefault));
    ASSERT_TRUE(stored) << "the stored choice is still there";
    EXPECT_FALSE(stored->boolValue());
    settings = showAsRoot<ORBSettingsViewController>("ORBSettingsViewController");
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->crashReportSwitch()->isOn());

    NSUserDefaults::setStandardUserDefaultsPath("");
    fs::remove_all(home);
}

}  // namespace profile_settings_tests
}  // namespace account_tests
