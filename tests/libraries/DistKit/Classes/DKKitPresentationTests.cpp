// Presenting the kit's screens: the window chosen, the navigation container's
// style, the parent (the delegate's, the window's root, the topmost presented
// one), the 0.5 s retry while a presentation is under way, and the window
// approach without a root controller or without any window.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKKitBaseViewController.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSClassRegistry.h"
#include "KitManagerTestSupport.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"

namespace dk_kit_presentation_tests {

using kit_manager_test::LogCapture;
using kit_manager_test::ScopedDebugLog;

// How the next launched app sets up its windows.
struct Launch {
    bool keyWindowHasRoot = true;
    // Applied after makeKeyAndVisible, so the window first becomes key and is hidden afterwards:
    // the result is a key window that isn't shown, not a window that never became key.
    bool hideKeyWindow = false;
    // A second window, shown after the key one, with a root controller.
    bool secondWindow = false;
};
// One value shared by the tests and the app delegate. The class registry's factory builds the
// delegate without arguments, so its settings have to wait here; a change takes effect only when
// it is made before start().
Launch& launch() {
    static Launch value;
    return value;
}

// Builds its windows from launch() while the app finishes launching. Later changes to launch()
// don't reach windows that already exist.
class PresentationAppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    std::shared_ptr<UIWindow> window() const override { return window_; }
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        // With the flag off the window is still made and shown but has no root controller, which
        // is the state that sends showView to the window approach.
        if (launch().keyWindowHasRoot) window_->setRootViewController(UIViewController::make());
        if (launch().secondWindow) {
            second = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
            second->setRootViewController(UIViewController::make());
            second->setHidden(false);
        }
        // Comes after the second window has been shown, so the key window is window_ in both
        // set-ups and the tests can rely on that.
        window_->makeKeyAndVisible();
        if (launch().hideKeyWindow) window_->setHidden(true);
        return true;
    }
    // Public so that a test can compare it with the window the manager finds. Stays null when the
    // launch asks for one window.
    std::shared_ptr<UIWindow> second;

private:
    std::shared_ptr<UIWindow> window_;
};

// Answers every delegate operation with the controller it is given (nil included).
class ParentDelegate : public DKKitManagerDelegate {
public:
    explicit ParentDelegate(std::shared_ptr<UIViewController> parent) : parent_(std::move(parent)) {}
    // The returned optional always holds a value, even when parent_ is null. A null pointer inside
    // it is an answer of nil, which is different from an empty optional.
    std::optional<std::shared_ptr<UIViewController>> viewControllerForKitManager(
        const std::shared_ptr<DKKitManager>& kitManager, const std::shared_ptr<DKKitBaseManager>& component) override {
        askedBy = component;
        askedKit = kitManager;
        return parent_;
    }
    // Both records stay null until the delegate is asked, so comparing them with the manager and
    // the kit also proves that the question was put.
    std::shared_ptr<DKKitBaseManager> askedBy;
    std::shared_ptr<DKKitManager> askedKit;

private:
    std::shared_ptr<UIViewController> parent_;
};

class KitPresentation : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test, but the registration is done once per process. The name
        // must match the one start() gives to UITestApp, since that is how the app finds this
        // delegate class.
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "KitPresentationTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<PresentationAppDelegate>();
                             }});
        });
        // Puts the defaults back, so a field changed by an earlier test doesn't leak into this
        // one. A test that needs another set-up changes launch() in its body, ahead of start().
        launch() = Launch{};
        // A new manager for each test, so a tint, bar style or presentation style set in one test
        // can't colour the next.
        manager_ = DKKitBaseManager::create<DKKitBaseManager>("0123456789abcdef0123456789abcdef", false);
    }
    void TearDown() override {
        // The shared kit manager outlives the test, so a delegate set by the test is taken off
        // here, before the app goes away. Tests that set none are unaffected.
        DKKitManager::sharedKitManager()->setDelegate(nullptr);
        app_.reset();
    }
    // Launching is left to the test body, not done in SetUp, because some tests change launch()
    // first and one needs no app at all.
    void start() {
        app_ = std::make_unique<UITestApp>("KitPresentationTestsApp");
        // root_ is null when there is no window or the window has no root controller. It is read
        // once here, so a root controller set later would not show up in it.
        root_ = app_->window() ? app_->window()->rootViewController() : nullptr;
    }
    // Gives null both when the parent presents nothing and when it presents something other than a
    // navigation controller, so callers assert the result before using it. The parent itself must
    // not be null.
    std::shared_ptr<UINavigationController> presentedContainer(const std::shared_ptr<UIViewController>& parent) {
        return std::dynamic_pointer_cast<UINavigationController>(parent->presentedViewController());
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<DKKitBaseManager> manager_;
};

TEST_F(KitPresentation, TheContainerTakesTheManagersStyleAndTheSystemTintWithoutOne) {
    auto screen = UIViewController::make();
    auto container =
        manager_->customNavigationControllerWithRootViewController(screen, UIModalPresentationStyle::FullScreen);
    EXPECT_EQ(container->topViewController(), screen);
    // The call above passes FullScreen, yet the container is a FormSheet: the style comes from the
    // manager's own property and not from the argument.
    EXPECT_EQ(container->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);
    EXPECT_EQ(container->navigationBar()->barStyle(), UIBarStyleDefault);
    CGFloat red, green, blue, alpha;
    ASSERT_TRUE(container->navigationBar()->tintColor());
    // Asserted, not just expected, because the four components are uninitialised and must not be
    // compared if the colour can't deliver them.
    ASSERT_TRUE(container->navigationBar()->tintColor()->getRed(&red, &green, &blue, &alpha));
    EXPECT_DOUBLE_EQ(red, 0);
    // The blue that iOS 7 and later use as the default tint: red 0, green 122/255 (about 0.478),
    // blue 1.
    EXPECT_DOUBLE_EQ(green, 122.0 / 255);
    EXPECT_DOUBLE_EQ(blue, 1);
    EXPECT_DOUBLE_EQ(alpha, 1);

    const auto tint = UIColor::colorWithRed(0.5, 0.25, 0, 1);
    manager_->setNavigationBarTintColor(tint);
    manager_->setBarStyle(UIBarStyleBlack);
    manager_->setModalPresentationStyle(UIModalPresentationStyle::PageSheet);
    // The argument and the property disagree here too, now with PageSheet in the property and
    // FormSheet in the argument, so the property is shown to win with a value that was set as well
    // as with the default.
    container = manager_->customNavigationControllerWithRootViewController(UIViewController::make(),
                                                                           UIModalPresentationStyle::FormSheet);
    EXPECT_EQ(container->navigationBar()->tintColor(), tint);
    EXPECT_EQ(container->navigationBar()->barStyle(), UIBarStyleBlack);
    EXPECT_EQ(container->modalPresentationStyle(), UIModalPresentationStyle::PageSheet);
}

TEST_F(KitPresentation, VisibleWindowIsTheShownKeyWindowElseAShownOneWithRootElseTheHiddenKey) {
    struct Case {
        const char* name;
        Launch launch;
        bool expectSecond;
        bool expectLog;
    };
    // In the first row the second window has a root too, but the shown key window wins. In the
    // second the key window is hidden, so the search moves on to the other window and logs one
    // line. In the third the search finds no shown window and falls back to the hidden key window,
    // without a line.
    const Case cases[] = {
        {"shown key window", {.keyWindowHasRoot = true, .hideKeyWindow = false, .secondWindow = true}, false, false},
        {"hidden key window, another with a root",
         {.keyWindowHasRoot = true, .hideKeyWindow = true, .secondWindow = true},
         true,
         true},
        {"hidden key window alone",
         {.keyWindowHasRoot = true, .hideKeyWindow = true, .secondWindow = false},
         false,
         false},
    };
    ScopedDebugLog debug(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launch() = c.launch;
        start();
        const auto delegate = app_->delegateAs<PresentationAppDelegate>();
        // Made after the launch and anew for each case, so the count below covers the lines of
        // this one search.
        LogCapture capture;
        const auto window = manager_->findVisibleWindow();
        EXPECT_EQ(window, c.expectSecond ? delegate->second : delegate->window());
        EXPECT_EQ(capture.lines().size(), c.expectLog ? 1u : 0u);
        if (c.expectLog) {
            EXPECT_TRUE(std::regex_match(
                capture.lines()[0],
                std::regex(R"(\[DistKit\] findVisibleWindow/[0-9]+ INFO: UIWindow with rootViewController found: .+)")))
                << capture.lines()[0];
        }
        // Ends this app before the next start(). Without it, start() would construct the new app
        // while the old one still existed, because the assignment destroys the old object after
        // the new one is built.
        app_.reset();
    }
}

TEST_F(KitPresentation, AKitScreenIsPresentedAnimatedOverTheWindowsRoot) {
    start();
    auto screen = UITableViewController::makeWithStyle<DKKitBaseViewController>(UITableViewStylePlain);
    manager_->showView(screen);
    const auto container = presentedContainer(root_);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->topViewController(), screen);
    // Time in the test app moves with advance(), so directly after showView the animated
    // presentation is still under way.
    EXPECT_TRUE(container->isBeingPresented());
    EXPECT_EQ(container->modalTransitionStyle(), UIModalTransitionStyle::CoverVertical);
    EXPECT_EQ(container->modalPresentationStyle(), UIModalPresentationStyle::FormSheet);
    EXPECT_TRUE(screen->modalAnimated());
    app_->advance(0.5);
    EXPECT_FALSE(container->isBeingPresented());
}

TEST_F(KitPresentation, TheDelegatesParentIsUsedAtItsTopmostPresentedController) {
    start();
    auto parent = UIViewController::make();
    auto over = UIViewController::make();
    // Builds the chain root_, parent, over without animation. Nothing is then under way when
    // showView runs, so the screen is presented at once and not after a retry.
    root_->presentViewController(parent, false, nullptr);
    parent->presentViewController(over, false, nullptr);
    auto delegate = std::make_shared<ParentDelegate>(parent);
    DKKitManager::sharedKitManager()->setDelegate(delegate);

    auto screen = UIViewController::make();
    manager_->showView(screen);
    EXPECT_EQ(delegate->askedBy, manager_);
    EXPECT_EQ(delegate->askedKit, DKKitManager::sharedKitManager());
    // The delegate names parent, but parent already presents over, so the container has to hang on
    // over, the end of the chain.
    const auto container = presentedContainer(over);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->topViewController(), screen);
}

TEST_F(KitPresentation, ADelegateAnsweringNilLeavesTheWindowsRoot) {
    start();
    auto delegate = std::make_shared<ParentDelegate>(nullptr);
    DKKitManager::sharedKitManager()->setDelegate(delegate);
    auto screen = UIViewController::make();
    manager_->showView(screen);
    // Shows that the delegate was really asked, so the root is used because of its nil answer and
    // not because it was passed over.
    EXPECT_EQ(delegate->askedBy, manager_);
    ASSERT_TRUE(presentedContainer(root_));
    EXPECT_EQ(presentedContainer(root_)->topViewController(), screen);
}

TEST_F(KitPresentation, WhileAPresentationRunsTheScreenWaitsHalfASecondAndAgain) {
    start();
    ScopedDebugLog debug(true);
    LogCapture capture;
    auto first = UIViewController::make();
    root_->presentViewController(first, true, nullptr);  // under way for 0.4 s
    auto screen = UIViewController::make();
    manager_->showView(screen);
    EXPECT_EQ(first->presentedViewController(), nullptr);
    app_->advance(0.45);
    // The first presentation is over; another one starts before the retry comes.
    auto second = UIViewController::make();
    // Starts at 0.45 s and, at 0.4 s long, runs until 0.85 s. The retry at 0.5 s therefore falls
    // inside it, and the one at 1.0 s comes after its end.
    first->presentViewController(second, true, nullptr);
    app_->advance(0.1);  // the retry at 0.5 s finds the second one under way
    EXPECT_EQ(second->presentedViewController(), nullptr);
    EXPECT_EQ(first->presentedViewController(), second);
    app_->advance(0.5);  // the retry at 1.0 s presents
    const auto container = presentedContainer(second);
    ASSERT_TRUE(container);
    EXPECT_EQ(container->topViewController(), screen);
    const std::regex warning(
        R"(\[DistKit\] showView/[0-9]+ WARNING: There is already a view controller being presented onto the parentViewController\. Delaying presenting the new view controller by 0\.5s\.)");
    const auto& lines = capture.lines();
    // One line from the call at 0 s and one from the retry at 0.5 s. The retry at 1.0 s finds the
    // way free and logs nothing.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, warning)) << line;
}

TEST_F(KitPresentation, WithoutARootTheContainerIsAddedToTheWindow) {
    launch().keyWindowHasRoot = false;
    start();
    ScopedDebugLog debug(true);
    auto screen = UITableViewController::makeWithStyle<DKKitBaseViewController>(UITableViewStylePlain);
    // Switched on explicitly, so the false expected below must come from showView.
    screen->setModalAnimated(true);
    LogCapture capture;
    manager_->showView(screen);
    const auto& subviews = app_->window()->subviews();
    ASSERT_FALSE(subviews.empty());
    // The container's view is expected last among the window's subviews, which puts it in front.
    // The container is reached from its view, as no controller presents it.
    const auto container = std::dynamic_pointer_cast<UINavigationController>(subviews.back()->viewController());
    ASSERT_TRUE(container);
    EXPECT_EQ(container->topViewController(), screen);
    EXPECT_FALSE(screen->modalAnimated());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(std::regex_match(
        capture.lines()[0],
        std::regex(
            R"(\[DistKit\] showView/[0-9]+ INFO: No rootViewController found, using UIWindow-approach: .*UIWindow.*)")))
        << capture.lines()[0];
}

TEST_F(KitPresentation, WithoutAnyWindowNothingIsPresentedAndTheLineSaysSo) {
    ScopedDebugLog debug(true);
    // start() is not called here, so app_ stays null. The assertion makes sure that no earlier
    // test has left a window behind, which would turn this into a different case.
    ASSERT_TRUE(UIApplication::sharedApplication()->windows().empty());
    auto screen = UITableViewController::makeWithStyle<DKKitBaseViewController>(UITableViewStylePlain);
    LogCapture capture;
    manager_->showView(screen);
    EXPECT_TRUE(UIApplication::sharedApplication()->windows().empty());
    // The flag is cleared even though there is no window to add the container to, so the window
    // approach is chosen before the window is known to exist.
    EXPECT_FALSE(screen->modalAnimated());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_TRUE(std::regex_match(
        capture.lines()[0],
        std::regex(
            R"(\[DistKit\] showView/[0-9]+ INFO: No rootViewController found, using UIWindow-approach: \(null\))")))
        << capture.lines()[0];
}

// The screen base: its two-phase creation, how it closes, the status bar around it, orientations.

// A screen whose own init step must run when the base's modal creation runs.
class StyledScreen : public DKKitBaseViewController {
public:
    // The base step runs first, then the style is noted. Creation has to reach this override
    // through the virtual call; if it ran the base's step alone, ownStepStyle would stay empty.
    void initWithStyle(UITableViewStyle style) override {
        DKKitBaseViewController::initWithStyle(style);
        ownStepStyle = style;
    }
    // Optional, so that a step that never ran can't be mistaken for one that ran with the plain
    // style.
    std::optional<UITableViewStyle> ownStepStyle;
};

TEST_F(KitPresentation, AModalScreenRunsItsOwnInitStepAndCarriesADoneButtonAPushedOneNone) {
    const auto modal = DKKitBaseViewController::makeWithStyleModal<StyledScreen>(UITableViewStyleGrouped, true);
    EXPECT_EQ(modal->ownStepStyle, UITableViewStyleGrouped);
    EXPECT_EQ(modal->style(), UITableViewStyleGrouped);
    EXPECT_TRUE(modal->modal());
    EXPECT_TRUE(modal->modalAnimated());
    const auto done = modal->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->systemItem(), UIBarButtonSystemItemDone);
    // The button targets the screen itself, and its action names the same method that the closing
    // test calls directly.
    EXPECT_EQ(done->target(), modal);
    EXPECT_EQ(done->action(), "onDismissModal:");

    // This creation takes the modal flag alone and leaves the style plain, yet it must run the
    // subclass's init step just as the other one does.
    const auto pushed = DKKitBaseViewController::makeWithModalStyle<StyledScreen>(false);
    EXPECT_EQ(pushed->ownStepStyle, UITableViewStylePlain);
    EXPECT_FALSE(pushed->modal());
    EXPECT_FALSE(pushed->navigationItem()->leftBarButtonItem());
    const auto plain = UITableViewController::makeWithStyle<DKKitBaseViewController>(UITableViewStylePlain);
    EXPECT_FALSE(plain->modal());
    EXPECT_TRUE(plain->modalAnimated());
    EXPECT_FALSE(plain->navigationItem()->leftBarButtonItem());
}

TEST_F(KitPresentation, ClosingDismissesRemovesOrPopsAndPutsTheStatusBarBack) {
    // The ways a screen can be on show when it is closed. The closing code has to tell them apart
    // by the screen's modal flags and by whether a presenter exists.
    enum class Way { Presented, OnTheWindow, PresentedFlagButNoPresenter, Pushed };
    struct Case {
        const char* name;
        Way way;
    };
    const Case cases[] = {
        {"presented by the root: dismissed", Way::Presented},
        {"added to the window although a presenter exists: view removed", Way::OnTheWindow},
        {"modalAnimated on but no presenter: view removed", Way::PresentedFlagButNoPresenter},
        {"pushed: popped", Way::Pushed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const auto application = UIApplication::sharedApplication();
        application->setStatusBarStyle(UIStatusBarStyle::Default);
        // Tint and bar style are set before the container is made, because the container takes
        // them from the manager when it is created.
        manager_->setNavigationBarTintColor(DKKitBaseViewController::kitDarkTintColor());
        manager_->setBarStyle(UIBarStyleBlack);
        const auto screen = DKKitBaseViewController::makeWithModalStyle(c.way != Way::Pushed);
        std::shared_ptr<UINavigationController> container;
        switch (c.way) {
            case Way::Presented:
                manager_->showView(screen);
                container = presentedContainer(root_);
                break;
            case Way::OnTheWindow:
                manager_->showView(screen);
                container = presentedContainer(root_);
                // The screen was presented normally; clearing the flag afterwards is what steers
                // closing to removing the view, although root_ still presents the container.
                screen->setModalAnimated(false);
                break;
            // Both cases make the container by hand and put its view in the window, so it has no
            // presenter. They differ in the bottom controller: the screen itself, or another one
            // with the screen pushed on top.
            case Way::PresentedFlagButNoPresenter:
            case Way::Pushed: {
                auto bottom = UIViewController::make();
                container = manager_->customNavigationControllerWithRootViewController(
                    c.way == Way::Pushed ? bottom : screen, UIModalPresentationStyle::FormSheet);
                app_->window()->addSubview(container->view());
                if (c.way == Way::Pushed) container->pushViewController(screen, false);
                break;
            }
        }
        ASSERT_TRUE(container);
        // Longer than the 0.4 s of an animated presentation, so the screen has fully appeared
        // before the status bar is checked.
        app_->advance(0.5);
        // Shown under the dark tint with a black bar: light content while it is up.
        EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::LightContent);

        screen->onDismissModal(nullptr);
        // Lets a closing animation finish, since the view leaves and the status bar returns in the
        // course of it.
        app_->advance(1.0);
        EXPECT_EQ(application->statusBarStyle(), UIStatusBarStyle::Default);
        switch (c.way) {
            case Way::Presented:
                EXPECT_FALSE(root_->presentedViewController());
                break;
            case Way::OnTheWindow:
                // The presenter is left alone: only the container's view leaves.
                EXPECT_EQ(root_->presentedViewController(), container);
                EXPECT_FALSE(container->view()->superview());
                break;
            case Way::PresentedFlagButNoPresenter:
                EXPECT_FALSE(container->view()->superview());
                break;
            case Way::Pushed:
                // The stack held bottom and screen; popping leaves one, and the next check makes
                // sure that the one left isn't the screen.
                EXPECT_EQ(container->viewControllers().size(), 1u);
                EXPECT_NE(container->topViewController(), screen);
                break;
        }
        app_.reset();
    }
}

TEST_F(KitPresentation, TheStatusBarIsTouchedOnlyUnderTheKitsDarkTint) {
    struct Case {
        const char* name;
        std::shared_ptr<UIColor> tint;
        UIBarStyle barStyle;
        // The status bar expected while the screen is up. In the row with another tint it is also
        // the style the test sets itself beforehand, since the screen isn't to change it.
        UIStatusBarStyle whileShown;
    };
    const Case cases[] = {
        {"dark tint, black bar", DKKitBaseViewController::kitDarkTintColor(), UIBarStyleBlack,
         UIStatusBarStyle::LightContent},
        {"dark tint, default bar", DKKitBaseViewController::kitDarkTintColor(), UIBarStyleDefault,
         UIStatusBarStyle::Default},
        {"another tint, black bar", UIColor::colorWithRed(26.0 / 255, 25.0 / 255, 25.0 / 255, 1), UIBarStyleBlack,
         UIStatusBarStyle::LightContent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        const auto application = UIApplication::sharedApplication();
        // Under the dark tint the style saved at appearance comes back at disappearance; under
        // another tint the style set while the screen is up stays.
        application->setStatusBarStyle(UIStatusBarStyle::LightContent);
        const bool darkTint = c.tint->isEqual(DKKitBaseViewController::kitDarkTintColor());
        if (!darkTint) application->setStatusBarStyle(c.whileShown);
        manager_->setNavigationBarTintColor(c.tint);
        manager_->setBarStyle(c.barStyle);
        const auto screen = DKKitBaseViewController::makeWithModalStyle(true);
        manager_->showView(screen);
        app_->advance(0.5);
        EXPECT_EQ(application->statusBarStyle(), c.whileShown);
        EXPECT_EQ(screen->statusBarStyle(), darkTint ? UIStatusBarStyle::LightContent : c.whileShown);
        // Changes the style while the screen is up, to make the two outcomes differ: under the
        // dark tint the saved LightContent replaces this Default, under another tint Default
        // stays.
        application->setStatusBarStyle(UIStatusBarStyle::Default);
        // Dismissed through the root and not through onDismissModal, so the restoring has to hang
        // on the screen's disappearance. Without animation it needs no advance() before the check.
        root_->dismissViewControllerAnimated(false, nullptr);
        EXPECT_EQ(application->statusBarStyle(), darkTint ? UIStatusBarStyle::LightContent : UIStatusBarStyle::Default);
        app_.reset();
    }
}

TEST_F(KitPresentation, APhoneRefusesUpsideDownATabletTakesEveryOrientation) {
    using O = UIInterfaceOrientation;
    struct Case {
        UIUserInterfaceIdiom idiom;
        O orientation;
        bool accepted;
    };
    const Case cases[] = {
        {UIUserInterfaceIdiomPhone, O::Portrait, true},       {UIUserInterfaceIdiomPhone, O::PortraitUpsideDown, false},
        {UIUserInterfaceIdiomPhone, O::LandscapeRight, true}, {UIUserInterfaceIdiomPhone, O::LandscapeLeft, true},
        {UIUserInterfaceIdiomPad, O::Portrait, true},         {UIUserInterfaceIdiomPad, O::PortraitUpsideDown, true},
        {UIUserInterfaceIdiomPad, O::LandscapeRight, true},   {UIUserInterfaceIdiomPad, O::LandscapeLeft, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "idiom " << c.idiom << " orientation " << static_cast<long>(c.orientation));
        // The idiom is an argument of a static method, so the tablet rows can be checked although
        // the emulated device is a phone.
        EXPECT_EQ(DKKitBaseViewController::acceptsOrientation(c.idiom, c.orientation), c.accepted);
    }
    // The emulated device is a phone.
    const auto screen = DKKitBaseViewController::makeWithModalStyle(true);
    // The instance method takes no idiom, so its answers follow the device: upside down is refused
    // here, as in the phone rows above.
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(O::LandscapeLeft));
}

}  // namespace dk_kit_presentation_tests
