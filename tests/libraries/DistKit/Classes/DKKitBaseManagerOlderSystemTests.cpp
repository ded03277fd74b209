// The components' base on a system before the version 7 interface: this
// program sets the Foundation version number below 994 before anything reads
// it (the kit reads it once per process), so the older look applies.
#include <gtest/gtest.h>

#include <memory>

#include "DistKit/DKKitBaseManager.h"
#include "Foundation/NSFoundationVersionNumber.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIViewController.h"

namespace dk_kit_base_manager_older_system_tests {

class OlderSystem : public ::testing::Environment {
public:
    // Rounded down it is 993: still a system before version 7.
    void SetUp() override { NSFoundationVersionNumber = 993.9; }
};

[[maybe_unused]] ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new OlderSystem);

TEST(KitBaseManagerOlderSystem, BlackBarsWithADarkGreyTint) {
    const auto manager = DKKitBaseManager::create<DKKitBaseManager>("0123456789abcdef0123456789abcdef", false);
    EXPECT_TRUE(manager->isPreiOS7Environment());
    EXPECT_EQ(manager->barStyle(), UIBarStyleBlack);
    const auto container = manager->customNavigationControllerWithRootViewController(
        UIViewController::make(), UIModalPresentationStyle::FullScreen);
    EXPECT_EQ(container->navigationBar()->barStyle(), UIBarStyleBlack);
    for (const auto& tint : {manager->navigationBarTintColor(), container->navigationBar()->tintColor()}) {
        CGFloat red, green, blue, alpha;
        ASSERT_TRUE(tint && tint->getRed(&red, &green, &blue, &alpha));
        EXPECT_DOUBLE_EQ(red, 25.0 / 255);
        EXPECT_DOUBLE_EQ(green, 25.0 / 255);
        EXPECT_DOUBLE_EQ(blue, 25.0 / 255);
        EXPECT_DOUBLE_EQ(alpha, 1);
    }
}

}  // namespace dk_kit_base_manager_older_system_tests
