// The stories of the family profile's booking WMFC14 (BGO-OSL-LHR in five
// hours, home by way of Oslo six days later): the app launched on a fresh home
// against the demo servers at the reference instant, demo.family logged in, its
// bookings fetched and the first messages and reminders come and gone, so that
// the pictures show the screens alone.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

#include "AppLaunchSupport/AppLaunchTest.h"
#include "Controllers/BoardingCardAndFolder/ORBDocumentFolderBannerController.h"
#include "Controllers/ORBBannerSplitScrollController.h"
#include "Controllers/ORBFrontpageController.h"
#include "Controllers/SMMenuController.h"
#include "DataObjects/ManagedObjects/BookingMO.h"
#include "DemoBackend/DemoBackend.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "Managers/ORBSettingsManager.h"
#include "Managers/ORBUserManager.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIWindow.h"

namespace family_story {

// 2026-12-15 09:41:00 UTC.
inline constexpr std::time_t kNow = 1797327660;
// Real-time bound for what the servers answer at their own pace.
inline constexpr double kNetworkWait = 120;

class FamilyStoryTest : public AppLaunchTest {
protected:
    void SetUp() override {
        AppLaunchTest::SetUp();
        servers_->appsAPI().setNow(std::chrono::system_clock::from_time_t(kNow));
    }
    // Launches, logs demo.family in, fetches its bookings until WMFC14 is
    // stored and lets half a minute of the manual clock pass.
    void launchWithFamilyBookings() {
        launch(NSDate::dateWithTimeIntervalSince1970(static_cast<double>(kNow)));
        ASSERT_NO_FATAL_FAILURE(continueWithoutProfile());
        int loggedIn = -1;
        ORBUserManager::sharedORBUserManager()->logInUser(
            NSStr("demo.family"), NSStr("Fjord-Family-7"), nullptr,
            [&](bool success, const std::shared_ptr<ORBBaseObject>&) { loggedIn = success ? 1 : 0; });
        ASSERT_TRUE(app_->waitFor([&] { return loggedIn >= 0; }, kNetworkWait));
        ASSERT_EQ(loggedIn, 1);
        ORBSettingsManager::sharedORBSettingsManager()->fetchBookings();
        ASSERT_TRUE(
            app_->waitFor([] { return BookingMO::findBookingWithPnr(NSStr("WMFC14")) != nullptr; }, kNetworkWait));
        // The messages, the reminders due now and the drop-down banner that shows them.
        for (int settle = 0; settle < 30; ++settle) {
            app_->advance(1);
            (void)app_->waitFor([] { return false; }, 0.05);
        }
    }
    std::shared_ptr<SMMenuController> container() const {
        return std::dynamic_pointer_cast<SMMenuController>(app_->window()->rootViewController());
    }
    std::shared_ptr<ORBFrontpageController> frontPage() const {
        return std::dynamic_pointer_cast<ORBFrontpageController>(container()->viewControllers().front());
    }
    // The front page scrolled to the folder of WMFC14; nil when it shows none.
    std::shared_ptr<ORBDocumentFolderBannerController> familyFolder() {
        auto front = frontPage();
        if (!front) return nullptr;
        front->scrollToBookingWithPnr(NSStr("WMFC14"));
        app_->advance(2);
        return std::dynamic_pointer_cast<ORBDocumentFolderBannerController>(
            front->bannerScrollController()->selectedBanner());
    }
    // The apps API requests whose path starts with the prefix.
    std::size_t requestsTo(const std::string& prefix) const {
        std::size_t count = 0;
        for (const auto& request : servers_->appsAPI().requests())
            if (request.path.rfind("/" + prefix, 0) == 0) ++count;
        return count;
    }
    ::testing::AssertionResult screenMatches(const std::string& golden) {
        return wayminder::testing::matchesGolden(wayminder::testing::screenBelowStatusBar(app_->snapshot()),
                                                 wayminder::testing::goldenPath(golden));
    }
};

}  // namespace family_story
