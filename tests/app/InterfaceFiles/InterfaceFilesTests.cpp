// The app's interface files all load with owners of their declared classes;
// the check is shown to find the faults it is there for on a bundle of its own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Controllers/WebView/WayminderWebScreens.h"
#include "CoreDataKitLocal/CoreDataKitHelpers.h"
#include "DataObjects/ManagedObjects/Machine/WayminderModelClasses.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSString.h"
#include "InterfaceFileCheck.h"
#include "Misc/WayminderAppClasses.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIResponder.h"

namespace interface_files_tests {

using interface_file_check::checkInterfaceFiles;

// The owner the fixture screens declare: one outlet, one action.
class Screen : public UIResponder {
public:
    std::string className() const override { return "InterfaceFilesTestsScreen"; }
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "gateLabel") {
            gateLabel = as<UILabel>(value);
            return;
        }
        UIResponder::setValueForKey(value, key);
    }
    std::shared_ptr<UILabel> gateLabel;
};

void registerInterfaceFilesTestClasses() {
    static const bool registered = [] {
        UIKitRegisterClasses();
        NSRegisterClass({.name = "InterfaceFilesTestsScreen",
                         .superclassName = "UIResponder",
                         .factory = [] { return std::make_shared<Screen>(); },
                         .actions = {{"board:", [](const id&, const id&, const id&) {}}}});
        return true;
    }();
    (void)registered;
}

// The app registers the classes its screens are made of before any screen
// loads, and sets up its store before the first screen is made (the contact
// screen reads the stored configuration when it is made); so does this check,
// with the same registrations and an empty store. The web screens register
// the web view, which without a display is an empty view.
TEST(AppInterfaceFiles, EveryFileOfTheBundleLoadsWithItsDeclaredOwner) {
    UIKitRegisterClasses();
    WayminderAppRegisterClasses();
    WayminderWebScreensRegisterClasses();
    registerWayminderModelClasses();
    CoreDataKitHelpers::setupCoreDataStackWithInMemoryStore();
    auto bundle = NSBundle::mainBundle();
    ASSERT_TRUE(bundle->pathForResource("Info", "plist")) << "the app's bundle is not staged beside the program";
    EXPECT_EQ(checkInterfaceFiles(*bundle), std::vector<std::string>{});
    CoreDataKitHelpers::cleanUp();
}

TEST(AppInterfaceFiles, TheCheckReportsEachBrokenFileAndPassesTheGoodOnes) {
    registerInterfaceFilesTestClasses();
    auto bundle = NSBundle::bundleWithPath(WAYMINDER_INTERFACE_FIXTURES);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(checkInterfaceFiles(*bundle),
              (std::vector<std::string>{
                  "BrokenAction.nib: NSInvalidArgumentException: Interface file BrokenAction.ui.json: the action "
                  "bord: of 'board' is not an action of InterfaceFilesTestsScreen ('owner')",
                  "BrokenOutlet.nib: NSUnknownKeyException: [<InterfaceFilesTestsScreen> setValue:forUndefinedKey:]: "
                  "this class is not key value coding-compliant for the key gateLable.",
                  "UnknownClass.nib: NSInvalidArgumentException: Interface file UnknownClass.ui.json, object 'dots' "
                  "(InterfaceFilesTestsPageDots): no class of that name is registered",
                  "UnknownOwner.nib: the owner class InterfaceFilesTestsMissingScreen is not registered",
              }));
}

}  // namespace interface_files_tests
