// Controllers whose views come from interface files: the file named, the file
// named after the class, the owner's outlets, a reload after the view was
// dropped, the files that cannot give a view, and a compiled screen shown in
// the containers.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "ControllerLog.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSException.h"
#include "Foundation/NSString.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Raises.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

namespace view_controller_nib_tests {

using controller_log::log;
using controller_log::Log;
using controller_log::LoggingController;

// A compiled interface file as the compiler writes it (a property list; the
// loader reads the XML form as well): a root view holding a label, with the
// given outlets of the owner ("" for none).
std::string nibText(const std::string& file, const std::string& outlets) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>version</key><integer>1</integer>
  <key>file</key><string>)" +
           file + R"(</string>
  <key>objects</key><array><dict>
    <key>id</key><string>root</string>
    <key>class</key><string>UIView</string>
    <key>properties</key><dict>
      <key>frame</key><array><real>0</real><real>0</real><real>320</real><real>416</real></array>
      <key>tag</key><integer>7</integer>
    </dict>
    <key>subviews</key><array><dict>
      <key>id</key><string>gate</string>
      <key>class</key><string>UILabel</string>
      <key>properties</key><dict><key>text</key><string>Gate 12</string></dict>
    </dict></array>
  </dict></array>
  <key>outlets</key><array>)" +
           outlets + R"(</array>
  <key>actions</key><array/>
</dict></plist>
)";
}

std::string outlet(const std::string& name, const std::string& destination) {
    return "<array><string>owner</string><string>" + name + "</string><string>" + destination + "</string></array>";
}

// A screen with a label outlet; logs viewDidLoad with what the outlet holds.
class GateController : public LoggingController {
public:
    GateController() : LoggingController("gate") {}
    std::string className() const override { return "GateController"; }
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "gateLabel") {
            gateLabel = as<UILabel>(value);
            return;
        }
        LoggingController::setValueForKey(value, key);
    }
    void viewDidLoad() override { note("viewDidLoad " + (gateLabel ? gateLabel->text()->text() : "no label")); }
    std::shared_ptr<UILabel> gateLabel;
};

// A screen that only changes behaviour, registered under its superclass.
class LateGateController : public GateController {
public:
    std::string className() const override { return "LateGateController"; }
};

void registerGateClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "GateController", .superclassName = "UIViewController"});
        NSRegisterClass({.name = "LateGateController", .superclassName = "GateController"});
    });
}

class ViewControllerNib : public ::testing::Test {
protected:
    void SetUp() override {
        UIKitRegisterClasses();
        registerGateClasses();
        log().clear();
        NSBundle::setMainBundlePath(bundle_.path());
    }
    void TearDown() override { NSBundle::setMainBundlePath(""); }

    void write(const std::string& folder, const std::string& name, const std::string& outlets) {
        std::ofstream(folder + "/" + name + ".nib") << nibText(name + ".ui.json", outlets);
    }

    TemporaryFolder bundle_{"wayminder-vc-nibs"};
};

TEST_F(ViewControllerNib, NamedFileGivesTheViewAndOutletsBeforeViewDidLoadAndAgainAfterADrop) {
    write(bundle_.path(), "Gate", outlet("view", "root") + outlet("gateLabel", "gate"));
    auto controller = UIViewController::makeWithNib<GateController>(NSString::stringWithText("Gate"), nullptr);
    EXPECT_EQ(controller->nibName()->text(), "Gate");
    EXPECT_FALSE(controller->isViewLoaded());

    auto view = controller->view();
    EXPECT_EQ(view->tag(), 7);
    EXPECT_TRUE(CGRectEqualToRect(view->frame(), CGRectMake(0, 0, 320, 416)));
    ASSERT_EQ(view->subviews().size(), 1u);
    EXPECT_EQ(view->subviews()[0], controller->gateLabel);
    EXPECT_EQ(view->viewController(), controller);
    EXPECT_EQ(log(), (Log{"gate viewDidLoad Gate 12"}));

    // Dropping the view (as a screen does to save memory) builds a new tree on the next access.
    controller->setView(nullptr);
    controller->gateLabel = nullptr;
    auto again = controller->view();
    EXPECT_NE(again, view);
    EXPECT_EQ(again->subviews()[0], controller->gateLabel);
    EXPECT_EQ(log(), (Log{"gate viewDidLoad Gate 12", "gate viewDidLoad Gate 12"}));
}

TEST_F(ViewControllerNib, WithoutANameTheFileOfTheClassOrOfASuperclassIsUsed) {
    auto plain = UIViewController::make<LateGateController>();
    EXPECT_EQ(plain->nibName(), nullptr);
    EXPECT_EQ(plain->view()->subviews().size(), 0u);

    write(bundle_.path(), "GateController", outlet("view", "root") + outlet("gateLabel", "gate"));
    auto found = UIViewController::make<GateController>();
    ASSERT_NE(found->nibName(), nullptr);
    EXPECT_EQ(found->nibName()->text(), "GateController");
    EXPECT_EQ(found->view()->tag(), 7);
    EXPECT_NE(found->gateLabel, nullptr);

    // The subclass has no file of its own: its superclass's is found...
    auto late = UIViewController::make<LateGateController>();
    EXPECT_EQ(late->nibName()->text(), "GateController");
    EXPECT_EQ(late->view()->tag(), 7);
    // ...until it has one.
    write(bundle_.path(), "LateGateController", outlet("view", "gate"));
    EXPECT_EQ(UIViewController::make<LateGateController>()->nibName()->text(), "LateGateController");
}

TEST_F(ViewControllerNib, TheBundleGivenIsTheOneSearched) {
    TemporaryFolder other{"wayminder-vc-other"};
    write(other.path(), "Gate", outlet("view", "root"));
    auto bundle = NSBundle::bundleWithPath(other.path());
    auto controller = UIViewController::makeWithNib<GateController>(NSString::stringWithText("Gate"), bundle);
    EXPECT_EQ(controller->nibBundle(), bundle);
    EXPECT_EQ(controller->view()->tag(), 7);
}

TEST_F(ViewControllerNib, FilesThatCannotGiveAViewRaiseWithTheReason) {
    write(bundle_.path(), "NoView", outlet("gateLabel", "gate"));
    write(bundle_.path(), "Mistyped", outlet("view", "root") + outlet("gateLable", "gate"));
    write(bundle_.path(), "LabelAsView", outlet("view", "gate"));
    write(bundle_.path(), "PlainOwner", outlet("view", "root") + outlet("gateLabel", "gate"));
    struct Case {
        const char* nib;
        bool plainOwner;  // a UIViewController, which has no outlet but the view
        const char* exception;
        const char* reason;
    };
    const Case cases[] = {
        {"Missing", false, "NSInternalInconsistencyException", "Could not load NIB in bundle"},
        {"NoView", false, "NSInternalInconsistencyException",
         "loaded the interface file \"NoView\" but its view outlet was not set"},
        {"Mistyped", false, "NSUnknownKeyException", "not key value coding-compliant for the key gateLable"},
        {"PlainOwner", true, "NSUnknownKeyException", "not key value coding-compliant for the key gateLabel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nib);
        auto name = NSString::stringWithText(c.nib);
        std::shared_ptr<UIViewController> owner = c.plainOwner
                                                      ? UIViewController::makeWithNib(name, nullptr)
                                                      : UIViewController::makeWithNib<GateController>(name, nullptr);
        EXPECT_RAISES_REASON(c.exception, ::testing::HasSubstr(c.reason), owner->view());
        // No half-built view is kept: the next access fails the same way.
        EXPECT_FALSE(owner->isViewLoaded());
        EXPECT_RAISES_REASON(c.exception, ::testing::HasSubstr(c.reason), owner->view());
    }
    // A view outlet that names a label still gives a view: a label is one.
    auto labelled = UIViewController::makeWithNib<GateController>(NSString::stringWithText("LabelAsView"), nullptr);
    EXPECT_NE(as<UILabel>(labelled->view()), nullptr);
    // A value that is not a view is refused by the view key itself.
    auto controller = UIViewController::make();
    EXPECT_RAISES(NSInvalidArgumentException, controller->setValueForKey(NSString::stringWithText("x"), "view"));
    EXPECT_FALSE(controller->isViewLoaded());
}

// The screen of data/controllers/BoardingController.ui.json, compiled by the
// build: its button's action closes it through its presenter.
class BoardingController : public LoggingController {
public:
    explicit BoardingController(std::string name) : LoggingController(std::move(name)) {}
    std::string className() const override { return "BoardingController"; }
    void setValueForKey(const id& value, const std::string& key) override {
        if (key == "gateLabel") {
            gateLabel = as<UILabel>(value);
            return;
        }
        LoggingController::setValueForKey(value, key);
    }
    void viewDidLoad() override { note("viewDidLoad " + gateLabel->text()->text()); }
    void close() {
        note("close");
        presentingViewController()->dismissViewControllerAnimated(true, [this] { note("closed"); });
    }
    std::shared_ptr<UILabel> gateLabel;
};

void registerBoardingController() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "BoardingController",
                         .superclassName = "UIViewController",
                         .actions = {{"close:", [](const id& target, const id&, const id&) {
                                          as<BoardingController>(target)->close();
                                      }}}});
    });
}

TEST_F(ViewControllerNib, CompiledScreenIsPresentedInANavigationControllerPushedAndClosedByItsButton) {
    controller_log::registerScreenTestsApp();
    registerBoardingController();
    controller_log::rootMaker() = [] { return controller_log::makeLogging("root"); };
    NSBundle::setMainBundlePath(WAYMINDER_CONTROLLER_NIBS);
    UITestApp app("ScreenTestsApp");
    controller_log::rootMaker() = nullptr;
    auto root = app.window()->rootViewController();

    auto boarding = UIViewController::make<BoardingController>("boarding");
    auto navigation = UINavigationController::makeWithRootViewController(boarding);
    log().clear();
    root->presentViewController(navigation, true, nullptr);
    app.advance(0.41);
    EXPECT_EQ(log(), (Log{"boarding viewDidLoad Gate 12", "root viewWillDisappear (animated)",
                          "boarding viewWillAppear (animated)", "root viewDidDisappear (animated)",
                          "boarding viewDidAppear (animated)"}));
    // The file's 3.5-inch root view fills the content area below the status bar and the bar.
    EXPECT_TRUE(CGRectEqualToRect(boarding->view()->convertRectToView(boarding->view()->bounds(), nullptr),
                                  CGRectMake(0, 64, 320, 504)));
    EXPECT_EQ(app.findText("Gate 12"), boarding->gateLabel);

    // A second screen from the same file goes on top and comes off again.
    auto next = UIViewController::make<BoardingController>("next");
    navigation->pushViewController(next, true);
    app.advance(0.36);
    EXPECT_EQ(next->view()->window(), app.window());
    EXPECT_NE(next->gateLabel, boarding->gateLabel);
    navigation->popViewControllerAnimated(true);
    app.advance(0.36);
    EXPECT_EQ(next->view()->window(), nullptr);

    log().clear();
    app.tap(app.findText("Done"));
    app.advance(0.41);
    EXPECT_EQ(log(), (Log{"boarding close", "boarding viewWillDisappear (animated)", "root viewWillAppear (animated)",
                          "boarding viewDidDisappear (animated)", "root viewDidAppear (animated)", "boarding closed"}));
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_EQ(navigation->view()->window(), nullptr);
}

}  // namespace view_controller_nib_tests
