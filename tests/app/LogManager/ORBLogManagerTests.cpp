// The app-log queue against the demo backend: lines kept in order in
// "log_entries.plist" across a restart, uploaded one at a time while online,
// retried after a refusal, never blocked by an empty line; the file written
// at the latest 10 s after a change (on the manual clock) and at once when
// the app resigns active or terminates.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "AppTestSupport/AppBackendTest.h"
#include "Foundation/NSArray+PropertyList.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSRunLoopClock.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "HTTPClient/ORBAPIClient.h"
#include "JSONCodecLocal/NSString+JCDecoding.h"
#include "Managers/ORBLogManager.h"
#include "Managers/ORBSettingsManager.h"
#include "Reachability/Reachability.h"
#include "SystemConfiguration/SCNetworkReachability.h"
#include "TestSupport/Watchdog.h"
#include "UIKit/UIApplication.h"

WAYMINDER_DEMO_BACKEND_ENVIRONMENT();

namespace {

using ::testing::ElementsAre;
using Lines = std::vector<std::string>;

constexpr const char* kAppLogger = "V1/Config/AppLogger";

class ORBLogManagerTest : public AppBackendTest {
protected:
    void SetUp() override {
        AppBackendTest::SetUp();
        // The home folder lives as long as the test program: no queue file of an earlier test.
        std::filesystem::remove(ORBLogEntriesFilePath());
        std::filesystem::remove(ORBLogEntriesFilePath() + ".unreadable");
        // The settings manager follows reachability from the start, as in the app.
        (void)ORBSettingsManager::sharedORBSettingsManager();
    }
    void TearDown() override {
        setOnline(true);
        AppBackendTest::TearDown();
    }

    // Takes the network away (or gives it back) and waits until the settings manager has heard of it.
    static void setOnline(bool online) {
        SCNetworkSetOfflineForTesting(!online);
        runMainLoopUntil([online] { return (ORBSettingsManager::networkStatus() != NotReachable) == online; },
                         online ? "the online broadcast" : "the offline broadcast");
    }

    // The "log" of every AppLogger request the backend received, in order.
    static Lines sentLines() {
        Lines lines;
        for (const auto& request : demoBackend().requests()) {
            if (request.path.find(kAppLogger) == std::string::npos) continue;
            auto body = as<NSDictionary>(objectFromJSONString(*NSStr(request.body)));
            auto line = body ? as<NSString>(body->objectForKey("log")) : nullptr;
            lines.push_back(line ? line->text() : "(no log)");
        }
        return lines;
    }
    // The lines the backend accepted.
    static Lines acceptedLines() {
        Lines lines;
        for (const auto& logged : demoBackend().appLogLines()) lines.push_back(logged.line);
        return lines;
    }
    static Lines linesOf(const std::shared_ptr<NSArray>& array) {
        Lines lines;
        for (const auto& entry : *array) {
            auto text = as<NSString>(entry);
            lines.push_back(text ? text->text() : "(not text)");
        }
        return lines;
    }
    // The queue file's lines; nullopt when there is no file or it holds no array.
    static std::optional<Lines> fileLines() {
        auto stored = arrayWithContentsOfFile(ORBLogEntriesFilePath());
        if (!stored) return std::nullopt;
        return linesOf(stored);
    }
    static void writeText(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string readText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void writeFile(const std::shared_ptr<NSArray>& array) {
        ASSERT_TRUE(writeToFile(*array, ORBLogEntriesFilePath(), true));
    }
    // Runs the main run loop until the queue is empty and no upload is under way.
    static void waitUntilSent(const std::shared_ptr<ORBLogManager>& manager) {
        runMainLoopUntil([&] { return manager->entries()->count() == 0 && !manager->isSendingEntry(); },
                         "the queue to empty");
    }

    NSManualClock clock_;
};

TEST_F(ORBLogManagerTest, OfflineLinesAreKeptInOrderAcrossARestartAndSentWhenOnline) {
    setOnline(false);
    {
        auto manager = ORBLogManager::make();
        EXPECT_EQ(manager->entries()->count(), 0u);
        for (const char* line : {"first", "second", "third"}) manager->addLogEntry(NSStr(line));
        drainMainRunLoop();
        EXPECT_FALSE(manager->isSendingEntry());
        clock_.advance(10);
        EXPECT_THAT(fileLines(), ::testing::Optional(ElementsAre("first", "second", "third")));
    }
    // The next start finds them in the file and sends them once the device is online.
    auto restarted = ORBLogManager::make();
    EXPECT_THAT(linesOf(restarted->entries()), ElementsAre("first", "second", "third"));
    drainMainRunLoop();
    EXPECT_TRUE(sentLines().empty());
    setOnline(true);
    waitUntilSent(restarted);
    EXPECT_THAT(sentLines(), ElementsAre("first", "second", "third"));
    EXPECT_THAT(acceptedLines(), ElementsAre("first", "second", "third"));
    clock_.advance(10);
    EXPECT_THAT(fileLines(), ::testing::Optional(ElementsAre()));
}

TEST_F(ORBLogManagerTest, ARefusedLineIsSentAgainAtOnceUntilAcceptedAndTheNextWaitsItsTurn) {
    // Three refusals of different kinds, then the endpoint's own answer.
    demoBackend().script(kAppLogger, DemoAnswer::envelope(-1, "Not now"));
    demoBackend().script(kAppLogger, DemoAnswer::status(500, "busy"));
    demoBackend().script(kAppLogger, DemoAnswer::resetConnection());
    auto manager = ORBLogManager::make();
    manager->addLogEntry(NSStr("payment page failed"));
    manager->addLogEntry(NSStr("check-in page failed"));
    EXPECT_TRUE(manager->isSendingEntry());
    waitUntilSent(manager);
    EXPECT_THAT(sentLines(), ElementsAre("payment page failed", "payment page failed", "payment page failed",
                                         "payment page failed", "check-in page failed"));
    // The backend had taken the line whose answer was cut off: a line is sent
    // until its acceptance arrives, so the backend may see it twice.
    EXPECT_THAT(acceptedLines(), ElementsAre("payment page failed", "payment page failed", "check-in page failed"));
}

TEST_F(ORBLogManagerTest, ALineAddedDuringAnUploadIsSentAfterItsCallback) {
    demoBackend().script(kAppLogger, DemoAnswer::endpoint().held());
    auto manager = ORBLogManager::make();
    manager->addLogEntry(NSStr("one"));
    ASSERT_TRUE(demoBackend().waitUntilHeld(kAppLogger));
    manager->addLogEntry(NSStr("two"));
    drainMainRunLoop();
    EXPECT_THAT(sentLines(), ElementsAre("one"));
    EXPECT_THAT(linesOf(manager->entries()), ElementsAre("one", "two"));
    demoBackend().release(kAppLogger);
    waitUntilSent(manager);
    EXPECT_THAT(sentLines(), ElementsAre("one", "two"));
}

TEST_F(ORBLogManagerTest, AcceptingALineRemovesEveryEqualLine) {
    setOnline(false);
    auto manager = ORBLogManager::make();
    for (const char* line : {"same", "other", "same"}) manager->addLogEntry(NSStr(line));
    setOnline(true);
    waitUntilSent(manager);
    EXPECT_THAT(sentLines(), ElementsAre("same", "other"));
}

TEST_F(ORBLogManagerTest, EmptyLinesAndValuesThatAreNotTextNeverBlockTheQueue) {
    writeFile(NSArr({NSStr(""), NSStr("first"), NSNumber::numberWithInt(7),
                     NSDictionary::dictionaryWithPairs({{NSStr("line"), NSStr("a dictionary")}}), NSStr(""),
                     NSStr("second")}));
    setOnline(false);
    auto manager = ORBLogManager::make();
    // Only the text of the file is queued, and the empty line at its head is gone already.
    EXPECT_THAT(linesOf(manager->entries()), ElementsAre("first", "", "second"));
    setOnline(true);
    waitUntilSent(manager);
    EXPECT_THAT(sentLines(), ElementsAre("first", "second"));

    // A line added empty goes the same way.
    manager->addLogEntry(NSStr(""));
    manager->addLogEntry(NSStr("third"));
    waitUntilSent(manager);
    EXPECT_THAT(sentLines(), ElementsAre("first", "second", "third"));
    manager->addLogEntry(nullptr);
    EXPECT_EQ(manager->entries()->count(), 0u);
}

TEST_F(ORBLogManagerTest, AFileThatHoldsNoArrayGivesAnEmptyQueueAndIsKeptAside) {
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"no property list", "log line one\nlog line two\n"},
        {"a dictionary",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>entries</key><string>queued</string></dict></plist>\n"},
        {"a cut-off array",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
         "<string>queued</string>"},
    };
    std::string path = ORBLogEntriesFilePath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(path, c.content);
        auto manager = ORBLogManager::make();
        EXPECT_EQ(manager->entries()->count(), 0u);
        EXPECT_EQ(readText(path + ".unreadable"), c.content);
        EXPECT_FALSE(std::filesystem::exists(path));
        // The queue works as usual afterwards.
        setOnline(false);
        manager->addLogEntry(NSStr("after"));
        manager->saveToFile();
        EXPECT_THAT(fileLines(), ::testing::Optional(ElementsAre("after")));
        setOnline(true);
        waitUntilSent(manager);
    }
    EXPECT_THAT(sentLines(), ElementsAre("after", "after", "after"));
}

TEST_F(ORBLogManagerTest, ChangesAreSavedWithinTenSecondsAndAtOnceOnResignActiveOrTerminate) {
    // A home folder whose Application Support is gone.
    auto folder = std::filesystem::path(ORBLogEntriesFilePath()).parent_path();
    std::filesystem::remove_all(folder);
    setOnline(false);
    auto manager = ORBLogManager::make();
    EXPECT_EQ(manager->saveTimer(), nullptr);
    manager->addLogEntry(NSStr("a"));
    clock_.advance(6);
    EXPECT_FALSE(std::filesystem::exists(ORBLogEntriesFilePath()));
    // A second change does not put the pending save off.
    manager->addLogEntry(NSStr("b"));
    clock_.advance(4);
    EXPECT_THAT(fileLines(), ::testing::Optional(ElementsAre("a", "b")));
    EXPECT_EQ(manager->saveTimer(), nullptr);

    auto center = NSNotificationCenter::defaultCenter();
    manager->addLogEntry(NSStr("c"));
    ASSERT_NE(manager->saveTimer(), nullptr);
    center->postNotificationName(UIApplicationWillResignActiveNotification, nullptr);
    EXPECT_THAT(fileLines(), ::testing::Optional(ElementsAre("a", "b", "c")));
    EXPECT_EQ(manager->saveTimer(), nullptr);
    manager->addLogEntry(NSStr("d"));
    center->postNotificationName(UIApplicationWillTerminateNotification, nullptr);
    EXPECT_THAT(fileLines(), ::testing::Optional(ElementsAre("a", "b", "c", "d")));
    EXPECT_TRUE(sentLines().empty());
}

TEST_F(ORBLogManagerTest, AnUploadDoesNotKeepItsManagerAlive) {
    demoBackend().script(kAppLogger, DemoAnswer::endpoint().held());
    auto manager = ORBLogManager::make();
    manager->addLogEntry(NSStr("lost with its manager"));
    ASSERT_TRUE(demoBackend().waitUntilHeld(kAppLogger));
    std::weak_ptr<ORBLogManager> weak = manager;
    manager.reset();
    EXPECT_TRUE(weak.expired());
    demoBackend().release(kAppLogger);
    // The upload ends on the network thread, which may leave the queue after its callback (to a manager
    // no more) ran on the main run loop: nothing would wake a main run loop waiting for that.
    {
        Watchdog watchdog("the upload to finish");
        ORBAPIClient::sharedClient()->operationQueue()->waitUntilAllOperationsAreFinished();
    }
    drainMainRunLoop();
    EXPECT_THAT(acceptedLines(), ElementsAre("lost with its manager"));
}

TEST_F(ORBLogManagerTest, LoadMakesTheSharedQueueWhichSendsWhatTheFileHolds) {
    writeFile(NSArr({NSStr("from the last run")}));
    ORBLogManager::load();
    auto shared = ORBLogManager::instance();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(ORBLogManager::instance(), shared);
    waitUntilSent(shared);
    EXPECT_THAT(acceptedLines(), ElementsAre("from the last run"));
}

}  // namespace
