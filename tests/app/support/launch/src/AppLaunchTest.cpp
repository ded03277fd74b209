/*
 * Starts the demo servers, passes their addresses to the app through environment variables, then
 * launches the app and drives it with taps and the manual clock. SetUp() creates the servers that
 * fixReferenceInstant() needs, and launch() creates the app_ that the tutorial and login steps
 * work on. A date from fixReferenceInstant() goes into launch(), so that the apps API and the app
 * start from the same second.
 */
#include "AppLaunchSupport/AppLaunchTest.h"

#include <chrono>
#include <string>

#include "Controllers/SMMenuController.h"
#include "DataObjects/ORBBaseObject.h"
#include "DemoBackend/DemoBackend.h"
#include "DemoServers/AppBundleInfo.h"
#include "DemoServers/DemoStoreRecord.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSString.h"
#include "Managers/ORBUserManager.h"
#include "Shell/ORBAppDelegate.h"
#include "Shell/WayminderLaunch.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIWindow.h"

void AppLaunchTest::SetUp() {
    static int launches = 0;
    // The static count outlives each fixture object; a second SetUp() returns here with servers_
    // still null.
    if (++launches > 1)
        GTEST_FAIL() << "one launch per process: run each test on its own (the program declares PROCESS_PER_TEST)";
    const auto bundle = readAppBundleInfo(NSBundle::mainBundle()->bundlePath());
    servers_ = std::make_unique<DemoServerSet>(DemoServerSet::Options{
        .firstPort = 0,
        .storeRecord = demoStoreRecord(bundle, int64_t(ORBAppDelegate::appStoreID()), newerStoreVersion())});
    for (const auto& [name, value] : servers_->environment()) environment_.set(name.c_str(), value.c_str());
}

void AppLaunchTest::TearDown() {
    // The app goes first, while its servers still run; servers_ is null if SetUp() stopped at the
    // launch count.
    app_.reset();
    if (servers_) servers_->stop();
}

std::shared_ptr<NSDate> AppLaunchTest::fixReferenceInstant() {
    // Rounded down before both uses, so that they agree: at 1000.7 s after the epoch, the API and
    // the returned date both get 1000.
    const auto instant = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    servers_->appsAPI().setNow(instant);
    return NSDate::dateWithTimeIntervalSince1970(
        double(std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count()));
}

void AppLaunchTest::launch(const std::shared_ptr<NSDate>& date) {
    // A failure returns with app_ still null, so a test must not go on to the steps that use it.
    ASSERT_TRUE(WayminderPrepareLaunch());
    UITestApp::Options options;
    options.date = date;
    app_ = std::make_unique<UITestApp>("ORBAppDelegate", options);
}

void AppLaunchTest::closeTutorial() {
    app_->advance(1);
    auto close = app_->find<UIButton>([](const UIButton& button) {
        const auto image = button.currentBackgroundImage();
        return image && image->name().find("button_close") != std::string::npos;
    });
    ASSERT_TRUE(close) << app_->tree();
    app_->tap(close);
    app_->advance(1);
}

void AppLaunchTest::continueWithoutProfile() {
    // A fatal failure inside closeTutorial() ends only that call; the wrapper ends this one too.
    ASSERT_NO_FATAL_FAILURE(closeTutorial());
    auto withoutProfile =
        app_->findText(NSBundle::mainBundle()->localizedStringForKey("B_4_CONTINUE_WITHOUT_PROFILE", "", "")->text());
    ASSERT_TRUE(withoutProfile) << app_->tree();
    app_->tap(withoutProfile);
    app_->advance(1);
    auto menu = std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    ASSERT_TRUE(menu && !menu->viewControllers().empty());
    ASSERT_EQ(menu->viewControllers().front()->className(), "ORBFrontpageController");
}

void AppLaunchTest::logInDemoProfile() { logInProfile(DemoBackend::kDemoProfile, "Fjord-Demo-42"); }

void AppLaunchTest::logInProfile(const char* user, const char* password) {
    // -1 means no answer yet, so the wait below ends on a refused login (0) as well as on success
    // (1).
    int loggedIn = -1;
    ORBUserManager::sharedORBUserManager()->logInUser(
        NSStr(user), NSStr(password), nullptr,
        [&](bool success, const std::shared_ptr<ORBBaseObject>&) { loggedIn = success ? 1 : 0; });
    // Only a guard against a hang: the apps API answers at its own pace.
    ASSERT_TRUE(app_->waitFor([&] { return loggedIn >= 0; }, 120));
    ASSERT_EQ(loggedIn, 1);
}
