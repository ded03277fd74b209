// What the update screen's test programs share: an app whose window has a
// plain root controller, an update manager whose install hand-off the test
// chooses, records made in code, and the screen shown in a navigation
// controller presented over the root (no animation).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CrashReporter/CRKSharedState.h"
#include "DistKit/DKAppVersionMetaInfo.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKUpdateManager.h"
#include "DistKitScreens/DKUpdateViewController.h"
#include "DistKitScreens/DKWebTableViewCell.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "TestSupportUI/TestWindowApp.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "libraries/DistKit/Classes/Update/UpdateTestSupport.h"

namespace update_screen_tests {

inline constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";

// An update manager whose install hand-off answers what the test sets (the
// platform's answer while handOff is nullopt), counting the checks asked for.
class TestUpdateManager : public DKUpdateManager {
public:
    bool initiateAppDownload() override {
        ++downloadsInitiated;
        return handOff ? *handOff : DKUpdateManager::initiateAppDownload();
    }
    std::optional<bool> handOff;
    int downloadsInitiated = 0;
};

// A record as the service lists it; empty texts stay missing.
struct Build {
    std::optional<std::string> name = "Wayminder";
    std::optional<std::string> version{};
    std::optional<std::string> shortVersion{};
    std::optional<std::string> notes{};
    double timestamp = 0;
    long long size = 0;
};

inline std::shared_ptr<DKAppVersionMetaInfo> record(const Build& build) {
    auto info = std::make_shared<DKAppVersionMetaInfo>();
    info->setName(build.name);
    info->setVersion(build.version);
    info->setShortVersion(build.shortVersion);
    info->setNotes(build.notes);
    info->setDateWithTimestamp(build.timestamp);
    if (build.size > 0) info->setSize(NSNumber::numberWithLongLong(build.size));
    return info;
}

inline std::shared_ptr<NSArray> records(const std::vector<Build>& builds) {
    std::vector<id> list;
    for (const auto& build : builds) list.push_back(record(build));
    return NSArray::arrayWithObjects(std::move(list));
}

// What a row shows first in bold (the version text), or "(no notes)" for the
// centred block of a newest build without notes.
inline std::string rowTitle(const DKWebTableViewCell& cell) {
    const auto content = cell.webViewContent();
    const std::string text = content ? content->text() : std::string();
    if (text.find("text-align:center;") != std::string::npos) return "(no notes)";
    std::smatch match;
    if (std::regex_search(text, match, std::regex("<b>([^<]*)</b>"))) return match[1];
    return "?";
}

inline std::vector<std::string> rowTitles(const DKUpdateViewController& screen) {
    std::vector<std::string> titles;
    for (const auto& cell : screen.cells()) titles.push_back(rowTitle(*cell));
    return titles;
}

// Grey level of an opaque grey colour, -1 for anything else.
inline int greyOf(const std::shared_ptr<UIColor>& color) {
    CGFloat red, green, blue, alpha;
    if (!color || !color->getRed(&red, &green, &blue, &alpha) || alpha != 1 || red != green || green != blue) return -1;
    return static_cast<int>(std::lround(red * 255));
}

// The button of the table's footer; nil without a footer.
inline std::shared_ptr<UIButton> footerButton(DKUpdateViewController& screen) {
    const auto footer = screen.tableView()->tableFooterView();
    if (!footer) return nullptr;
    for (const auto& subview : footer->subviews()) {
        if (auto button = std::dynamic_pointer_cast<UIButton>(subview)) return button;
    }
    return nullptr;
}

class UpdateScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        UpdateTestSupport::resetUpdateState();
        static std::once_flag once;
        std::call_once(once, [] {
            // As the app's main does first: the kit's components read the executable UUID,
            // whose image reader needs the crash reporter's shared state.
            EXPECT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
            DKAppVersionMetaInfo::registerForUnarchiving();
        });
        app_ = std::make_unique<UITestApp>(
            registerTestWindowApp("UpdateScreenTestsApp", {.backgroundColor = nullptr, .rootViewController = true}));
        root_ = app_->window()->rootViewController();
    }
    void TearDown() override {
        screen_.reset();
        container_.reset();
        manager_.reset();
        app_.reset();
        UpdateTestSupport::resetUpdateState();
    }

    std::shared_ptr<TestUpdateManager> makeManager(const std::vector<Build>& builds, bool updateAvailable = false) {
        manager_ = DKKitBaseManager::create<TestUpdateManager>(std::string(kAppIdentifier), false);
        manager_->setAppVersions(records(builds));
        manager_->setUpdateAvailable(updateAvailable);
        return manager_;
    }

    // A modal screen on the manager, shown over the root.
    std::shared_ptr<DKUpdateViewController> showScreen(bool mandatory = false) {
        screen_ = DKKitBaseViewController::makeWithModalStyle<DKUpdateViewController>(true);
        screen_->setUpdateManager(manager_);
        screen_->setMandatoryUpdate(mandatory);
        container_ = UINavigationController::makeWithRootViewController(screen_);
        root_->presentViewController(container_, false, nullptr);
        app_->advance(0.1);
        return screen_;
    }

    std::string buttonLabel() const {
        const auto title = UITestApp::textOf(*screen_->appStoreButton());
        return title ? title->text() : std::string("nil");
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<UIViewController> root_;
    std::shared_ptr<TestUpdateManager> manager_;
    std::shared_ptr<DKUpdateViewController> screen_;
    std::shared_ptr<UINavigationController> container_;
};

}  // namespace update_screen_tests
