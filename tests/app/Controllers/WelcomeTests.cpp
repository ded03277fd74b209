// The welcome screen as the container's root: the tutorial pushed over it on
// first starts and its own appearance only once the tutorial is closed, the
// three ways on, and the 4-inch layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Controllers/ORBFrontpageController.h"
#include "Controllers/ORBLoginViewController.h"
#include "Controllers/ORBRegisterUserViewController.h"
#include "Controllers/ORBTutorialViewController.h"
#include "Controllers/ORBWelcomViewController.h"
#include "Foundation/NSUserDefaults.h"
#include "MenuControllerTest.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

namespace menu_controller_tests {
namespace {

// The welcome screen, counting its appearances.
class CountingWelcome : public ORBWelcomViewController {
public:
    void viewWillAppear(bool animated) override {
        // Counted and then passed on, so the screen still prepares itself as the real one does.
        ++willAppear;
        ORBWelcomViewController::viewWillAppear(animated);
    }
    int willAppear = 0;
};

class Welcome : public ::testing::Test {
protected:
    // Called by each test instead of a SetUp, because the stored default and the screen size must
    // be chosen before the app starts.
    void launch(bool returningUser, UIEmulatedScreen screen = UIEmulatedScreen::Phone4Inch) {
        static TemporaryHome home;
        registerWayminderModelClasses();
        CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
        auto defaults = NSUserDefaults::standardUserDefaults();
        // True stands for a returning traveller. It is stored before the welcome screen is made,
        // since it decides whether the tutorial is pushed over it.
        defaults->setBoolForKey(returningUser, ORBReturningUserDefault);
        UITestApp::Options options;
        options.screen = screen;
        // The comma operator runs registerMenuTestApp first, drops its result and passes the name
        // on, so the class is registered by the time UITestApp looks for it.
        app_ = std::make_unique<UITestApp>((registerMenuTestApp(), "MenuControllerTestsApp"), options);
        welcome_ = UIViewController::make<CountingWelcome>();
        menu_ = SMMenuController::makeWithRootViewController(welcome_);
        menu_->setLeftController(UIViewController::make());
        menu_->setRightController(UIViewController::make());
        app_->delegateAs<MenuAppDelegate>()->setMenuController(menu_);
        // Gives the start, and a tutorial pushed during it, half a second to settle before a test
        // looks at the stack.
        app_->advance(0.5);
    }
    void TearDown() override {
        // Work still queued on the main loop runs now, while the controllers and the app it may
        // refer to exist.
        drainMainRunLoop();
        // The home is shared by the tests in this process, so the key is removed to keep one
        // test's choice out of the next.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey(ORBReturningUserDefault);
        welcome_ = nullptr;
        menu_ = nullptr;
        app_.reset();
        CoreDataKitHelpers::cleanUp();
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<CountingWelcome> welcome_;
    std::shared_ptr<SMMenuController> menu_;
};

TEST_F(Welcome, AFirstStartShowsTheTutorialAndTheWelcomeScreenAppearsOnlyWhenItCloses) {
    launch(false);
    const auto& stack = menu_->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0], welcome_);
    auto tutorial = as<ORBTutorialViewController>(stack[1]);
    ASSERT_TRUE(tutorial);
    EXPECT_TRUE(tutorial->isViewLoaded() && tutorial->view()->window());
    // The container's root has been covered from the start, so it has not been told even once that
    // it will appear.
    EXPECT_EQ(welcome_->willAppear, 0);
    EXPECT_EQ(welcome_->TitleType(), ORBTitleTypeLogo);

    auto close = as<UIButton>(tutorial->navigationItem()->rightBarButtonItem()->customView());
    ASSERT_TRUE(close);
    // A real tap through the app, so the button must be on the display and reachable. The half
    // second after it lets the closing finish.
    app_->tap(close);
    app_->advance(0.5);
    ASSERT_EQ(menu_->viewControllers().size(), 1u);
    EXPECT_EQ(welcome_->willAppear, 1);
    auto item = welcome_->navigationItem();
    EXPECT_TRUE(item->titleView());
    EXPECT_FALSE(item->leftBarButtonItem());
    EXPECT_FALSE(item->rightBarButtonItem());
    EXPECT_TRUE(item->hidesBackButton());
}

TEST_F(Welcome, AReturningTravellerGetsNoTutorial) {
    launch(true);
    ASSERT_EQ(menu_->viewControllers().size(), 1u);
    EXPECT_EQ(welcome_->willAppear, 1);
    EXPECT_EQ(UIApplication::sharedApplication()->keyWindow()->rootViewController(), menu_);
    EXPECT_EQ(welcome_->loginLabel()->text()->text(), "Welcome");
    EXPECT_EQ(welcome_->loginButton()->titleForState(UIControlStateNormal)->text(), "Log in");
    EXPECT_EQ(welcome_->createUserButton()->titleForState(UIControlStateNormal)->text(), "Create a new account");
    EXPECT_EQ(welcome_->withoutProfileButton()->titleForState(UIControlStateNormal)->text(),
              "Continue without profile");
}

TEST_F(Welcome, ContinuingWithoutAProfileRemembersItAndCrossfadesToTheFrontPage) {
    launch(true);
    app_->tap(welcome_->withoutProfileButton());
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->boolForKey(ORBReturningUserDefault));
    // Written to the file at once: a fresh read of the file has it.
    const NSUserDefaults reread(NSUserDefaults::standardUserDefaults()->filePath());
    EXPECT_TRUE(reread.boolForKey(ORBReturningUserDefault));
    app_->advance(1.0);
    // One controller in the stack means the front page took the welcome screen's place; a push
    // would have left two.
    ASSERT_EQ(menu_->viewControllers().size(), 1u);
    EXPECT_TRUE(as<ORBFrontpageController>(menu_->viewControllers().front()));
    EXPECT_TRUE(as<ORBFrontpageController>(menu_->activeController()));
}

TEST_F(Welcome, LogInAndRegistrationArePushedOntoTheContainer) {
    launch(true);
    app_->tap(welcome_->loginButton());
    app_->advance(0.5);
    ASSERT_EQ(menu_->viewControllers().size(), 2u);
    EXPECT_TRUE(as<ORBLoginViewController>(menu_->viewControllers().back()));
    // Brings the welcome screen back to the top without animation, so its next button can be
    // tapped after a short advance.
    menu_->popViewControllerAnimated(false);
    app_->advance(0.1);
    // The registration fetches the country list at load: without a server
    // here, the network is taken away so that the request fails at once.
    SCNetworkSetOfflineForTesting(true);
    app_->tap(welcome_->createUserButton());
    app_->advance(0.5);
    ASSERT_EQ(menu_->viewControllers().size(), 2u);
    EXPECT_TRUE(as<ORBRegisterUserViewController>(menu_->viewControllers().back()));
    // Drained while the network is still off, so that queued results of the failed request are
    // handled before it comes back.
    drainMainRunLoop();
    // The switch is global and would otherwise stay on for the tests that follow.
    SCNetworkSetOfflineForTesting(false);
}

TEST_F(Welcome, TheTallScreenMovesTheOutletsDownAndTheSmallOneKeepsTheFile) {
    struct Case {
        UIEmulatedScreen screen;
        std::vector<double> ys;  // label, logo, text, three buttons
    };
    // The 4-inch positions 52.5 and 119.5 land on whole points: setFrameY
    // sets integral frames.
    const Case cases[] = {{UIEmulatedScreen::Phone4Inch, {52, 119, 200, 317, 371, 425}},
                          {UIEmulatedScreen::Phone35Inch, {26, 70, 146, 256, 306, 356}}};
    for (const auto& c : cases) {
        // Adds the label's expected position, 52 or 26, to a failure message, which tells the two
        // screens apart.
        SCOPED_TRACE(c.ys[0]);
        launch(true, c.screen);
        // The order must match Case::ys, as the two lists are compared position by position.
        const std::vector<double> ys = {
            welcome_->loginLabel()->frame().origin.y,       welcome_->logoImageView()->frame().origin.y,
            welcome_->loginDescription()->frame().origin.y, welcome_->loginButton()->frame().origin.y,
            welcome_->createUserButton()->frame().origin.y, welcome_->withoutProfileButton()->frame().origin.y};
        // Doubles can be compared exactly here because the frames hold whole points. The buttons
        // lie 54 points apart on the tall screen (317, 371, 425) and 50 on the small one (256,
        // 306, 356).
        EXPECT_EQ(ys, c.ys);
        // Ends this app before the next case launches another. gtest calls TearDown once more
        // after the body; the pointers are null by then, and resetting them again changes nothing.
        TearDown();
    }
}

}  // namespace
}  // namespace menu_controller_tests
