// The analytics wrapper over the real tracker: which configurations switch
// tracking on, the tracker's one-time configuration and start event, and the
// screen hits as they reach the recording collector. The tracker and the
// wrapper's state are process-wide: the program puts them back as a fresh
// process has them before every test (AnalyticsProcessReset.cpp), and each test
// resets the tracker at its end, deleting the store in its home.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKThread.h"
#include "AppTestSupport/AppBackendTest.h"
#include "CoreDataKitLocal/NSManagedObjectContext+CoreDataKit.h"
#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "DataObjects/ORBJsonObject.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Managers/AnalyticsService.h"
#include "Managers/ORBConfigManager.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

using ::testing::ElementsAre;
using Hits = std::vector<AnalyticsPairs>;

bool isStartEvent(const AnalyticsPairs& hit) {
    return analyticsValue(hit, "t") == "event" && analyticsValue(hit, "ec") == "Application" &&
           analyticsValue(hit, "ea") == "Started";
}

// Whether the hits hold an app view of that screen.
bool hasScreen(const Hits& hits, const std::string& name) {
    for (const auto& hit : hits) {
        if (analyticsValue(hit, "t") == "appview" && analyticsValue(hit, "cd") == name) return true;
    }
    return false;
}

class AnalyticsServiceTest : public AppBackendTest {
protected:
    AnalyticsServiceTest()
        : secure_("WAYMINDER_ANALYTICS_URL", collector_.secureBaseURL().c_str()),
          plain_("WAYMINDER_ANALYTICS_PLAIN_URL", collector_.plainBaseURL().c_str()) {}
    void SetUp() override {
        AppBackendTest::SetUp();
        AnalyticsService::start();
    }
    void TearDown() override {
        ATK::sharedInstance()->reset();
        drainMainRunLoop();
        AppBackendTest::TearDown();
    }

    // The single configuration row, with this analyticsenabled (nullptr: none).
    std::shared_ptr<ConfigurationMO> storeConfiguration(const char* analyticsenabled) {
        (void)ConfigurationMO::truncateAllInContext(context_);
        auto configuration = ConfigurationMO::createInContext(context_);
        if (analyticsenabled) configuration->setAnalyticsenabled(NSStr(analyticsenabled));
        EXPECT_TRUE(CDK_save(context_));
        return configuration;
    }
    static void broadcast(const id& object) {
        NSNotificationCenter::defaultCenter()->postNotificationName(ORBConfigurationUpdatedNotification, object);
    }
    // A refresh's result object carrying a configuration row.
    static std::shared_ptr<ORBJsonObject> resultWith(const id& result) {
        auto object = std::make_shared<ORBJsonObject>();
        object->setResult(result);
        return object;
    }

    // Sends every hit the tracker has been given, and returns all hits the
    // collector has received. The manual clock keeps the dispatcher's own
    // timers still, so only this sends; its connection calls back on the main
    // queue, which the wait for the emptied store runs.
    Hits sendHits(const std::string& what) {
        // A hit reaches the store in two hops on "ATKThread": built, then stored.
        ATKPerformOnWorkerThread([] {}, true);
        ATKPerformOnWorkerThread([] {}, true);
        auto atk = ATK::sharedInstance();
        atk->dispatch();
        auto store = atk->dispatcher()->dataStore();
        runMainLoopUntil([&] { return store->hitCount(nullptr) == 0; }, what);
        Hits hits;
        for (const auto& request : collector_.secureRequests()) {
            hits.insert(hits.end(), request.hits.begin(), request.hits.end());
        }
        return hits;
    }

    AnalyticsCollector collector_;
    ScopedEnvironment secure_;
    ScopedEnvironment plain_;
    NSManualClock clock_;
};

TEST_F(AnalyticsServiceTest, OnlyTheExactTextTrueSwitchesTrackingOn) {
    enum class Broadcast { Result, NoResult, NoObject, TextResult };
    struct Case {
        const char* name;
        Broadcast broadcast;
        const char* value;  // the result's analyticsenabled, or else the stored one; nullptr: none
        bool storeRow;      // whether a row is stored (for the broadcasts without a configuration)
        bool enabled;
    } cases[] = {
        {"true", Broadcast::Result, "true", true, true},
        {"capitals", Broadcast::Result, "TRUE", true, false},
        {"no result, stored true", Broadcast::NoResult, "true", true, true},
        {"capital first", Broadcast::Result, "True", true, false},
        {"no object, stored true", Broadcast::NoObject, "true", true, true},
        {"the digit one", Broadcast::Result, "1", true, false},
        {"true again", Broadcast::Result, "true", true, true},
        {"a trailing blank", Broadcast::Result, "true ", true, false},
        {"a result that is no configuration, stored true", Broadcast::TextResult, "true", true, true},
        {"no value", Broadcast::Result, nullptr, true, false},
        {"stored true after all", Broadcast::NoObject, "true", true, true},
        // Without a configuration to read, the last decision stands either way.
        {"no result, nothing stored: on stays", Broadcast::NoResult, nullptr, false, true},
        {"no object, nothing stored: on stays", Broadcast::NoObject, nullptr, false, true},
        {"the digit one once more", Broadcast::Result, "1", true, false},
        {"no result, nothing stored: off stays", Broadcast::NoResult, nullptr, false, false},
    };
    auto atk = ATK::sharedInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)ConfigurationMO::truncateAllInContext(context_);
        std::shared_ptr<ConfigurationMO> row;
        if (c.storeRow) row = storeConfiguration(c.value);
        switch (c.broadcast) {
            case Broadcast::Result:
                broadcast(resultWith(row));
                break;
            case Broadcast::NoResult:
                broadcast(std::make_shared<ORBJsonObject>());
                break;
            case Broadcast::NoObject:
                broadcast(nullptr);
                break;
            case Broadcast::TextResult:
                broadcast(resultWith(NSStr("false")));
                break;
        }
        EXPECT_EQ(atk->optOut(), !c.enabled);
    }
}

TEST_F(AnalyticsServiceTest, TheFirstSwitchOnConfiguresTheTrackerAndSendsTheStartEventOnce) {
    auto atk = ATK::sharedInstance();
    atk->setTrackUncaughtExceptions(true);
    EXPECT_EQ(atk->defaultTracker(), nullptr);
    EXPECT_DOUBLE_EQ(atk->dispatchInterval(), 120.0);

    broadcast(resultWith(storeConfiguration("true")));
    EXPECT_FALSE(atk->optOut());
    EXPECT_FALSE(atk->trackUncaughtExceptions());
    EXPECT_DOUBLE_EQ(atk->dispatchInterval(), 20.0);
    auto tracker = atk->defaultTracker();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->name()->text(), "UA-12345678-9");
    Hits first = sendHits("the start event");
    auto start = std::find_if(first.begin(), first.end(), isStartEvent);
    ASSERT_NE(start, first.end());
    EXPECT_EQ(analyticsValue(*start, "tid"), "UA-12345678-9");
    EXPECT_EQ(analyticsValue(*start, "an"), "Wayminder");
    // Neither label nor value.
    EXPECT_EQ(analyticsValue(*start, "el"), std::nullopt);
    EXPECT_EQ(analyticsValue(*start, "ev"), std::nullopt);

    // Off and on again: the configuration stays as the app (or anyone) left
    // it, and no second start event follows. A screen while off is not sent.
    atk->setDispatchInterval(45);
    broadcast(resultWith(storeConfiguration("false")));
    EXPECT_TRUE(atk->optOut());
    AnalyticsService::screenBarcode();
    broadcast(resultWith(storeConfiguration("true")));
    EXPECT_FALSE(atk->optOut());
    EXPECT_DOUBLE_EQ(atk->dispatchInterval(), 45.0);
    AnalyticsService::screenTravels();
    Hits all = sendHits("the screen");
    EXPECT_TRUE(hasScreen(all, "Travels"));
    EXPECT_EQ(std::count_if(all.begin(), all.end(), isStartEvent), 1);
    EXPECT_FALSE(hasScreen(all, "Booking - Barcode"));
}

TEST_F(AnalyticsServiceTest, EachScreenOperationSendsAnAppViewWithItsName) {
    struct Case {
        std::function<void()> operation;
        const char* name;
    } cases[] = {
        {AnalyticsService::screenTravels, "Travels"},
        {AnalyticsService::screenBarcode, "Booking - Barcode"},
        {AnalyticsService::screenAddAnonymousBooking, "Booking - Save Reservation"},
        {AnalyticsService::screenCheckinPaxList, "Checkin - PaxList"},
        {AnalyticsService::screenCheckinDangerousGoods, "Checkin - Dangerous goods"},
        {AnalyticsService::screenCheckinSuccess, "Checkin - Success"},
        {AnalyticsService::screenCheckinFail, "Checkin - Fail"},
        {AnalyticsService::screenPassDownloadSuccess, "PassDownload - Success"},
        {AnalyticsService::screenPassDownloadInvalidData, "PassDownload - Invalid data"},
        {AnalyticsService::screenPassDownloadFail, "PassDownload - Fail"},
        {[] { AnalyticsService::screenWebViewProcessIsStarted(NSStr("EXTRA_BAG")); },
         "Web 'EXTRA_BAG' start - Success"},
        {[] { AnalyticsService::screenWebViewProcessIsFinished(NSStr("SEAT")); }, "Web 'SEAT' finish - Success"},
        {[] { AnalyticsService::screenWebViewProcessStartFailed(NSStr("MEAL")); }, "Web 'MEAL' start - Fail"},
        {[] { AnalyticsService::screenWebViewProcessFinishFailed(NSStr("UPGRADE")); }, "Web 'UPGRADE' finish - Fail"},
        {[] { AnalyticsService::sendSystemMessage(NSStr("Low memory")); }, "System - Low memory"},
        {[] { AnalyticsService::sendScreenName(NSStr("Front page – Tromsø")); }, "Front page – Tromsø"},
    };
    broadcast(resultWith(storeConfiguration("true")));
    auto tracker = ATK::sharedInstance()->trackerWithTrackingId(NSStr("UA-12345678-9"));
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        c.operation();
        // The name stays on the tracker for later hits.
        ASSERT_NE(tracker->get(NSStr("&cd")), nullptr);
        EXPECT_EQ(tracker->get(NSStr("&cd"))->text(), c.name);
        expected.push_back(c.name);
    }
    Hits hits = sendHits("the screens");
    std::vector<std::string> screens;
    for (const auto& hit : hits) {
        if (analyticsValue(hit, "t") != "appview") continue;
        screens.push_back(analyticsValue(hit, "cd").value_or("(no name)"));
        EXPECT_EQ(analyticsValue(hit, "tid"), "UA-12345678-9");
    }
    EXPECT_THAT(screens, ::testing::UnorderedElementsAreArray(expected));
}

TEST_F(AnalyticsServiceTest, TheConfigurationRefreshDecidesAndAFailedOneFallsBackToTheStoredRow) {
    auto atk = ATK::sharedInstance();
    // What the settings manager does with each refresh: the result object goes out as it came.
    auto refreshAndBroadcast = [&](const char* what) {
        AwaitCallBack done;
        (void)ORBConfigManager::getConfigurationWithCallBack(done.callBack());
        auto outcome = done.wait(what);
        broadcast(outcome.result);
        return outcome.success;
    };
    // The demo configuration says "true".
    ASSERT_TRUE(refreshAndBroadcast("the first refresh"));
    EXPECT_FALSE(atk->optOut());
    AnalyticsService::disable();
    ASSERT_TRUE(atk->optOut());
    // A refresh that fails carries no configuration: the stored one decides.
    demoBackend().script("V1/Config/GetConfiguration", DemoAnswer::status(500, "down"));
    ASSERT_FALSE(refreshAndBroadcast("the failed refresh"));
    EXPECT_FALSE(atk->optOut());
    demoBackend().script(
        "V1/Config/GetConfiguration",
        DemoAnswer::envelope(0, "",
                             R"({"ConfigProperties": [{"Key": "Wayminder.App.analyticsenabled", "Value": "false"}]})"));
    ASSERT_TRUE(refreshAndBroadcast("the refresh that switches tracking off"));
    EXPECT_TRUE(atk->optOut());
}

}  // namespace
