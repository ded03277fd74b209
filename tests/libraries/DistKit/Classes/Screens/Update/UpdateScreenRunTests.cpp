// The update screen end to end: the shared kit's own update manager checks
// against the demo distribution service on 127.0.0.1, the screen is made by
// its class name through the class registry and presented by the manager;
// the notes render in the web engine, the footer button lists the older
// builds, the store button runs a check against the service, Done closes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKAppStoreHeader.h"
#include "Foundation/NSKeyValueObserving.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UITableView.h"
#include "UpdateScreenTestSupport.h"

namespace update_screen_tests {
namespace {

DemoVersionCatalogue::Version listed(const std::string& version, const std::string& notes) {
    DemoVersionCatalogue::Version v;
    v.title = "Wayminder";
    v.version = version;
    v.shortVersion = "1." + version;
    v.timestamp = 1400000000 + std::stod(version) * 86400;
    v.appSize = 3 * 1048576;
    v.notes = notes;
    v.id = std::stoll(version);
    v.minimumOSVersion = "6.0";
    v.uuids = {"build-" + version};
    return v;
}

class UpdateScreenRun : public UpdateScreenTest {
protected:
    void SetUp() override {
        UpdateScreenTest::SetUp();
        service_ = std::make_unique<DemoDistributionService>(DemoDistributionService::Options{.tls = false});
        kit_ = DKKitManager::sharedKitManager();
        kit_->configureWithIdentifier(std::string(kAppIdentifier));
        kitManager_ = kit_->updateManager();
        ASSERT_TRUE(kitManager_);
        kitManager_->setServerURL(service_->baseURL() + "/");
    }
    void TearDown() override {
        kitManager_.reset();
        UpdateScreenTest::TearDown();
        service_.reset();
    }

    void checkAndWait(bool feedback) {
        kitManager_->checkForUpdateShowFeedback(feedback);
        ASSERT_TRUE(app_->waitFor([&] { return !kitManager_->isCheckInProgress(); }, 20));
    }

    std::vector<std::string> visibleAlertTitles() const {
        std::vector<std::string> titles;
        (void)app_->find<UIAlertView>([&](const UIAlertView& alert) {
            if (alert.isVisible()) titles.push_back(alert.title() ? alert.title()->text() : "nil");
            return false;
        });
        return titles;
    }

    void dismissAlerts() {
        while (const auto alert = app_->find<UIAlertView>([](const UIAlertView& a) { return a.isVisible(); })) {
            alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex(), false);
            app_->advance(0.5);
        }
    }

    // The screen the manager presented (made by class name through the registry).
    void takePresentedScreen() {
        // The alert goes, then the screen slides in.
        app_->advance(1);
        const auto container = std::dynamic_pointer_cast<UINavigationController>(root_->presentedViewController());
        ASSERT_TRUE(container);
        screen_ = std::dynamic_pointer_cast<DKUpdateViewController>(container->topViewController());
        ASSERT_TRUE(screen_);
        ASSERT_EQ(screen_->updateManager(), kitManager_);
        ASSERT_TRUE(screen_->view()->window());
    }

    // The update alert's Show button, tapped.
    void tapShow() {
        app_->advance(0.5);  // the alert has zoomed in
        ASSERT_EQ(visibleAlertTitles(), std::vector<std::string>{DKKitLocalizedString("UpdateAvailable")});
        const auto show = app_->findText(DKKitLocalizedString("UpdateShow"));
        ASSERT_TRUE(show);
        app_->tap(show);
        takePresentedScreen();
    }

    std::string versionText(std::size_t index) const {
        return as<DKAppVersionMetaInfo>(kitManager_->appVersions()->objectAtIndex(index))->versionString();
    }

    std::unique_ptr<DemoDistributionService> service_;
    std::shared_ptr<DKKitManager> kit_;
    std::shared_ptr<DKUpdateManager> kitManager_;
};

}  // namespace

// Three builds with notes, the installed one (45) in the middle.
TEST_F(UpdateScreenRun, TheNewestBuildIsOfferedAndTheFooterListsTheInstalledAndOlderOnes) {
    service_->versions().setVersions(
        kAppIdentifier,
        {listed("47", "<ul><li>Seat maps</li></ul>"), listed("45", "Boarding passes"), listed("44", "First beta")},
        "Quillfare Labs");
    ASSERT_TRUE(NSClassFromString("DKUpdateViewController")) << "linking the screens registers the screen";
    const auto application = UIApplication::sharedApplication();
    application->setStatusBarStyle(UIStatusBarStyle::LightContent);
    checkAndWait(false);
    ASSERT_TRUE(kitManager_->isUpdateAvailable());
    ASSERT_NO_FATAL_FAILURE(tapShow());
    EXPECT_EQ(kitManager_->currentKitViewController(), screen_);
    EXPECT_FALSE(screen_->mandatoryUpdate());
    EXPECT_EQ(screen_->appStoreHeader()->headerText()->text(), "Wayminder");
    EXPECT_EQ(screen_->appStoreHeader()->subHeaderText()->text(), "Quillfare Labs");
    // The phone's icon at scale 2 from the bundle's list (114 points), fitted into 72 points at the
    // screen's scale and rounded: the corner is cut away, the middle keeps the white dot.
    const auto icon = screen_->appStoreHeader()->iconImage();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), CGSizeMake(72, 72));
    EXPECT_EQ(icon->pixelWidth(), 144u);
    EXPECT_EQ(icon->pixelAt(0, 0) >> 24, 0u);
    EXPECT_EQ(icon->pixelAt(72, 72), 0xFFFFFFFFu);
    app_->advance(0.3);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonUpdate"));
    EXPECT_TRUE(screen_->appStoreButton()->isEnabled());
    ASSERT_EQ(rowTitles(*screen_), std::vector<std::string>{versionText(0)});

    // The engine measures the page; the row takes the height.
    const auto first = screen_->cells()[0];
    ASSERT_TRUE(app_->waitFor([&] { return first->webViewSize().height > 0; }, 20));
    app_->advance(0.1);
    EXPECT_EQ(first->frame().size.height, first->webViewSize().height);

    const auto more = footerButton(*screen_);
    ASSERT_TRUE(more);
    app_->tap(more);
    EXPECT_EQ(rowTitles(*screen_), (std::vector<std::string>{versionText(0), versionText(1), versionText(2)}));
    const auto installedPage = screen_->cells()[1]->webViewContent()->text();
    EXPECT_NE(installedPage.find("<span style=\"float:right;\"><b>" + DKKitLocalizedString("UpdateInstalled")),
              std::string::npos);
    EXPECT_FALSE(screen_->tableView()->tableFooterView());

    // Done closes the screen and puts the status bar back.
    const auto done = app_->findText("Done");
    ASSERT_TRUE(done);
    app_->tap(done);
    app_->advance(0.5);
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_FALSE(kitManager_->currentKitViewController());
    EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::LightContent);
}

// The installed build is the newest: the button offers a check, which runs against the service
// through the searching state; a later check finds a newer upload and the screen offers it.
TEST_F(UpdateScreenRun, TheCheckButtonRunsTheManagersCheckAgainstTheService) {
    service_->versions().setVersions(kAppIdentifier, {listed("45", "Boarding passes"), listed("44", "First beta")},
                                     "Quillfare Labs");
    checkAndWait(false);
    ASSERT_FALSE(kitManager_->isUpdateAvailable());
    kitManager_->showUpdateView();
    takePresentedScreen();
    app_->advance(0.3);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateCheck);
    ASSERT_EQ(screen_->cells().size(), 1u);
    EXPECT_NE(screen_->cells()[0]->webViewContent()->text().find("float:right;"), std::string::npos);

    // The loopback answer may come before the tap returns: the button's state is read at each of
    // the manager's notices, after the screen (observing since it loaded) has had them.
    std::vector<std::pair<bool, DKAppStoreButtonState>> seen;
    const auto watch = NSKeyValueObservation::observe(kitManager_, "checkInProgress", 0, [&](const id&, const auto&) {
        seen.emplace_back(kitManager_->isCheckInProgress(), screen_->appStoreButtonState());
    });
    const std::size_t requests = service_->requestCount();
    app_->tap(screen_->appStoreButton());
    ASSERT_TRUE(app_->waitFor([&] { return !kitManager_->isCheckInProgress(); }, 20));
    EXPECT_EQ(service_->requestCount(), requests + 1);
    const std::vector<std::pair<bool, DKAppStoreButtonState>> searchingThenCheck = {
        {true, AppStoreButtonStateSearching}, {false, AppStoreButtonStateCheck}};
    EXPECT_EQ(seen, searchingThenCheck);
    // A check asked for by the user reports that there is nothing new.
    EXPECT_EQ(visibleAlertTitles(), std::vector<std::string>{DKKitLocalizedString("UpdateNoUpdateAvailableTitle")});
    dismissAlerts();

    service_->versions().setVersions(
        kAppIdentifier, {listed("46", "Offline maps"), listed("45", "Boarding passes"), listed("44", "First beta")},
        "Quillfare Labs");
    app_->tap(screen_->appStoreButton());
    ASSERT_TRUE(app_->waitFor([&] { return !kitManager_->isCheckInProgress(); }, 20));
    app_->advance(0.3);
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateUpdate);
    EXPECT_EQ(buttonLabel(), DKKitLocalizedString("UpdateButtonUpdate"));
    EXPECT_EQ(rowTitles(*screen_), std::vector<std::string>{versionText(0)});
    // While the screen is shown the manager raises no update alert of its own.
    EXPECT_TRUE(visibleAlertTitles().empty());
}

// A required build above the installed one: the screen cannot be closed.
TEST_F(UpdateScreenRun, AMandatoryBuildLeavesNoDoneButton) {
    auto required = listed("46", "Security fix");
    required.mandatory = true;
    service_->versions().setVersions(kAppIdentifier, {required, listed("45", "Boarding passes")}, "Quillfare Labs");
    checkAndWait(false);
    ASSERT_NO_FATAL_FAILURE(tapShow());
    EXPECT_TRUE(screen_->mandatoryUpdate());
    EXPECT_FALSE(screen_->navigationItem()->leftBarButtonItem());
    EXPECT_FALSE(app_->findText("Done"));
    EXPECT_EQ(screen_->appStoreButtonState(), AppStoreButtonStateUpdate);
}

}  // namespace update_screen_tests
