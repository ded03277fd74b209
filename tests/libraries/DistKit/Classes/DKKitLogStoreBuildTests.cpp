// The kit log rule in a store build: this program's main bundle holds no
// "embedded.mobileprovision", so the shared kit manager is a store build and
// no kit log line is printed, even with the debug switch on. (The program
// also runs as a system before version 7, see the older-system tests.)
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKKitLog.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSError.h"
#include "TestSupport/Environment.h"

namespace dk_kit_log_store_build_tests {

TEST(KitLogStoreBuild, NoKitLineIsPrintedWhateverTheSwitch) {
    TemporaryHome home;
    NSBundle::setMainBundlePath(KIT_MANAGER_STORE_BUNDLE);
    const auto shared = DKKitManager::sharedKitManager();
    ASSERT_TRUE(shared->isAppStoreEnvironment());
    shared->setDebugLogEnabled(true);
    EXPECT_FALSE(DKKitLogEnabled());

    const auto manager = DKKitBaseManager::create<DKKitBaseManager>("0123456789abcdef0123456789abcdef", true);
    ::testing::internal::CaptureStderr();
    manager->reportError(NSError::errorWithDescription("DKTestDomain", 1, "The disk is full"));
    manager->parseRFC3339Date("yesterday");
    DKKitLog("INFO", "%@", "a line of the kit");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    shared->setDebugLogEnabled(false);
    NSBundle::setMainBundlePath("");
}

}  // namespace dk_kit_log_store_build_tests
