// The store sheet: found by name, loading that fails as a store without network would, shown
// from the topmost presented controller with the app's own name, icon and version, and Done
// handed to the delegate (or closing the sheet when there is none); one golden of the sheet.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CoreGraphics/CGImage.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary+PropertyList.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "StoreKit/SKError.h"
#include "StoreKit/SKStoreProductViewController.h"
#include "StoreKit/StoreKitClasses.h"
#include "TestSupport/Environment.h"
#include "TestSupportImages/ImageComparison.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGraphics.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

namespace {

using wayminder::testing::goldenPath;
using wayminder::testing::matchesGolden;

class AppDelegate : public UIResponder, public UIApplicationDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        // The window is kept in a member because the fixture reaches the root controller through
        // window() long after the launch has returned.
        window_ = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
        auto root = UIViewController::make();
        root->view()->setBackgroundColor(UIColor::blueColor());
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<UIWindow> window() const override { return window_; }

private:
    std::shared_ptr<UIWindow> window_;
};

// A delegate as an update checker is: it dismisses the sheet from the controller that
// presented it.
class Checker : public NSObject, public SKStoreProductViewControllerDelegate {
public:
    // The dismissal goes through the controller directly below the sheet. With root, modal and
    // sheet stacked, that is modal, so the sheet goes and modal stays.
    void productViewControllerDidFinish(SKStoreProductViewController& controller) override {
        ++finished;
        controller.presentingViewController()->dismissViewControllerAnimated(true, nullptr);
    }
    int finished = 0;
};

class StoreProductSheet : public ::testing::Test {
protected:
    // The order matters: the plist and the icon are written, then the folder becomes the main
    // bundle, and the app is launched last, so it starts with the bundle in place.
    void SetUp() override {
        StoreKitRegisterClasses();
        // The app's bundle: its name, version and a 57-point icon, drawn here.
        ASSERT_TRUE(writeToFile(*NSDictionary::dictionaryWithPairs(
                                    {{NSStr("CFBundleName"), NSStr("Wayminder")},
                                     {NSStr("CFBundleDisplayName"), NSStr("Wayminder")},
                                     {NSStr("CFBundleShortVersionString"), NSStr("2.4.1")},
                                     {NSStr("CFBundleIconFiles"), NSArray::arrayWithObjects({NSStr("StoreIcon")})}}),
                                folder_.path() + "/Info.plist", true));
        // At scale 2 the 57 points become 114 pixels a side, which matches the @2x in the file
        // name. The white square of 29 points leaves a margin of 14 on each side, as 14 + 29 + 14
        // = 57.
        UIGraphicsBeginImageContextWithOptions(CGSizeMake(57, 57), true, 2);
        UIColor::colorWithRed(0.9, 0.4, 0.1, 1)->setFill();
        UIRectFill(CGRectMake(0, 0, 57, 57));
        UIColor::whiteColor()->setFill();
        UIRectFill(CGRectMake(14, 14, 29, 29));
        auto icon = UIGraphicsGetImageFromCurrentImageContext();
        UIGraphicsEndImageContext();
        ASSERT_TRUE(UIImagePNGRepresentation(icon)->writeToFile(folder_.path() + "/StoreIcon@2x.png", true, nullptr));
        NSBundle::setMainBundlePath(folder_.path());

        // SetUp runs for each test, but the class registry belongs to the whole process, so the
        // app delegate's class is registered a single time under its name.
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "StoreProductSheetTestsApp", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AppDelegate>();
                             }});
        });
        app_ = std::make_unique<UITestApp>("StoreProductSheetTestsApp");
    }
    void TearDown() override {
        // The app goes first, while the bundle it was launched with is still the main one. The
        // folder itself is a member and outlives this method.
        app_.reset();
        NSBundle::setMainBundlePath("");
    }

    // As the update checker does: the class found by name, made, asked to load, and presented
    // from the topmost of the chain of presented controllers.
    std::shared_ptr<SKStoreProductViewController> presentSheet(const std::shared_ptr<Checker>& delegate) {
        // These are EXPECTs with an early return, since a function with a result can't use ASSERT.
        // Callers check the returned sheet for null.
        auto cls = NSClassFromString("SKStoreProductViewController");
        EXPECT_TRUE(cls);
        if (!cls) return nullptr;
        auto sheet = as<SKStoreProductViewController>(cls->instantiate());
        EXPECT_TRUE(sheet);
        if (!sheet) return nullptr;
        // The delegate may be null. That is how the test of a sheet without a delegate gets one.
        sheet->setDelegate(delegate);
        sheet->loadProductWithParameters(
            NSDictionary::dictionaryWithPairs(
                {{NSStr(SKStoreProductParameterITunesItemIdentifier), NSStr("904052407")}}),
            nullptr);
        // Starts at the root and follows the presented controllers to the last one. With modal
        // already over root, the sheet is presented from modal; with nothing presented, from root
        // itself.
        auto top = app_->window()->rootViewController();
        while (top->presentedViewController()) top = top->presentedViewController();
        top->presentViewController(sheet, true, nullptr);
        // Half a second of the app's time is run so that the animated presentation can settle
        // before a test taps the sheet or takes its picture.
        app_->advance(0.5);
        return sheet;
    }

    TemporaryFolder folder_;
    // Declared after the folder, so it would also be destroyed before it. TearDown has normally
    // emptied it by then.
    std::unique_ptr<UITestApp> app_;
};

TEST_F(StoreProductSheet, TheClassIsFoundByNameAsAViewController) {
    auto cls = NSClassFromString("SKStoreProductViewController");
    ASSERT_TRUE(cls);
    EXPECT_EQ(NSStringFromClass(cls)->text(), "SKStoreProductViewController");
    // The registry hands back a general object, so its kind is checked: presenting it needs a view
    // controller.
    EXPECT_TRUE(isKind<UIViewController>(cls->instantiate()));
}

TEST_F(StoreProductSheet, LoadingAnswersNoWithAStoreErrorOnTheMainQueue) {
    auto sheet = UIViewController::make<SKStoreProductViewController>();
    // The completion block captures this vector by reference, so the answer has to arrive before
    // the test returns. The advance below delivers it.
    std::vector<std::pair<bool, std::shared_ptr<NSError>>> answers;
    sheet->loadProductWithParameters(
        NSDictionary::dictionaryWithPairs(
            {{NSStr(SKStoreProductParameterITunesItemIdentifier), NSNumber::numberWithLongLong(904052407)}}),
        [&](bool result, const std::shared_ptr<NSError>& error) {
            answers.push_back({result, error});
        });
    // The completion must not run from inside the load call. The caller gets its answer in a later
    // turn of the main queue.
    EXPECT_TRUE(answers.empty());
    // The identifier was given as a number and reads back as the same text that presentSheet
    // passes as a string, so both forms are accepted.
    EXPECT_EQ(sheet->itemIdentifier()->text(), "904052407");
    // Advancing by no time still runs what is waiting on the main queue.
    app_->advance(0);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].first);
    ASSERT_TRUE(answers[0].second);
    EXPECT_EQ(answers[0].second->domain(), SKErrorDomain.view());
    EXPECT_EQ(answers[0].second->code(), SKErrorStoreProductNotAvailable);

    // A new load without an identifier clears the earlier one instead of keeping 904052407. It
    // also shows that the completion may be left out.
    sheet->loadProductWithParameters(NSDictionary::dictionary(), nullptr);
    EXPECT_EQ(sheet->itemIdentifier(), nullptr);
}

TEST_F(StoreProductSheet, PresentedOverTheTopmostControllerAndDismissedByItsDelegate) {
    auto root = app_->window()->rootViewController();
    auto modal = UIViewController::make();
    // Presented without animation, so modal is already in the chain when presentSheet looks for
    // the topmost controller.
    root->presentViewController(modal, false, nullptr);
    auto checker = std::make_shared<Checker>();
    auto sheet = presentSheet(checker);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->presentingViewController(), modal);
    // The name and version come from the Info.plist written in SetUp, and the item number from the
    // load parameters. The texts are there although no product was loaded.
    for (const char* text : {"Wayminder", "Version 2.4.1", "Item 904052407", "Store"})
        EXPECT_TRUE(app_->findText(text)) << text;

    auto done = app_->findText("Done");
    ASSERT_TRUE(done);
    app_->tap(done);
    // The delegate hears of the tap at once. The dismissal it starts is animated, so the
    // controllers are checked after more time has run.
    EXPECT_EQ(checker->finished, 1);
    app_->advance(0.5);
    EXPECT_EQ(modal->presentedViewController(), nullptr);
    // Just one level was closed: root still presents modal.
    EXPECT_EQ(root->presentedViewController(), modal);
}

TEST_F(StoreProductSheet, WithoutADelegateDoneClosesTheSheet) {
    auto sheet = presentSheet(nullptr);
    ASSERT_TRUE(sheet);
    // With nobody to tell, the sheet has to dismiss itself, and root is left presenting nothing.
    app_->tap(app_->findText("Done"));
    app_->advance(0.5);
    EXPECT_EQ(app_->window()->rootViewController()->presentedViewController(), nullptr);
}

TEST_F(StoreProductSheet, LooksLikeItsGolden) {
    auto checker = std::make_shared<Checker>();
    ASSERT_TRUE(presentSheet(checker));
    // The sheet's top below the status bar (whose clock would change the picture).
    auto sheetTop = CGImageCreateWithImageInRect(app_->snapshot(), CGRectMake(0, 40, 640, 400));
    EXPECT_TRUE(matchesGolden(sheetTop, goldenPath("store-product-sheet")));
}

}  // namespace
