// The wallet's library and screens on the test driver, in a temporary home:
// a pass added through the add-passes screen and found after a relaunch,
// Cancel storing nothing, the delegate told once whoever dismisses, a pass
// replaced by a newer one, files of the library that are not passes, the
// pass viewer opened through openURL with the pass's URL and closed with
// Done, a picture of the add-passes screen, and the test switch that turns
// the library's availability off.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "PassArchives.h"
#include "PassKit/PKAddPassesViewController.h"
#include "PassKit/PKPass.h"
#include "PassKit/PKPassLibrary.h"
#include "PassKit/PassKitClasses.h"
#include "QuartzCore/CALayer.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace pass_screen_tests {

using namespace pass_archives;

class WindowDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        window_->setRootViewController(UIViewController::make());
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};

// Counts the calls; dismisses the screen itself when asked to, as many apps do.
class FinishDelegate : public PKAddPassesViewControllerDelegate {
public:
    explicit FinishDelegate(bool dismisses) : dismisses_(dismisses) {}
    void addPassesViewControllerDidFinish(const std::shared_ptr<PKAddPassesViewController>& controller) override {
        ++calls;
        if (dismisses_) controller->presentingViewController()->dismissViewControllerAnimated(true, nullptr);
    }
    int calls = 0;

private:
    bool dismisses_;
};

std::shared_ptr<PKPass> passOf(const json& description) {
    std::shared_ptr<NSError> error;
    auto pass = PKPass::initWithData(dataOf(zipOf(passFiles(description))), &error);
    EXPECT_TRUE(pass);
    return pass;
}

class PassScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "PassKitTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<WindowDelegate>();
                             }});
        });
    }
    void SetUp() override {
        app_ = std::make_unique<UITestApp>("PassKitTestsApp");
        PassKitRegisterClasses();
    }
    void relaunch() {
        app_.reset();
        app_ = std::make_unique<UITestApp>("PassKitTestsApp");
    }
    std::shared_ptr<UIViewController> root() const { return app_->window()->rootViewController(); }

    // Presents the add-passes screen for the pass and lets it arrive.
    std::shared_ptr<PKAddPassesViewController> presentAdd(const std::shared_ptr<PKPass>& pass,
                                                          const std::shared_ptr<FinishDelegate>& delegate) {
        auto add = PKAddPassesViewController::makeWithPass(pass);
        add->setDelegate(delegate);
        root()->presentViewController(add, true, nullptr);
        app_->advance(0.5);
        EXPECT_EQ(root()->presentedViewController(), add);
        return add;
    }
    // Taps a bar button of the screen on top and lets the screen go.
    void tapAndSettle(const std::string& title) {
        auto button = app_->findText(title);
        ASSERT_TRUE(button) << title;
        app_->tap(button);
        app_->advance(0.5);
    }

    TemporaryHome home_;
    std::unique_ptr<UITestApp> app_;
};

TEST_F(PassScreens, AddStoresThePassWhichIsFoundByTypeAndSerialAfterARelaunch) {
    auto pass = passOf(boardingPassJSON());
    const auto type = NSStr("pass.com.quillfare.wayminder"), serial = NSStr("0701234567890");
    {
        PKPassLibrary library;
        EXPECT_TRUE(PKPassLibrary::isPassLibraryAvailable());
        EXPECT_EQ(library.passWithPassTypeIdentifier(type, serial), nullptr);
        EXPECT_FALSE(library.containsPass(pass));
        EXPECT_EQ(library.passes()->count(), 0u);
        // Looking made no folder.
        EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(home_.home() + "/Library/Passes"));
    }
    auto delegate = std::make_shared<FinishDelegate>(false);
    presentAdd(pass, delegate);
    // The screen shows the card and its buttons.
    for (const char* text : {"Cancel", "Add", "Boarding Pass", "OSL", "BGO", "Kari Nordmann", "14C", "B12"})
        EXPECT_TRUE(app_->findText(text)) << text;
    tapAndSettle("Add");
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(root()->presentedViewController(), nullptr);

    relaunch();
    PKPassLibrary library;
    auto found = library.passWithPassTypeIdentifier(type, serial);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->localizedDescription()->text(), "Boarding pass QF 311 OSL-BGO");
    EXPECT_TRUE(library.containsPass(pass));
    EXPECT_EQ(library.passes()->count(), 1u);
    EXPECT_EQ(library.passWithPassTypeIdentifier(type, NSStr("0701234567891")), nullptr);
    EXPECT_EQ(library.passWithPassTypeIdentifier(type, nullptr), nullptr);

    // A newer pass with the same type and serial replaces it; another serial is a second pass.
    json newer = boardingPassJSON();
    newer["description"] = "Boarding pass QF 311 OSL-BGO, new gate";
    presentAdd(passOf(newer), delegate);
    tapAndSettle("Add");
    presentAdd(passOf(boardingPassJSON("0701234567891")), delegate);
    tapAndSettle("Add");
    EXPECT_EQ(delegate->calls, 3);
    EXPECT_EQ(library.passWithPassTypeIdentifier(type, serial)->localizedDescription()->text(),
              "Boarding pass QF 311 OSL-BGO, new gate");
    const auto all = library.passes();
    ASSERT_EQ(all->count(), 2u);

    library.removePass(pass);
    EXPECT_FALSE(library.containsPass(pass));
    EXPECT_EQ(library.passes()->count(), 1u);
}

// The test switch turns the library's availability off and on again, and
// nothing else: the passes stay stored and found.
TEST_F(PassScreens, ATestCanSwitchTheLibrarysAvailabilityOff) {
    struct SwitchedOff {
        SwitchedOff() { PKPassLibrarySetUnavailableForTesting(true); }
        ~SwitchedOff() { PKPassLibrarySetUnavailableForTesting(false); }
    };
    auto pass = passOf(boardingPassJSON());
    presentAdd(pass, std::make_shared<FinishDelegate>(false));
    tapAndSettle("Add");
    PKPassLibrary library;
    {
        SwitchedOff off;
        EXPECT_FALSE(PKPassLibrary::isPassLibraryAvailable());
        EXPECT_FALSE(PKPassLibrary::isPassLibraryAvailable()) << "until it is switched back";
        EXPECT_TRUE(library.containsPass(pass));
        EXPECT_EQ(PKPassLibrary().passes()->count(), 1u);
    }
    EXPECT_TRUE(PKPassLibrary::isPassLibraryAvailable());
    EXPECT_TRUE(library.containsPass(pass));
}

TEST_F(PassScreens, CancelStoresNothingAndADelegateThatDismissesIsToldOnce) {
    auto pass = passOf(boardingPassJSON());
    auto delegate = std::make_shared<FinishDelegate>(true);
    auto add = presentAdd(pass, delegate);
    auto cancel = app_->findText("Cancel");
    app_->tap(cancel);
    // A second tap while the screen goes does nothing more.
    app_->tap(CGPointMake(40, 42));
    app_->advance(0.5);
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(root()->presentedViewController(), nullptr);
    EXPECT_EQ(add->presentingViewController(), nullptr);
    EXPECT_FALSE(PKPassLibrary().containsPass(pass));
    EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(home_.home() + "/Library/Passes"));
    // Without a delegate the screen still goes.
    presentAdd(pass, nullptr);
    tapAndSettle("Add");
    EXPECT_EQ(root()->presentedViewController(), nullptr);
    EXPECT_TRUE(PKPassLibrary().containsPass(pass));
}

TEST_F(PassScreens, TheClassesAreFoundByNameAndTheScreenNeedsAPass) {
    const NSClass* library = NSClassFromString("PKPassLibrary");
    ASSERT_TRUE(library);
    EXPECT_TRUE(as<PKPassLibrary>(library->instantiate()));
    for (const char* name : {"PKPass", "PKAddPassesViewController"}) EXPECT_TRUE(NSClassFromString(name)) << name;
    EXPECT_TRUE(NSClassFromString("PKAddPassesViewController")->isSubclassOfClassNamed("UIViewController"));
    EXPECT_RAISES(NSInvalidArgumentException, PKAddPassesViewController::makeWithPass(nullptr));
}

TEST_F(PassScreens, FilesOfTheLibraryThatAreNoPassOfTheirNameAreLeftOut) {
    const std::string folder = home_.home() + "/Library/Passes";
    ASSERT_TRUE(NSFileManager::defaultManager()->createDirectoryAtPath(folder, true, nullptr, nullptr));
    ASSERT_TRUE(dataOf("not a pass")->writeToFile(folder + "/pass.x+1.pkpass", true));
    // A good pass under another pass's name.
    ASSERT_TRUE(dataOf(zipOf(passFiles()))->writeToFile(folder + "/pass.x+2.pkpass", true));
    PKPassLibrary library;
    EXPECT_EQ(library.passWithPassTypeIdentifier(NSStr("pass.x"), NSStr("1")), nullptr);
    EXPECT_EQ(library.passWithPassTypeIdentifier(NSStr("pass.x"), NSStr("2")), nullptr);
    // The damaged file is left out; the other reads as the pass it holds.
    const auto all = library.passes();
    ASSERT_EQ(all->count(), 1u);
    EXPECT_EQ(as<PKPass>(all->objectAtIndex(0))->serialNumber()->text(), "0701234567890");
}

TEST_F(PassScreens, ThePassURLOpensTheViewerThroughOpenURLAndDoneClosesIt) {
    // A serial with characters that URLs and file names escape.
    auto pass = passOf(boardingPassJSON("QF/311 14C"));
    const auto application = app_->application();
    EXPECT_TRUE(application->canOpenURL(pass->passURL()));
    // Not in the library yet: nothing is shown.
    EXPECT_FALSE(application->openURL(pass->passURL()));
    EXPECT_FALSE(application->openURL(NSURL::URLWithString("wallet://pass/only-one-part")));
    EXPECT_EQ(root()->presentedViewController(), nullptr);

    presentAdd(pass, nullptr);
    tapAndSettle("Add");
    EXPECT_TRUE(application->openURL(pass->passURL()));
    app_->advance(0.5);
    auto viewer = root()->presentedViewController();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->className(), "PKPassViewerController");
    for (const char* text : {"Done", "OSL", "Kari Nordmann", "M1NORDMANN/KARI QF311 OSLBGO 14C 042"})
        EXPECT_TRUE(app_->findText(text)) << text;
    EXPECT_FALSE(app_->findText("Add"));

    // Opened again from the viewer: the next viewer goes on top of it.
    EXPECT_TRUE(application->openURL(pass->passURL()));
    app_->advance(0.5);
    ASSERT_TRUE(viewer->presentedViewController());
    tapAndSettle("Done");
    EXPECT_EQ(viewer->presentedViewController(), nullptr);
    tapAndSettle("Done");
    EXPECT_EQ(root()->presentedViewController(), nullptr);
}

TEST_F(PassScreens, TheAddScreenShowsTheCardInThePassColours) {
    Files files = passFiles();
    files.insert(files.end() - 1, {"logo.png", pngOf(80, 24, 2, 0.95, 0.75, 0.2)});
    files.insert(files.end() - 1, {"strip@2x.png", pngOf(290, 60, 2, 0.3, 0.5, 0.8)});
    files.back() = {"manifest.json", manifestOf(Files(files.begin(), files.end() - 1))};
    auto pass = PKPass::initWithData(dataOf(zipOf(files)), nullptr);
    ASSERT_TRUE(pass);
    auto add = presentAdd(pass, nullptr);
    const auto view = add->view();
    UIGraphicsBeginImageContextWithOptions(view->bounds().size, true, 2);
    view->layer()->renderInContext(UIGraphicsGetCurrentContext());
    auto image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    EXPECT_TRUE(wayminder::testing::matchesGolden(image->CGImage(), wayminder::testing::goldenPath("add-pass")));
}

}  // namespace pass_screen_tests
