// The facade, and the road the app's analytics wrapper drives: from its calls
// to the collector. The facade is process-wide: the program puts it back as a
// fresh process has it before every test (ATKProcessReset.cpp), and each test
// resets it at its end, deleting the store in its home.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "AnalyticsCollector/AnalyticsCollector.h"
#include "AnalyticsKit/ATK.h"
#include "AnalyticsKit/ATKDictionaryBuilder.h"
#include "AnalyticsKit/ATKExceptionHandler.h"
#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKTesting.h"
#include "AnalyticsKit/ATKThread.h"
#include "AnalyticsKit/ATKTrackerModel.h"
#include "AnalyticsKit/ATKURLConnection.h"
#include "AnalyticsKit/ATKUsageTracker.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoopClock.h"
#include "RecordingATKLogger.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"
#include "TestSupport/Watchdog.h"

namespace {

class ATKFacadeTest : public TemporaryHomeTest {
protected:
    // The secure and plain endpoints are given to the kit through environment variables, set
    // before SetUp so that they are in place when a test first touches the facade.
    ATKFacadeTest()
        : trusted_("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()),
          secure_("WAYMINDER_ANALYTICS_URL", collector_.secureBaseURL().c_str()),
          plain_("WAYMINDER_ANALYTICS_PLAIN_URL", collector_.plainBaseURL().c_str()) {}
    void SetUp() override {
        // Comes first because home() and path() are used right after it.
        TemporaryHomeTest::SetUp();
        // Time stands still at this date until a test advances the clock, so intervals pass only
        // on demand.
        clock_.setDate(NSDate::dateWithTimeIntervalSince1970(1700000000.0));
        std::filesystem::create_directories(home() + "/Library");
        // The app's bundle: its name and version go into every hit.
        std::filesystem::create_directories(path("bundle"));
        // The first test expects these three values back as an, av and aid.
        writeText(path("bundle/Info.plist"),
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>CFBundleName</key><string>Wayminder</string>"
                  "<key>CFBundleShortVersionString</key><string>2.4.1</string>"
                  "<key>CFBundleIdentifier</key><string>com.example.wayminder</string></dict></plist>\n");
        NSBundle::setMainBundlePath(path("bundle"));
    }
    void TearDown() override {
        // The facade is reset while the home and the bundle are still in place, and the run loop
        // is then drained so that queued blocks do not run into the next test.
        ATK::sharedInstance()->reset();
        drainMainRunLoop();
        NSBundle::setMainBundlePath("");
        TemporaryHomeTest::TearDown();
    }
    void advance(double seconds) {
        // Moves the clock on the worker thread and waits for it, so the change falls between two
        // of that thread's blocks and has happened when this returns.
        performOnThread(
            ATKWorkerThread(), [&] { clock_.advance(seconds); }, true);
    }
    long stored() { return ATK::sharedInstance()->dispatcher()->dataStore()->hitCount(nullptr); }

    // Declaration order matters: members are initialised in this order, and secure_ and plain_
    // take their addresses from collector_. Moving either above it would read a collector that is
    // not yet built.
    ScopedEnvironment trusted_;
    AnalyticsCollector collector_;
    ScopedEnvironment secure_;
    ScopedEnvironment plain_;
    NSManualClock clock_;
};

TEST_F(ATKFacadeTest, TheWrappersCallsPutOneGetOnTheSecureEndpoint) {
    auto atk = ATK::sharedInstance();
    atk->setOptOut(false);
    atk->setTrackUncaughtExceptions(false);
    atk->setDispatchInterval(20);
    auto tracker = atk->trackerWithTrackingId(NSStr("UA-12345678-9"));
    // A second request for the same tracking id returns the same tracker, not a new one.
    ASSERT_EQ(atk->trackerWithTrackingId(NSStr("UA-12345678-9")), tracker);
    tracker->send(
        ATKDictionaryBuilder::createEventWithCategory(NSStr("Application"), NSStr("Started"), nullptr, nullptr)
            ->build());
    // Equal to the dispatch interval set above, so this step makes the dispatch due.
    advance(20);
    auto request = collector_.waitForSecureRequest(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->request.method, "GET");
    EXPECT_EQ(request->request.path, "/collect");
    ASSERT_EQ(request->hits.size(), 1u);
    const AnalyticsPairs& hit = request->hits[0];
    // Only the names are collected, because the order of the pairs is checked apart from their
    // values. The "&" of the field names is gone by now, and the null label and value of the event
    // are not sent at all: neither el nor ev is expected.
    std::vector<std::string> keys;
    for (const auto& pair : hit) {
        keys.push_back(pair.first);
    }
    // Map order for the parameters; ht, qt and z close the hit.
    std::vector<std::string> front(keys.begin(), keys.end() - 3);
    EXPECT_THAT(front, ::testing::UnorderedElementsAre("ul", "cid", "sr", "an", "av", "aid", "tid", "_u", "t", "ec",
                                                       "ea", "_v", "v"));
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()), (std::vector<std::string>{"ht", "qt", "z"}));
    EXPECT_EQ(analyticsValue(hit, "tid"), "UA-12345678-9");
    // Depends on the recorded calls made up to this send, so another facade, tracker or builder
    // call added above may change it.
    EXPECT_EQ(analyticsValue(hit, "_u"), ".qetnnyL");
    EXPECT_EQ(analyticsValue(hit, "t"), "event");
    EXPECT_EQ(analyticsValue(hit, "ec"), "Application");
    EXPECT_EQ(analyticsValue(hit, "ea"), "Started");
    EXPECT_EQ(analyticsValue(hit, "_v"), "mi3.0.7");
    EXPECT_EQ(analyticsValue(hit, "v"), "1");
    EXPECT_EQ(analyticsValue(hit, "an"), "Wayminder");
    EXPECT_EQ(analyticsValue(hit, "av"), "2.4.1");
    EXPECT_EQ(analyticsValue(hit, "aid"), "com.example.wayminder");
    EXPECT_EQ(analyticsValue(hit, "sr"), "320x568");
    EXPECT_EQ(analyticsValue(hit, "cid"), atk->clientId()->text());
    // The request reaches the collector before the sent hit has left the store. Waiting here keeps
    // the first hit out of the second dispatch.
    runCurrentLoopUntil([&] { return stored() == 0; }, "the store to empty");

    // A screen hit carries the name and only the usage codes of the calls since.
    tracker->set(NSStr("&cd"), NSStr("Front page"));
    tracker->send(ATKDictionaryBuilder::createAppView()->build());
    advance(20);
    // The count runs from the start of the test, so 2 means the request after the one already
    // seen.
    auto screen = collector_.waitForSecureRequest(2);
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->hits.size(), 1u);
    EXPECT_EQ(analyticsValue(screen->hits[0], "cd"), "Front page");
    EXPECT_EQ(analyticsValue(screen->hits[0], "_u"), ".K-L");
    EXPECT_EQ(analyticsValue(screen->hits[0], "t"), "appview");
    runCurrentLoopUntil([&] { return stored() == 0; }, "the store to empty");
}

TEST_F(ATKFacadeTest, ClientIdDoesNotDeadlockWhileTheSetUpLogs) {
    // 4096 letters are no valid database, so opening the store fails and makes the set-up log its
    // warning.
    writeText(home() + "/Library/analytics-v3.sql", std::string(4096, 'g'));
    ScopedRecordingLogger logger;
    // Turns a deadlock into a failure after 30 seconds instead of a run that never ends.
    Watchdog watchdog("the client id with a damaged store", std::chrono::seconds(30));
    auto clientId = ATK::sharedInstance()->clientId();
    ASSERT_TRUE(clientId);
    EXPECT_EQ(clientId->length(), 36u);
    EXPECT_THAT(logger->texts(), ::testing::Contains(::testing::HasSubstr("warning|Corrupted database with URL")));
}

TEST_F(ATKFacadeTest, RegistryDefaultTrackerAndReset) {
    ScopedRecordingLogger logger;
    auto atk = ATK::sharedInstance();
    // Names are trimmed before use, so blanks and a newline count as empty: no tracker is made and
    // an error is logged. In the same way " main " is registered as "main".
    EXPECT_EQ(atk->trackerWithName(NSStr("  \n"), NSStr("UA-1-1")), nullptr);
    EXPECT_THAT(logger->texts(), ::testing::Contains("error|Nil or empty name supplied. Cannot create tracker."));
    auto first = atk->trackerWithName(NSStr(" main "), NSStr("UA-1-1"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name()->text(), "main");
    // A registered name keeps its first tracking id.
    EXPECT_EQ(atk->trackerWithName(NSStr("main"), NSStr("UA-2-2")), first);
    EXPECT_EQ(first->get(NSStr("&tid"))->text(), "UA-1-1");
    // The first tracker made becomes the default. Removing it leaves none until the next tracker
    // is made, which then takes the place.
    EXPECT_EQ(atk->defaultTracker(), first);
    atk->removeTrackerByName(NSStr("main"));
    EXPECT_EQ(atk->defaultTracker(), nullptr);
    auto second = atk->trackerWithTrackingId(NSStr("UA-3-3"));
    EXPECT_EQ(atk->defaultTracker(), second);

    atk->setDispatchInterval(20);
    // Puts the interval back from 20 to 120 seconds and forgets the trackers. The same id then
    // gives a new object; second is still held, so the new one cannot have its address.
    atk->reset();
    EXPECT_EQ(atk->dispatchInterval(), 120.0);
    EXPECT_EQ(atk->defaultTracker(), nullptr);
    EXPECT_NE(atk->trackerWithTrackingId(NSStr("UA-3-3")), second);
}

TEST_F(ATKFacadeTest, OptingOutEmptiesTheStoreAndSurvivesReset) {
    auto atk = ATK::sharedInstance();
    atk->setDispatchInterval(0);
    auto tracker = atk->trackerWithTrackingId(NSStr("UA-1-1"));
    tracker->send(ATKDictionaryBuilder::createAppView()->build());
    // An empty block that is waited for works as a fence: what was queued on the worker before it
    // has run. The second fence covers work that the first round queued in turn.
    ATKPerformOnWorkerThread([] {}, true);
    ATKPerformOnWorkerThread([] {}, true);
    EXPECT_EQ(stored(), 1);
    // Opting out deletes the hits already stored, taking the count from 1 to 0. Opting in again
    // below does not bring them back.
    atk->setOptOut(true);
    ATKPerformOnWorkerThread([] {}, true);
    EXPECT_EQ(stored(), 0);
    atk->setOptOut(false);
    ATKPerformOnWorkerThread([] {}, true);
    EXPECT_EQ(stored(), 0);

    // Here the choice is made before the reset, and the hit sent afterwards must still be dropped,
    // which shows that reset() keeps it.
    atk->setOptOut(true);
    atk->reset();
    atk->setDispatchInterval(0);
    atk->trackerWithTrackingId(NSStr("UA-1-1"))->send(ATKDictionaryBuilder::createAppView()->build());
    ATKPerformOnWorkerThread([] {}, true);
    ATKPerformOnWorkerThread([] {}, true);
    EXPECT_EQ(stored(), 0);
    // Since reset() keeps the opt-out, the one in TearDown would not clear it.
    atk->setOptOut(false);
}

// The reset between tests leaves what a fresh process has: a new facade with the default options,
// no reporter installed and one ready to report again, no usage codes, the default logger, the
// main bundle's parameters read anew.
TEST_F(ATKFacadeTest, TheResetBetweenTestsLeavesWhatAFreshProcessHas) {
    // Held to the end of the test, so that the new facade cannot be given the old address and the
    // comparison of the two stays meaningful.
    auto atk = ATK::sharedInstance();
    // The options are moved away from their defaults here, so that the checks after the reset have
    // something to detect.
    atk->setTrackUncaughtExceptions(true);
    atk->setDryRun(true);
    atk->setDispatchInterval(5);
    atk->trackerWithTrackingId(NSStr("UA-1-1"));
    atk->setLogger(std::make_shared<RecordingATKLogger>());
    // A first uncaught exception (none given) uses up the reporter.
    ATKUncaughtExceptionHandler(nullptr);
    atk->setOptOut(true);
    auto appName = [] {
        auto name = as<NSString>(ATKTrackerModel::defaultParameters()->objectForKey(NSStr(kATKAppName)));
        return name ? name->text() : "(none)";
    };
    // Reads the parameters once under the first bundle. Without this the later "Other" would not
    // prove that they were read again.
    EXPECT_EQ(appName(), "Wayminder");
    // Another app's bundle: a fresh process reads its name.
    std::filesystem::create_directories(path("other"));
    writeText(path("other/Info.plist"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleName</key><string>Other</string></dict></plist>\n");
    // Must come before the reset, because the next read of the parameters has to find the new
    // bundle.
    NSBundle::setMainBundlePath(path("other"));

    ATKResetForTesting();
    EXPECT_EQ(appName(), "Other");
    EXPECT_EQ(ATKUsageTracker::getUsageSequence()->text(), "");
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), nullptr);
    EXPECT_FALSE(ATKURLConnection::dryRun());
    EXPECT_TRUE(as<ATKDefaultLogger>(ATK::sharedLogger()));
    {
        // Kept in its own block, after the check for the default logger, so that the recorder is
        // in place only for this call.
        ScopedRecordingLogger logger;
        // A reporter already used up would log a "Bailing" warning, so its absence shows that the
        // reporter can report again.
        ATKUncaughtExceptionHandler(nullptr);
        EXPECT_THAT(logger->texts(), ::testing::Not(::testing::Contains(::testing::StartsWith("warning|Bailing"))));
    }
    auto fresh = ATK::sharedInstance();
    EXPECT_NE(fresh, atk);
    EXPECT_FALSE(fresh->optOut());
    EXPECT_FALSE(fresh->dryRun());
    EXPECT_FALSE(fresh->trackUncaughtExceptions());
    EXPECT_EQ(fresh->dispatchInterval(), 120.0);
    EXPECT_EQ(fresh->defaultTracker(), nullptr);
    // The old facade's store was closed: the new one opens the same file.
    ASSERT_TRUE(fresh->clientId());
    EXPECT_EQ(fresh->clientId()->length(), 36u);
}

// Atomic because the handler runs on the reporter's thread while the test reads the count. It is
// global because the handler is a plain function pointer and cannot capture.
std::atomic<int> savedHandlerCalls{0};
void recordingHandler(NSException*) { ++savedHandlerCalls; }

}  // namespace

// Out of line with external linkage, so that its frame has a name in the trace.
__attribute__((noinline)) void atkTestCheckInFailed() { NSException::raise("NSInvalidArgumentException", "no seat"); }

namespace {

TEST_F(ATKFacadeTest, TheExceptionReporterSendsOneFatalHitThenCallsTheSavedHandler) {
    ScopedRecordingLogger logger;
    // Installed before tracking is switched on, so that this is the handler the kit saves, calls
    // after its own report and puts back in the end.
    NSSetUncaughtExceptionHandler(&recordingHandler);
    auto atk = ATK::sharedInstance();
    atk->setTrackUncaughtExceptions(true);
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), &ATKUncaughtExceptionHandler);
    atk->setDispatchInterval(0);
    atk->trackerWithTrackingId(NSStr("UA-12345678-9"));
    // Declared outside the try because the reporter's thread and the second call below use the raw
    // pointer, which this one keeps valid.
    std::shared_ptr<NSException> exception;
    try {
        atkTestCheckInFailed();
    } catch (const NSExceptionError& error) {
        exception = error.exception();
    }
    ASSERT_TRUE(exception);

    std::atomic<bool> done{false};
    // The reporter blocks until the clock has moved, so it needs a thread of its own while the
    // test drives the clock.
    auto reporter = std::make_shared<NSThread>([&] {
        ATKUncaughtExceptionHandler(exception.get());
        done = true;
    });
    reporter->start();
    // The hit arrives without any clock step, so it was sent at once and not by a timer.
    auto request = collector_.waitForSecureRequest(1);
    // The reporter is still pumping: its 5 seconds are on the run-loop clock.
    EXPECT_FALSE(done.load());
    EXPECT_EQ(savedHandlerCalls.load(), 0);
    Watchdog watchdog("the exception reporter", std::chrono::seconds(60));
    // Steps of 0.25 need at least 20 rounds to cover the 5 seconds. The loop has no limit of its
    // own; the watchdog above bounds it.
    while (!done.load()) {
        clock_.advance(0.25);
    }
    EXPECT_EQ(savedHandlerCalls.load(), 1);
    // Checked only now that the reporter has finished. An earlier return would leave its thread
    // with references to done and exception after both were gone.
    ASSERT_TRUE(request);
    ASSERT_EQ(request->hits.size(), 1u);
    const AnalyticsPairs& hit = request->hits[0];
    EXPECT_EQ(analyticsValue(hit, "t"), "exception");
    EXPECT_EQ(analyticsValue(hit, "exf"), "1");
    // A hit without a description becomes empty text, which fails the next check instead of
    // throwing.
    auto description = analyticsValue(hit, "exd").value_or("");
    EXPECT_THAT(description, ::testing::StartsWith("NSInvalidArgumentException\nTrace:\natkTestCheckInFailed"));
    EXPECT_LE(NSStr(description)->length(), 150u);

    // A second exception only logs.
    ATKUncaughtExceptionHandler(exception.get());
    EXPECT_EQ(savedHandlerCalls.load(), 1);
    EXPECT_THAT(logger->texts(),
                ::testing::Contains(::testing::StartsWith("warning|Bailing on multiple uncaught exceptions: ")));
    // Switching tracking off gives the process its earlier handler back. The test then removes
    // that one too, so that later tests start with none.
    atk->setTrackUncaughtExceptions(false);
    EXPECT_EQ(NSGetUncaughtExceptionHandler(), &recordingHandler);
    NSSetUncaughtExceptionHandler(nullptr);
}

}  // namespace
