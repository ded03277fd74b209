// The managers' screen members in the older look: this program's Foundation
// version number is below 994 (DKKitBaseManagerOlderSystemTests.cpp sets it
// before anything reads it), so the feedback list is made with the plain table
// style and the update screen is opened under the black bar style. The screens
// are stand-ins registered under the screens' class names; no window exists,
// so presenting shows nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CrashReporter/CRKSharedState.h"
#include "DistKit/DKFeedbackListScreen.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKUpdateManager.h"
#include "DistKit/DKUpdateScreen.h"
#include "Foundation/NSClassRegistry.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIViewController.h"

namespace dk_kit_screens_older_system_tests {

class OlderListScreen : public UIViewController, public DKFeedbackListScreen {
public:
    static inline int inits = 0;
    static inline UITableViewStyle style = UITableViewStyleGrouped;
    static inline bool modal = false;
    std::string className() const override { return "DKFeedbackListViewController"; }
    void initFeedbackListScreen(UITableViewStyle tableStyle, bool modalScreen) override {
        ++inits;
        style = tableStyle;
        modal = modalScreen;
    }
};

class OlderUpdateScreen : public UIViewController, public DKUpdateScreen {
public:
    static inline int inits = 0;
    std::string className() const override { return "DKUpdateViewController"; }
    void initUpdateScreen(bool) override { ++inits; }
    bool mandatoryUpdate() const override { return false; }
    void setMandatoryUpdate(bool) override {}
};

TEST(KitScreensOlderSystem, PlainFeedbackListAndBlackBarsForTheUpdateScreen) {
    TemporaryHome home;
    // As the app's main does first: the update manager reads the executable's UUID.
    ASSERT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
    NSRegisterClass({.name = "DKFeedbackListViewController", .superclassName = "UIViewController", .factory = [] {
                         return std::make_shared<OlderListScreen>();
                     }});
    NSRegisterClass({.name = "DKUpdateViewController", .superclassName = "UIViewController", .factory = [] {
                         return std::make_shared<OlderUpdateScreen>();
                     }});

    const auto feedback = DKKitBaseManager::create<DKFeedbackManager>("0123456789abcdef0123456789abcdef", false);
    ASSERT_TRUE(feedback->isPreiOS7Environment());
    feedback->showFeedbackListView();
    EXPECT_EQ(OlderListScreen::inits, 1);
    EXPECT_EQ(OlderListScreen::style, UITableViewStylePlain);
    EXPECT_TRUE(OlderListScreen::modal);

    const auto update = DKKitBaseManager::create<DKUpdateManager>("0123456789abcdef0123456789abcdef", false);
    update->setBarStyle(UIBarStyleDefault);
    update->showUpdateView();
    EXPECT_EQ(OlderUpdateScreen::inits, 1);
    EXPECT_EQ(update->barStyle(), UIBarStyleBlack);
}

}  // namespace dk_kit_screens_older_system_tests
