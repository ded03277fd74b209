// The settings manager's facts about the device: the network status and its
// broadcast, the version texts of the bundle and the unique user identifier.
#include <gtest/gtest.h>

#include <regex>

#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSString.h"
#include "Keychain/VKKeychainUtils.h"
#include "Managers/ORBSettingsManager.h"
#include "Reachability/Reachability.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

class ORBSettingsManagerTest : public TemporaryHomeTest {
protected:
    void TearDown() override {
        SCNetworkSetOfflineForTesting(false);
        drainMainRunLoop();
        TemporaryHomeTest::TearDown();
    }
};

TEST_F(ORBSettingsManagerTest, FollowsTheAPIHostsReachabilityAndBroadcastsEachChange) {
    // The apps API's default host is the loopback address: reachable, not over WWAN.
    auto manager = ORBSettingsManager::make();
    ASSERT_NE(manager->reachability(), nullptr);
    EXPECT_EQ(manager->networkConnection(), ReachableViaWiFi);
    EXPECT_TRUE(manager->isConnected());
    EXPECT_TRUE(manager->hasWiFiConnection());

    std::vector<int32_t> seen;  // the status at each broadcast
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        ORBNetworkConnectionNotification, nullptr, nullptr, [&](const std::shared_ptr<NSNotification>& notification) {
            EXPECT_EQ(notification->object(), nullptr);
            seen.push_back(manager->networkConnection());
        });
    // (The shared instance, when a test made it, broadcasts its own changes too.)
    SCNetworkSetOfflineForTesting(true);
    runCurrentLoopUntil([&] { return !seen.empty() && seen.back() == NotReachable; }, "the offline broadcast");
    EXPECT_FALSE(manager->isConnected());
    EXPECT_FALSE(manager->hasWiFiConnection());
    SCNetworkSetOfflineForTesting(false);
    runCurrentLoopUntil([&] { return seen.back() == ReachableViaWiFi; }, "the online broadcast");
    EXPECT_TRUE(manager->hasWiFiConnection());
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(ORBSettingsManagerTest, TheSharedInstanceAnswersTheClassQuestions) {
    auto shared = ORBSettingsManager::sharedORBSettingsManager();
    EXPECT_EQ(ORBSettingsManager::sharedORBSettingsManager(), shared);
    EXPECT_TRUE(ORBSettingsManager::hasInternetConnection());
    EXPECT_EQ(ORBSettingsManager::networkStatus(), ReachableViaWiFi);
    EXPECT_TRUE(ORBSettingsManager::isReachable());
    // isReachable reads the monitor at the moment; the stored status waits for the broadcast.
    SCNetworkSetOfflineForTesting(true);
    EXPECT_FALSE(ORBSettingsManager::isReachable());
}

TEST_F(ORBSettingsManagerTest, VersionTextsComeFromTheBundle) {
    auto manager = ORBSettingsManager::make();
    ASSERT_NE(manager->appVersion(), nullptr);
    EXPECT_EQ(manager->appVersion()->text(), "1.0");
    ASSERT_NE(manager->bundleVersion(), nullptr);
    EXPECT_EQ(manager->bundleVersion()->text(), "1");
    EXPECT_EQ(manager->appVersionText()->text(), "1.0 (1)");
    // The build writes the commit of the source tree, or "unknown" outside a git checkout.
    ASSERT_NE(manager->commitHash(), nullptr);
    EXPECT_TRUE(std::regex_match(manager->commitHash()->text(), std::regex("[0-9a-f]{40}|unknown")))
        << manager->commitHash()->text();
}

TEST_F(ORBSettingsManagerTest, TheUniqueUserIdentifierIsMadeOnceAndKeptInTheKeychain) {
    auto key = NSString::stringWithText("ORBUniqueUserIdentificator");
    EXPECT_EQ(VKKeychainUtils::load(key), nullptr);
    auto first = ORBSettingsManager::getUniqueUserIdentifier();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(std::regex_match(first->text(), std::regex("[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}")));
    auto stored = as<NSString>(VKKeychainUtils::load(key));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->text(), first->text());
    EXPECT_EQ(ORBSettingsManager::getUniqueUserIdentifier()->text(), first->text());
}

}  // namespace
