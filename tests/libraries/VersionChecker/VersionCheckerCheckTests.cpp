// Checks as they run: each on a thread of its own against a loopback lookup
// server, handing its results to the main thread, which the test keeps
// running until the delegate has heard the outcome.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DemoAppStoreLookup/DemoAppStoreLookup.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "FoundationNetworking/NSURLError.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UITestApp.h"
#include "VersionChecker/VersionChecker.h"

namespace {

constexpr char kBundleID[] = "com.quillfare.wayminder";
constexpr uint64_t kStoreID = 904052407;

std::string textOf(const std::shared_ptr<NSString>& text) { return text ? text->text() : "(nil)"; }

// One demo store lookup for the program: the checker reads its address once per process.
class LookupServer : public ::testing::Environment {
public:
    void SetUp() override {
        server_ = std::make_unique<DemoAppStoreLookup>();
        setenv("WAYMINDER_STORE_LOOKUP_URL", (server_->baseURL() + "/").c_str(), 1);
    }
    void TearDown() override { server_.reset(); }
    static DemoAppStoreLookup& server() { return *server_; }

private:
    static inline std::unique_ptr<DemoAppStoreLookup> server_;
};

// The catalogue's record of the app at this version.
StoreAppRecord storeRecord(const std::string& version) {
    return {.bundleId = kBundleID,
            .version = version,
            .releaseNotes = "Notes of " + version,
            .trackId = static_cast<std::int64_t>(kStoreID),
            .trackViewUrl = "https://apps.example/app/id904052407"};
}
const auto* const lookupServer = ::testing::AddGlobalTestEnvironment(new LookupServer);

// A scripted lookup answer for one app record, for values the catalogue does not hold.
std::string record(const std::string& version, const std::string& trackId = std::to_string(kStoreID),
                   const std::string& bundleId = std::string("\"") + kBundleID + "\"") {
    return R"({"resultCount": 1, "results": [{"bundleId": )" + bundleId + R"(, "version": ")" + version +
           R"(", "releaseNotes": "Notes of )" + version + R"(", "trackId": )" + trackId +
           R"(, "trackViewUrl": "https://apps.example/app/id904052407"}]})";
}

// An application delegate that behaves as the app shell's: it records a newer version as ignored
// and declines the alert, and it records every call.
class ShellLikeAppDelegate : public UIResponder, public UIApplicationDelegate, public VersionCheckerDelegate {
public:
    bool VersionCheckerDidNotDetectNewVersion() override { return record("did-not-detect"); }
    bool VersionCheckerVersionCheckDidFailWithError(const std::shared_ptr<NSError>& error) override {
        lastError = error;
        return record("failed " + (error ? error->domain() + " " + std::to_string(error->code()) : "nil"));
    }
    bool VersionCheckerDidDetectNewVersion(const std::shared_ptr<NSString>& version,
                                           const std::shared_ptr<NSString>& details) override {
        return record("did-detect " + textOf(version) + " " + textOf(details));
    }
    std::optional<bool> VersionCheckerShouldDisplayNewVersion(const std::shared_ptr<NSString>& version,
                                                              const std::shared_ptr<NSString>&) override {
        if (auto checker = this->checker.lock()) checker->setIgnoredVersion(version);
        record("should-display " + textOf(version));
        return false;
    }

    std::weak_ptr<VersionChecker> checker;
    std::vector<std::string> calls;
    std::shared_ptr<NSError> lastError;
    int outcomes = 0;

private:
    bool record(const std::string& call) {
        calls.push_back(call);
        if (call.rfind("should-display", 0) != 0) ++outcomes;
        return true;
    }
};

// Records the launch and what the checker asks, and when.
class LaunchOrderAppDelegate : public UIResponder, public UIApplicationDelegate, public VersionCheckerDelegate {
public:
    bool applicationDidFinishLaunchingWithOptions(const std::shared_ptr<UIApplication>&,
                                                  const std::shared_ptr<NSDictionary>&) override {
        calls.push_back("did-finish-launching");
        VersionChecker::sharedInstance()->setAppStoreID(kStoreID);
        return true;
    }
    std::optional<bool> VersionCheckerShouldCheckForNewVersion() override {
        calls.push_back("should-check " + std::to_string(VersionChecker::sharedInstance()->appStoreID()));
        return false;
    }
    std::vector<std::string> calls;
};

void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        NSRegisterClass({.name = "VersionCheckerShellLikeApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<ShellLikeAppDelegate>();
                         }});
        NSRegisterClass({.name = "VersionCheckerLaunchOrderApp", .superclassName = "UIResponder", .factory = [] {
                             return std::make_shared<LaunchOrderAppDelegate>();
                         }});
    });
}

class VersionCheckerChecks : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        NSUserDefaults::resetStandardUserDefaults();
        registerClasses();
        server().clearRequests();
        server().clearLookupAnswer();
        server().setCatalogue({storeRecord("2.0")});
    }
    void TearDown() override {
        checker.reset();
        app.reset();
        NSUserDefaults::resetStandardUserDefaults();
        TemporaryHomeTest::TearDown();
    }
    static DemoAppStoreLookup& server() { return LookupServer::server(); }

    // Launches the app and a checker of this version; with checkAtLaunch on, its launch step checks.
    void launch(const char* version, bool checkAtLaunch = true, uint64_t storeID = kStoreID) {
        app = std::make_unique<UITestApp>("VersionCheckerShellLikeApp");
        checker = VersionChecker::create();
        checker->setCheckAtLaunch(checkAtLaunch);
        checker->setApplicationVersion(NSStr(version));
        checker->setApplicationBundleID(NSStr(kBundleID));
        checker->setAppStoreCountry(NSStr("us"));
        checker->setAppStoreID(storeID);
        shell()->checker = checker;
    }
    std::shared_ptr<ShellLikeAppDelegate> shell() const { return app->delegateAs<ShellLikeAppDelegate>(); }

    // Runs the main run loop until the delegate has heard one more outcome (real time: the server
    // answers in real time).
    bool waitForOutcome(int before) {
        return app->waitFor([&] { return shell()->outcomes > before && !checker->currentlyChecking(); }, 60);
    }
    bool check() {
        const int before = shell()->outcomes;
        checker->checkForNewVersion();
        return waitForOutcome(before);
    }

    std::unique_ptr<UITestApp> app;
    std::shared_ptr<VersionChecker> checker;
};

TEST_F(VersionCheckerChecks, TheShellsCycleFromLaunchToTheUpdate) {
    launch("1.9");
    ASSERT_TRUE(waitForOutcome(0));
    ASSERT_EQ(server().requestCount(), 1u);
    EXPECT_EQ(server().requests()[0].target, "/us/lookup?id=904052407");
    EXPECT_EQ(shell()->calls, (std::vector<std::string>{"did-detect 2.0 Notes of 2.0", "should-display 2.0"}));
    EXPECT_FALSE(checker->visibleRemoteAlert());
    EXPECT_EQ(textOf(checker->ignoredVersion()), "2.0");
    EXPECT_TRUE(checker->lastChecked());

    // Back from the background: one more lookup, detected, and the ignored version stops there.
    shell()->calls.clear();
    app->background();
    app->foreground();
    ASSERT_TRUE(waitForOutcome(1));
    EXPECT_EQ(server().requestCount(), 2u);
    EXPECT_EQ(shell()->calls, std::vector<std::string>{"did-detect 2.0 Notes of 2.0"});

    // A newer store version is offered again.
    shell()->calls.clear();
    server().setCatalogue({storeRecord("2.1")});
    app->background();
    app->foreground();
    ASSERT_TRUE(waitForOutcome(2));
    EXPECT_EQ(shell()->calls, (std::vector<std::string>{"did-detect 2.1 Notes of 2.1", "should-display 2.1"}));

    // The app updated to 2.1: nothing newer, and the shell removes its notice.
    app.reset();
    checker.reset();
    launch("2.1");
    ASSERT_TRUE(waitForOutcome(0));
    EXPECT_EQ(shell()->calls, std::vector<std::string>{"did-not-detect"});
}

TEST_F(VersionCheckerChecks, ALookupByBundleIDSetsTheStoreIDBeforeTheHandOver) {
    struct Case {
        const char* name;
        std::string trackId;
        uint64_t expected;
    };
    const Case cases[] = {
        {"a number", "904052407", kStoreID},
        {"decimal text, as the platform reads it", "\"904052408\"", 904052408},
        {"beyond 32 bits", "4294967301", 4294967301ULL},
        {"another type: ignored", "[1]", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().clearRequests();
        server().setLookupAnswer(TestAnswer().withBody(record("2.0", c.trackId)));
        launch("1.9", false, 0);
        ASSERT_TRUE(check());
        EXPECT_EQ(server().requests().at(0).target, std::string("/us/lookup?bundleId=") + kBundleID);
        EXPECT_EQ(checker->appStoreID(), c.expected);
        EXPECT_EQ(shell()->calls.front(), "did-detect 2.0 Notes of 2.0");
        app.reset();
        checker.reset();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("VersionCheckerIgnoreVersion");
    }
}

// The URL loading stand-in ends a transfer without progress on its loader's own clock, so this test
// waits the 60 s of the request's time-out in real time; the virtual time advances alongside.
TEST_F(VersionCheckerChecks, AStalledServerFailsAfterSixtySecondsOfVirtualTime) {
    server().setLookupAnswer(TestAnswer().withHold());
    launch("1.9", false);
    checker->checkForNewVersion();
    ASSERT_TRUE(server().waitForRequest(1));
    EXPECT_TRUE(checker->currentlyChecking());
    app->advance(59);
    EXPECT_EQ(shell()->outcomes, 0);
    app->advance(2);
    ASSERT_TRUE(waitForOutcome(0));
    ASSERT_TRUE(shell()->lastError);
    EXPECT_EQ(shell()->lastError->domain(), std::string(NSURLErrorDomain));
    EXPECT_EQ(shell()->lastError->code(), NSURLErrorTimedOut);
    EXPECT_TRUE(checker->lastChecked());
    server().server().release("/us/lookup");
}

// Every bad answer ends in the failure call, with lastChecked set; nothing is detected.
TEST_F(VersionCheckerChecks, BadAnswersEndInTheFailurePath) {
    struct Case {
        const char* name;
        TestAnswer answer;
        std::string expected;  // the failure call, or a prefix of it
    };
    const std::string valid = record("2.0");
    const std::vector<Case> cases = {
        {"not JSON", TestAnswer().withBody("<<not json>>"), "failed "},
        {"empty body", TestAnswer(), "failed "},
        {"a 500 with HTML", TestAnswer().withStatus(500).withBody("<html><body>oops</body></html>"), "failed "},
        {"a top-level array", TestAnswer().withBody("[" + valid + "]"), "failed VersionCheckerErrorDomain 2"},
        {"a top-level string (the strict codec refuses it)", TestAnswer().withBody(R"("results")"), "failed "},
        {"results missing", TestAnswer().withBody(R"({"resultCount": 0})"), "failed VersionCheckerErrorDomain 2"},
        {"results not an array", TestAnswer().withBody(R"({"results": {"bundleId": "com.quillfare.wayminder"}})"),
         "failed VersionCheckerErrorDomain 2"},
        {"results empty", TestAnswer().withBody(R"({"resultCount": 0, "results": []})"),
         "failed VersionCheckerErrorDomain 2"},
        {"the last result not an object",
         TestAnswer().withBody(R"({"results": [{"bundleId": "com.quillfare.wayminder", "version": "2.0"}, 5]})"),
         "failed VersionCheckerErrorDomain 2"},
        {"bundleId a number", TestAnswer().withBody(record("2.0", "1", "7")), "failed VersionCheckerErrorDomain 2"},
        {"another app's bundleId", TestAnswer().withBody(record("2.0", "1", "\"com.example.other\"")),
         "failed VersionCheckerErrorDomain 1"},
        {"version missing", TestAnswer().withBody(R"({"results": [{"bundleId": "com.quillfare.wayminder"}]})"),
         "failed nil"},
        {"version a number",
         TestAnswer().withBody(R"({"results": [{"bundleId": "com.quillfare.wayminder", "version": 2.0}]})"),
         "failed nil"},
    };
    launch("1.9", false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().setLookupAnswer(c.answer);
        shell()->calls.clear();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("VersionCheckerLastChecked");
        testing::internal::CaptureStderr();
        ASSERT_TRUE(check());
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_EQ(shell()->calls.size(), 1u);
        EXPECT_EQ(shell()->calls[0].rfind(c.expected, 0), 0u) << shell()->calls[0];
        EXPECT_NE(log.find("VersionChecker update check failed because"), std::string::npos);
        EXPECT_TRUE(checker->lastChecked());
        EXPECT_FALSE(checker->remoteVersionsDict());
    }
    // A valid answer cut at every offset is never taken for a record.
    for (std::size_t length = 0; length < valid.size(); ++length) {
        SCOPED_TRACE(length);
        server().setLookupAnswer(TestAnswer().withBody(valid.substr(0, length)));
        shell()->calls.clear();
        ASSERT_TRUE(check());
        ASSERT_EQ(shell()->calls.size(), 1u);
        EXPECT_EQ(shell()->calls[0].rfind("failed ", 0), 0u) << shell()->calls[0];
    }
    // And then it checks again, as due.
    server().setLookupAnswer(TestAnswer().withBody(valid));
    shell()->calls.clear();
    ASSERT_TRUE(check());
    EXPECT_EQ(shell()->calls.front(), "did-detect 2.0 Notes of 2.0");
}

TEST_F(VersionCheckerChecks, VerboseLinesOnlyWhenAskedFor) {
    launch("1.9", false, 0);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(check());
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("VersionChecker is checking"), std::string::npos);

    checker->setVerboseLogging(true);
    checker->setAppStoreID(0);  // the first check found it: look up by bundle id again
    testing::internal::CaptureStderr();
    ASSERT_TRUE(check());
    const std::string log = testing::internal::GetCapturedStderr();
    for (const std::string& line :
         {"VersionChecker is checking " + server().baseURL() + "/us/lookup?bundleId=" + kBundleID +
              " for a new app version...",
          std::string("VersionChecker found the app in the store. The App Store ID is 904052407"),
          std::string("VersionChecker found a new version (2.0) of the app in the store. Current version is 1.9")}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin\n" << log;
    }
}

TEST_F(VersionCheckerChecks, VersionsWithLettersFollowTheCheckersOrder) {
    launch("1.0.1", false);
    server().setLookupAnswer(TestAnswer().withBody(record("1.0a")));
    ASSERT_TRUE(check());
    EXPECT_EQ(shell()->calls.front(), "did-detect 1.0a Notes of 1.0a");
}

// The remote notes: a list of versions and their notes fetched beside the store record.
TEST_F(VersionCheckerChecks, RemoteNotes) {
    const std::string plist =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict>)"
        R"(<key>2.0</key><array><string>Seat maps</string><string>Gate alerts</string></array>)"
        R"(<key>2.1</key><string>Not out yet</string><key>1.5</key><string>Old</string></dict></plist>)";
    struct Case {
        const char* name;
        std::string lookup;
        std::string notes;
        uint64_t storeID;
        bool useStoreDetails;
        std::string expected;
    };
    const std::string missing = R"({"resultCount": 0, "results": []})";
    const std::vector<Case> cases = {
        {"entries up to the store's version", record("2.0"), plist, kStoreID, false,
         "did-detect 2.0 Seat maps\nGate alerts"},
        {"no entry for the store's version, option off: the older ones only", record("1.9.5"), plist, kStoreID, false,
         "did-not-detect"},
        {"no entry for the store's version, option on: the store's notes", record("1.9.5"), plist, kStoreID, true,
         "did-detect 1.9.5 Notes of 1.9.5"},
        {"not on the store, no id: the whole list", missing, plist, 0, false,
         "did-detect 2.1 Not out yet\nSeat maps\nGate alerts"},
        // Notes that are no dictionary of versions count as a failed download: the store result stays.
        {"notes not a property list", record("2.0"), "not a plist {", kStoreID, false, "did-detect 2.0 Notes of 2.0"},
        {"notes a list", record("2.0"),
         R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array><string>2.0</string></array></plist>)",
         kStoreID, false, "did-detect 2.0 Notes of 2.0"},
        {"notes unreadable and no store version: the check fails", missing, "not a plist {", 0, false,
         "failed NSCocoaErrorDomain 3840"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server().setLookupAnswer(TestAnswer().withBody(c.lookup));
        server().setRemoteNotes("/notes.plist", c.notes);
        launch("1.9", false, c.storeID);
        checker->setRemoteVersionsPlistURL(NSStr(server().url("/notes.plist")));
        checker->setUseAppStoreDetailsIfNoPlistEntryFound(c.useStoreDetails);
        ASSERT_TRUE(check());
        ASSERT_FALSE(shell()->calls.empty());
        EXPECT_EQ(shell()->calls.front(), c.expected);
        app.reset();
        checker.reset();
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("VersionCheckerIgnoreVersion");
    }
}

// main() calls load() before UIApplicationMain: the checker exists and its launch step runs after
// the delegate has finished launching and set the store id.
TEST_F(VersionCheckerChecks, LoadQueuesTheLaunchStepAfterTheDelegateHasLaunched) {
    VersionChecker::load();
    app = std::make_unique<UITestApp>("VersionCheckerLaunchOrderApp");
    auto delegate = app->delegateAs<LaunchOrderAppDelegate>();
    ASSERT_TRUE(app->waitFor([&] { return delegate->calls.size() >= 2; }, 30));
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"did-finish-launching", "should-check 904052407"}));
    EXPECT_EQ(server().requestCount(), 0u);
    // The shared checker lives on: keep it from checking in later tests.
    VersionChecker::sharedInstance()->setCheckAtLaunch(false);
}

}  // namespace
