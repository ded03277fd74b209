// What the list screen's tests share: a temporary home and a clean kit state
// per test, an application whose window has a root controller (the screen is
// presented over it through the manager's showView) on the manual clock, the
// shared kit manager configured with its feedback manager, an English locale
// in GMT, and ways to read the screen's rows.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CrashReporter/CRKSharedState.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKFeedbackMessage.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKitScreens/DKAttributedLabel.h"
#include "DistKitScreens/DKFeedbackListViewCell.h"
#include "DistKitScreens/DKFeedbackListViewController.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSIndexPath.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimeZone.h"
#include "TestSupport/Environment.h"
#include "TestSupportUI/TestWindowApp.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIKitClasses.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "libraries/DistKit/Classes/Feedback/FeedbackTestSupport.h"

namespace feedback_list_test {

using FeedbackTestSupport::kAppIdentifier;
using FeedbackTestSupport::resetKitState;

// 4 September 2013, 15:06:40 GMT.
inline constexpr double kLaunchDate = 400000000;

// A message of the thread as the manager would hold it.
inline std::shared_ptr<DKFeedbackMessage> message(const std::optional<std::string>& text, int64_t status,
                                                  double secondsBeforeLaunch, bool userMessage = false) {
    auto result = DKFeedbackMessage::message();
    result->setText(text);
    result->setStatus(status);
    result->setUserMessage(userMessage);
    result->setDate(NSDate::dateWithTimeIntervalSinceReferenceDate(kLaunchDate - secondsBeforeLaunch));
    return result;
}

class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetKitState();
        static std::once_flag once;
        std::call_once(once, [] {
            // As the app's main does first: the kit's crash component reads the executable's image.
            EXPECT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
        });
        NSLocale::setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en_US"));
        NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("GMT"));
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(kLaunchDate);
        app_ = std::make_unique<UITestApp>(
            registerTestWindowApp("FeedbackListTestsApp",
                                  {.backgroundColor = UIColor::whiteColor(), .rootViewController = true}),
            options);
        DKKitManager::sharedKitManager()->configureWithIdentifier(std::string(kAppIdentifier));
        manager_ = DKKitManager::sharedKitManager()->feedbackManager();
        ASSERT_TRUE(manager_);
    }

    void TearDown() override {
        if (manager_) cancelPreviousPerformRequests(manager_);
        screen_.reset();
        app_.reset();
        resetKitState();
    }

    // A thread of earlier runs: written to the thread file and loaded by the manager.
    void setThread(const std::vector<std::shared_ptr<DKFeedbackMessage>>& messages) {
        std::vector<id> objects(messages.begin(), messages.end());
        NSKeyedArchiver archiver;
        archiver.encodeObject(NSArray::arrayWithObjects(objects), "KitFeedbackMessages");
        ASSERT_TRUE(archiver.encodedData()->writeToFile(dk_settingsDir() + "/DKFeedbackManager.plist", true));
        manager_->loadMessages();
    }

    // The screen presented over the root controller as the manager presents kit screens, once
    // the manager is idle again.
    void presentList(bool modal = true) {
        screen_ =
            DKKitBaseViewController::makeWithStyleModal<DKFeedbackListViewController>(UITableViewStyleGrouped, modal);
        manager_->showView(screen_);
        app_->advance(1);
        // The list's appearance may fetch the thread: its answer would reload the table under a
        // gesture that follows, so the test goes on once the manager is idle.
        ASSERT_TRUE(app_->waitFor([&] { return !manager_->networkRequestInProgress(); }, 20));
        app_->advance(1);
    }

    std::shared_ptr<UITableView> table() const { return screen_->tableView(); }

    // The text of every row in view: button rows by their titles, message rows as "title | text".
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (const auto& cell : table()->visibleCells()) {
            if (const auto messageCell = std::dynamic_pointer_cast<DKFeedbackListViewCell>(cell)) {
                const auto title = messageCell->labelTitle()->text();
                const auto text = messageCell->labelText()->text();
                out.push_back((title ? title->text() : "") + " | " + (text ? text->text() : ""));
            } else {
                const auto text = cell->textLabel()->text();
                out.push_back(text ? text->text() : "");
            }
        }
        return out;
    }

    std::shared_ptr<UITableViewCell> cellAt(std::size_t section, std::size_t row) const {
        return table()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, section));
    }

    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<DKFeedbackManager> manager_;
    std::shared_ptr<DKFeedbackListViewController> screen_;
};

}  // namespace feedback_list_test
