// What the feedback manager's tests share: one temporary home for the program
// (the kit works out its settings folder once per process), a clean settings
// folder and keychain per test, the application on the manual clock, the demo
// distribution service on plain http, and a record of the manager's
// broadcasts and delegate calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CrashReporter/CRKSharedState.h"
#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKeychainUtils.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace FeedbackTestSupport {

inline constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";

// The function-local static is built on the first call and lives until the process ends, so a
// settings folder worked out once stays usable through every later test.
inline const TemporaryHome& programHome() {
    static TemporaryHome home;
    return home;
}

// Runs at both ends of each test, and some tests call it again between cases. The home has to
// exist before dk_settingsDir is asked for the first time, because that answer is kept for the
// whole process.
inline void resetKitState() {
    (void)programHome();
    const std::string folder = dk_settingsDir();
    std::filesystem::create_directories(folder);
    // Only the entries go and the folder itself stays. It is created first because
    // directory_iterator throws on a path that does not exist.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) std::filesystem::remove_all(entry.path());
    for (const char* key : {"KitFeedbackToken", "KitFeedbackuserID", "KitFeedbackName", "KitFeedbackEmail",
                            "DKKitMetaUserID", "DKKitMetaUserName", "DKKitMetaUserEmail"}) {
        (void)DKKeychainUtils::deleteItemForUsername(key, dk_keychainDistKitServiceName(), nullptr);
    }
}

// The cast gives null when the text parses to something other than an object, such as an array, so
// callers can check the result.
inline std::shared_ptr<NSDictionary> jsonObject(const std::string& text) {
    return as<NSDictionary>(objectFromJSONData(*NSData::dataWithString(text)));
}

class AppDelegate : public UIResponder, public UIApplicationDelegate {};

class RecordingDelegate : public DKFeedbackManagerDelegate {
public:
    int newFeedbackCalls = 0;
    void feedbackManagerDidReceiveNewFeedback(DKFeedbackManager&) override { ++newFeedbackCalls; }
};

// The kit delegate's answers for the app-defined user data (nullopt: not implemented).
class KitDelegate : public DKKitManagerDelegate {
public:
    // The outer level says whether the method counts as implemented, the inner one whether it
    // answers a string. Assigning std::nullopt clears the outer level; to implement the method and
    // answer nothing, assign std::optional<std::string>().
    std::optional<std::optional<std::string>> userID, userName, userEmail;
    std::optional<std::optional<std::string>> userIDForKitManager(const std::shared_ptr<DKKitManager>&,
                                                                  const std::shared_ptr<DKKitBaseManager>&) override {
        return userID;
    }
    std::optional<std::optional<std::string>> userNameForKitManager(const std::shared_ptr<DKKitManager>&,
                                                                    const std::shared_ptr<DKKitBaseManager>&) override {
        return userName;
    }
    std::optional<std::optional<std::string>> userEmailForKitManager(
        const std::shared_ptr<DKKitManager>&, const std::shared_ptr<DKKitBaseManager>&) override {
        return userEmail;
    }
};

class FeedbackTest : public testing::Test {
protected:
    void SetUp() override {
        resetKitState();
        // The shared state and the class registration belong to the process, while SetUp runs for
        // each test, so both are done once. The registered name must match the one given to
        // UITestApp below.
        static std::once_flag once;
        std::call_once(once, [] {
            // As the app's main does first: the kit's other components read the executable UUID,
            // whose image reader needs the crash reporter's shared state.
            EXPECT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
            NSRegisterClass({.name = "DKFeedbackTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AppDelegate>();
                             }});
        });
        UITestApp::Options options;
        // A fixed start, 4 September 2013 15:06:40 UTC, counted from 1 January 2001. Time then
        // moves through the app's clock, so delays can be tested to the hundredth of a second.
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(400000000);
        app_ = std::make_unique<UITestApp>("DKFeedbackTestsDelegate", options);
        service_ = std::make_unique<DemoDistributionService>(DemoDistributionService::Options{.tls = false});
        delegate_ = std::make_shared<RecordingDelegate>();
        const auto center = NSNotificationCenter::defaultCenter();
        const std::pair<std::string, std::string> names[] = {{DKKitFeedbackMessagesLoadingStarted, "started"},
                                                             {DKKitFeedbackMessagesLoadingFinished, "finished"}};
        for (const auto& entry : names) {
            // The label is captured by value because the names array is gone when SetUp returns,
            // long before the first broadcast.
            const std::string label = entry.second;
            // No object means broadcasts of any sender are taken, and no queue means the block
            // runs inside the post itself, so broadcasts_ keeps the posting order.
            observers_.push_back(center->addObserverForName(
                entry.first, nullptr, nullptr,
                [this, label](const std::shared_ptr<NSNotification>&) { broadcasts_.push_back(label); }));
        }
    }

    void TearDown() override {
        // The blocks hold a bare pointer to this fixture, so they must be gone before it is
        // destroyed.
        for (const auto& observer : observers_) NSNotificationCenter::defaultCenter()->removeObserver(observer);
        // The shared kit manager outlives the test and must not keep a delegate set by it.
        DKKitManager::sharedKitManager()->setDelegate(nullptr);
        // Delayed calls, such as a retry still waiting, are dropped before the manager, the app
        // and the service go, in that order.
        if (manager_) cancelPreviousPerformRequests(manager_);
        manager_.reset();
        app_.reset();
        service_.reset();
        resetKitState();
    }

    // A second call in one test plays a relaunch: the old manager's delayed calls are cancelled so
    // that it cannot send beside the new one, while the settings folder and keychain stay as they
    // were. The caller decides whether to start or load the new manager.
    std::shared_ptr<DKFeedbackManager> makeManager(const std::string& appIdentifier = kAppIdentifier) {
        if (manager_) cancelPreviousPerformRequests(manager_);
        manager_ = DKKitBaseManager::create<DKFeedbackManager>(appIdentifier, false);
        manager_->setServerURL(service_->baseURL() + "/");
        manager_->setDelegate(delegate_);
        return manager_;
    }

    // Runs the main run loop until the manager's request is answered.
    void waitForAnswer() {
        // With no request in progress the condition already holds. A failed ASSERT leaves only
        // this helper, not the calling test, which goes on with its next line.
        ASSERT_TRUE(app_->waitFor([&] { return !manager_->networkRequestInProgress(); }, 20));
    }

    // Advances the clock in small steps, waiting for each request that starts.
    void advanceAndSettle(double seconds) {
        // One jump of 2.5 could make the 2.0 s retry due before the request started at 0.1 s was
        // answered. Steps of 0.05 settle each request first; rounding in the sum may add one step.
        for (double done = 0; done < seconds; done += 0.05) {
            app_->advance(0.05);
            waitForAnswer();
        }
    }

    std::shared_ptr<UIAlertView> visibleAlert() const {
        return app_->find<UIAlertView>([](const UIAlertView& view) { return view.isVisible(); });
    }

    // Gives one "text:status" entry per message in the order of feedbackList, where the tests
    // expect the newest first, such as "second:0" before "first:4". In those tests 0 is pending, 1
    // conflict, 3 unread, 4 confirmed and 5 archived.
    std::vector<std::string> statuses() const {
        std::vector<std::string> out;
        for (const auto& message : manager_->feedbackList()) {
            out.push_back(message->text().value_or("<nil>") + ":" + std::to_string(message->status()));
        }
        return out;
    }

    std::unique_ptr<UITestApp> app_;
    std::unique_ptr<DemoDistributionService> service_;
    std::shared_ptr<RecordingDelegate> delegate_;
    // Null until makeManager runs or a test assigns a manager of its own; waitForAnswer and
    // statuses use it unchecked.
    std::shared_ptr<DKFeedbackManager> manager_;
    std::vector<id> observers_;
    std::vector<std::string> broadcasts_;
};

}  // namespace FeedbackTestSupport
