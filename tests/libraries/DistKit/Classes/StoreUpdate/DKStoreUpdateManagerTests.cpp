// The store update manager in a store build against the demo store lookup on
// 127.0.0.1: the reference version of a build, the rhythm of the automatic
// checks, the answers it evaluates and those it refuses, the alert and its
// buttons. Each test runs the application on the manual clock.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "CrashReporter/CRKSharedState.h"
#include "DemoAppStoreLookup/DemoAppStoreLookup.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKKitManager.h"
#include "DistKit/DKStoreUpdateManager.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLocale.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace DKStoreUpdateManagerTests {

// The program's bundle (CMakeLists.txt).
constexpr char kBundleIdentifier[] = "com.quillfare.wayminder.store-update";
constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";
const char* const kKeys[] = {"DKStoreUpdateDateOfLastCheck", "DKStoreUpdateLastStoreVersion", "DKStoreUpdateLastUUID",
                             "DKStoreUpdateIgnoredVersion"};

// The program's home and lookup server: the lookup address is read once per process, before the
// first check. As the app's main does first, the crash reporter's shared state is loaded (the
// executable UUID's image reader needs it).
DemoAppStoreLookup& lookupServer() {
    static const crk_error_t loaded = crk_nasync_load_shared_state();
    EXPECT_EQ(loaded, CRK_ESUCCESS);
    static TemporaryHome home;
    static DemoAppStoreLookup server;
    static ScopedEnvironment address("WAYMINDER_STORE_LOOKUP_URL", (server.baseURL() + "/").c_str());
    return server;
}

StoreAppRecord record(const std::string& version) {
    return {kBundleIdentifier, version, "Notes", 42, "https://store.example/app/id42"};
}

id decoded(const std::string& json) { return objectFromJSONData(*NSData::dataWithString(json)); }

std::string answerWith(const std::string& version) { return DemoAppStoreLookup::answerBody({record(version)}); }

class AppDelegate : public UIResponder, public UIApplicationDelegate {};

class RecordingDelegate : public DKStoreUpdateManagerDelegate {
public:
    std::vector<std::string> detected;  // "<version> <store URL>"
    void detectedUpdateFromStoreUpdateManager(DKStoreUpdateManager&, const std::string& newVersion,
                                              const std::shared_ptr<NSURL>& storeURL) override {
        detected.push_back(newVersion + " " + (storeURL ? storeURL->absoluteString()->text() : "nil"));
    }
};

class StoreUpdateTest : public testing::Test {
protected:
    void SetUp() override {
        lookup_ = &lookupServer();
        lookup_->clearLookupAnswer();
        lookup_->setCatalogue({record("2.0")});
        lookup_->clearRequests();
        NSUserDefaults::resetStandardUserDefaults();
        defaults_ = NSUserDefaults::standardUserDefaults();
        for (const char* key : kKeys) defaults_->removeObjectForKey(key);
        (void)defaults_->synchronize();
        static std::once_flag once;
        std::call_once(once, [] {
            NSRegisterClass({.name = "DKStoreUpdateTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AppDelegate>();
                             }});
        });
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(400000000);
        app_ = std::make_unique<UITestApp>("DKStoreUpdateTestsDelegate", options);
        delegate_ = std::make_shared<RecordingDelegate>();
    }

    void TearDown() override {
        manager_.reset();
        app_.reset();
    }

    std::shared_ptr<DKStoreUpdateManager> makeManager(bool storeBuild = true, bool enabled = true) {
        manager_ = DKKitBaseManager::create<DKStoreUpdateManager>(std::string(kAppIdentifier), storeBuild);
        manager_->setEnableStoreUpdateManager(enabled);
        manager_->setCurrentLocale(NSLocale::localeWithLocaleIdentifier("de_DE"));
        manager_->setDelegate(delegate_);
        return manager_;
    }

    // A check now; waits until its answer has been handled.
    void checkNow() {
        manager_->checkForUpdate();
        ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));
    }

    std::shared_ptr<UIAlertView> visibleAlert() const {
        return app_->find<UIAlertView>([](const UIAlertView& view) { return view.isVisible(); });
    }

    std::optional<std::string> stored(const char* key) const {
        const auto text = as<NSString>(defaults_->objectForKey(key));
        if (!text) return std::nullopt;
        return text->text();
    }

    std::vector<std::string> openedURLs() const {
        std::vector<std::string> urls;
        for (const auto& url : app_->application()->openedURLs()) urls.push_back(url->absoluteString()->text());
        return urls;
    }

    DemoAppStoreLookup* lookup_ = nullptr;
    std::shared_ptr<NSUserDefaults> defaults_;
    std::unique_ptr<UITestApp> app_;
    std::shared_ptr<RecordingDelegate> delegate_;
    std::shared_ptr<DKStoreUpdateManager> manager_;
};

// MARK: - The reference version and the comparison

TEST_F(StoreUpdateTest, HasNewVersionComparesWithTheReferenceOfThisBuild) {
    struct Case {
        const char* name;
        std::optional<std::string> reference;
        std::optional<std::string> referenceUUID;  // nullopt: the running build's
        std::optional<std::string> ignored;
        std::string answer;
        bool expected;
        std::optional<std::string> referenceAfter;
    };
    const std::vector<Case> cases = {
        {"first check records", std::nullopt, std::nullopt, std::nullopt, answerWith("2.0"), false, "2.0"},
        {"first check, store far ahead", std::nullopt, std::nullopt, std::nullopt, answerWith("9.0"), false, "9.0"},
        {"same version", "2.0", std::nullopt, std::nullopt, answerWith("2.0"), false, "2.0"},
        {"greater", "2.0", std::nullopt, std::nullopt, answerWith("2.1"), true, "2.0"},
        {"numeric parts", "1.9", std::nullopt, std::nullopt, answerWith("1.10"), true, "1.9"},
        {"older", "2.1", std::nullopt, std::nullopt, answerWith("2.0"), false, "2.1"},
        {"cut before letters", "1.0.1", std::nullopt, std::nullopt, answerWith("1.0a"), false, "1.0.1"},
        {"ignored", "2.0", std::nullopt, "2.1", answerWith("2.1"), false, "2.0"},
        {"ignored another", "2.0", std::nullopt, "2.1", answerWith("2.2"), true, "2.0"},
        {"another build", "2.0", "another-build", std::nullopt, answerWith("2.1"), false, "2.1"},
        {"no version", std::nullopt, std::nullopt, std::nullopt,
         R"({"results": [{"trackViewUrl": "https://store.example/app/id42"}]})", false, std::nullopt},
        {"no page", "2.0", std::nullopt, std::nullopt, R"({"results": [{"version": "2.1"}]})", false, "2.0"},
        {"version a number", std::nullopt, std::nullopt, std::nullopt,
         R"({"results": [{"version": 2.1, "trackViewUrl": "u"}]})", false, std::nullopt},
        {"first result only", "2.0", std::nullopt, std::nullopt,
         R"({"results": [{"version": "2.0", "trackViewUrl": "u"}, {"version": "3.0", "trackViewUrl": "v"}]})", false,
         "2.0"},
    };
    makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* key : kKeys) defaults_->removeObjectForKey(key);
        if (c.reference) {
            defaults_->setObjectForKey(NSStr(*c.reference), "DKStoreUpdateLastStoreVersion");
            defaults_->setObjectForKey(NSStr(c.referenceUUID.value_or(manager_->currentUUID())),
                                       "DKStoreUpdateLastUUID");
        }
        if (c.ignored) defaults_->setObjectForKey(NSStr(*c.ignored), "DKStoreUpdateIgnoredVersion");
        EXPECT_EQ(manager_->hasNewVersion(decoded(c.answer)), c.expected);
        EXPECT_FALSE(manager_->didLastCheckFail());
        EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), c.referenceAfter);
        if (c.referenceAfter) {
            EXPECT_EQ(stored("DKStoreUpdateLastUUID"), manager_->currentUUID());
        }
    }
}

// Answers without a first result fail the check and record nothing; a reference of another type
// counts as none.
TEST_F(StoreUpdateTest, HasNewVersionFailsWithoutResults) {
    makeManager();
    for (const char* answer :
         {R"([1])", R"("text")", R"({})", R"({"results": {}})", R"({"results": []})", R"({"results": "2.0"})"}) {
        SCOPED_TRACE(answer);
        EXPECT_FALSE(manager_->hasNewVersion(decoded(answer)));
        EXPECT_TRUE(manager_->didLastCheckFail());
        EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), std::nullopt);
    }
    // A first result that is no object holds no version: not failed, nothing recorded.
    EXPECT_FALSE(manager_->hasNewVersion(decoded(R"({"results": [7]})")));
    EXPECT_FALSE(manager_->didLastCheckFail());
    EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), std::nullopt);

    defaults_->setObjectForKey(NSNumber::numberWithDouble(3.0), "DKStoreUpdateLastStoreVersion");
    EXPECT_EQ(manager_->lastStoreVersion(), std::nullopt);
    EXPECT_FALSE(manager_->hasNewVersion(decoded(answerWith("2.0"))));
    EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), "2.0");
}

// MARK: - The rhythm

TEST_F(StoreUpdateTest, AutomaticChecksFollowTheSetting) {
    struct Case {
        std::int64_t setting;
        double ageInHours;  // negative: a date in the future
        bool due;
    };
    const std::vector<Case> cases = {
        {DKStoreUpdateCheckDaily, 23, false},
        {DKStoreUpdateCheckDaily, 24, true},
        {DKStoreUpdateCheckDaily, -25, true},
        {DKStoreUpdateCheckWeekly, 24 * 7 - 1, false},
        {DKStoreUpdateCheckWeekly, 24 * 7, true},
        {DKStoreUpdateCheckManually, 24 * 365, false},
        {-1, 24 * 365, false},
    };
    makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " after " + std::to_string(c.ageInHours) + " h");
        manager_->setUpdateSetting(c.setting);
        manager_->setLastCheck(NSDate::dateWithTimeIntervalSinceNow(-c.ageInHours * 3600));
        EXPECT_EQ(manager_->shouldAutoCheckForUpdates(), c.due);
    }
}

// The start reads the stored date (the distant past without one, so the first check is due at
// once); an activation checks 1.0 s later only when the rhythm says so; the setting 2 never
// checks by itself, a manual check still does.
TEST_F(StoreUpdateTest, ActivationsCheckWhenDue) {
    makeManager()->startManager();
    EXPECT_TRUE(manager_->lastCheck()->isEqualToDate(NSDate::distantPast().get()));
    app_->advance(0.9);
    EXPECT_EQ(lookup_->requestCount(), 0u);
    app_->advance(0.1);
    ASSERT_TRUE(app_->waitFor([&] { return lookup_->requestCount() == 1 && !manager_->isCheckInProgress(); }, 20));
    const auto request = lookup_->requests()[0];
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, std::string("/lookup?bundleId=") + kBundleIdentifier + "&country=DE");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
    const auto checked = as<NSDate>(defaults_->objectForKey("DKStoreUpdateDateOfLastCheck"));
    ASSERT_TRUE(checked);
    EXPECT_TRUE(checked->isEqualToDate(manager_->lastCheck().get()));

    // Checked six days ago: an activation does not check. Eight days ago: due, also when the kit
    // says the network is back.
    manager_->setLastCheck(NSDate::dateWithTimeIntervalSinceNow(-6 * 86400));
    app_->background();
    app_->foreground();
    app_->advance(2.0);
    EXPECT_EQ(lookup_->requestCount(), 1u);
    manager_->setLastCheck(NSDate::dateWithTimeIntervalSinceNow(-8 * 86400));
    NSNotificationCenter::defaultCenter()->postNotificationName(DKKitNetworkDidBecomeReachable, nullptr);
    app_->advance(1.0);
    ASSERT_TRUE(app_->waitFor([&] { return lookup_->requestCount() == 2 && !manager_->isCheckInProgress(); }, 20));

    manager_->setUpdateSetting(DKStoreUpdateCheckManually);
    manager_->setLastCheck(NSDate::distantPast());
    app_->background();
    app_->foreground();
    app_->advance(2.0);
    EXPECT_EQ(lookup_->requestCount(), 2u);
    checkNow();
    EXPECT_EQ(lookup_->requestCount(), 3u);

    // Gone, the manager hears no more notices.
    manager_.reset();
    app_->background();
    app_->foreground();
    app_->advance(2.0);
    EXPECT_EQ(lookup_->requestCount(), 3u);
}

// Through the kit, enabled in a store build: the kit starts the manager 0.5 s after its own start
// and the activation's check follows 1.0 s later; it records the reference and shows nothing.
TEST_F(StoreUpdateTest, TheKitStartsItWhenEnabled) {
    const auto kit = DKKitManager::makeWithComponents(DKKitManagerComponents::standard());
    ASSERT_TRUE(kit->isAppStoreEnvironment());
    kit->configureWithIdentifier(std::string(kAppIdentifier));
    kit->setDisableCrashManager(true);
    kit->setDisableFeedbackManager(true);
    kit->setEnableStoreUpdateManager(true);
    const auto manager = kit->storeUpdateManager();
    ASSERT_TRUE(manager);
    manager->setCountryCode(std::string("de"));
    kit->startManager();
    app_->advance(1.4);
    EXPECT_EQ(lookup_->requestCount(), 0u);
    app_->advance(0.1);
    ASSERT_TRUE(app_->waitFor([&] { return lookup_->requestCount() == 1 && !manager->isCheckInProgress(); }, 20));
    EXPECT_EQ(lookup_->requests()[0].target, std::string("/lookup?bundleId=") + kBundleIdentifier + "&country=de");
    EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), "2.0");
    EXPECT_FALSE(manager->isUpdateAvailable());
    EXPECT_FALSE(visibleAlert());
}

// Outside a store build, or while not enabled, nothing starts and nothing is sent.
TEST_F(StoreUpdateTest, WorksOnlyInAnEnabledStoreBuild) {
    for (const auto& [storeBuild, enabled] : {std::pair{false, true}, std::pair{true, false}}) {
        SCOPED_TRACE(std::to_string(storeBuild) + std::to_string(enabled));
        makeManager(storeBuild, enabled)->startManager();
        EXPECT_TRUE(manager_->shouldCancelProcessing());
        EXPECT_EQ(manager_->lastCheck(), nullptr);
        manager_->checkForUpdate();
        manager_->didBecomeActiveActions();
        app_->advance(2.0);
        EXPECT_FALSE(manager_->isCheckInProgress());
    }
    EXPECT_EQ(lookup_->requestCount(), 0u);
}

// The country: the one set, else the locale's; without either there is no request.
TEST_F(StoreUpdateTest, TheCountryComesFromTheSettingOrTheLocale) {
    makeManager();
    manager_->setCountryCode(std::string("fr"));
    checkNow();
    manager_->setCountryCode(std::nullopt);
    manager_->setCurrentLocale(NSLocale::localeWithLocaleIdentifier("en"));
    manager_->checkForUpdate();
    EXPECT_FALSE(manager_->isCheckInProgress());
    app_->advance(1.0);
    const auto requests = lookup_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, std::string("/lookup?bundleId=") + kBundleIdentifier + "&country=fr");
}

// A check under way keeps a second one from starting; a stalled lookup ends with the request's
// 10 s time-out as a failed check.
TEST_F(StoreUpdateTest, OneCheckAtATimeAndATimeOut) {
    lookup_->setLookupAnswer(TestAnswer().withHold());
    makeManager();
    manager_->checkForUpdate();
    ASSERT_TRUE(lookup_->waitForRequest(1));
    manager_->checkForUpdate();
    EXPECT_TRUE(manager_->isCheckInProgress());
    app_->advance(9.0);
    EXPECT_TRUE(manager_->isCheckInProgress());
    app_->advance(1.5);
    ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));
    EXPECT_TRUE(manager_->didLastCheckFail());
    EXPECT_EQ(lookup_->requestCount(), 1u);
    EXPECT_TRUE(manager_->lastCheck() == nullptr);
    lookup_->server().release("/lookup");
}

// MARK: - Answers

// Every answer ends the check without an alert; the date moves only when the answer was JSON,
// and the check fails without a result or on a transfer error.
TEST_F(StoreUpdateTest, BadAnswersEndTheCheckQuietly) {
    struct Case {
        const char* name;
        TestAnswer answer;
        bool dateMoves;
        bool failed;
    };
    const std::vector<Case> cases = {
        {"not JSON", TestAnswer().withBody("{\"results\": ["), false, false},
        {"500 with HTML", TestAnswer().withStatus(500).withBody("<html><b>busy</b></html>"), false, false},
        {"empty", TestAnswer(), false, false},
        {"not UTF-8", TestAnswer().withBody("{\"results\": \"\xff\xfe\"}"), false, false},
        {"array", TestAnswer().withBody("[]"), true, true},
        {"no results", TestAnswer().withBody(R"({"resultCount": 0})"), true, true},
        {"empty results", TestAnswer().withBody(DemoAppStoreLookup::answerBody({})), true, true},
        {"version of another type", TestAnswer().withBody(R"({"results": [{"version": [], "trackViewUrl": "u"}]})"),
         true, false},
        {"connection reset", TestAnswer().withBody(answerWith("2.0")).withResetAfter(5), false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        makeManager();
        defaults_->setObjectForKey(NSStr("1.0"), "DKStoreUpdateLastStoreVersion");
        defaults_->setObjectForKey(NSStr(manager_->currentUUID()), "DKStoreUpdateLastUUID");
        const auto before = NSDate::dateWithTimeIntervalSinceNow(-3600);
        manager_->setLastCheck(before);
        app_->advance(1.0);
        lookup_->setLookupAnswer(c.answer);
        checkNow();
        EXPECT_EQ(manager_->lastCheck() != before, c.dateMoves);
        EXPECT_EQ(manager_->didLastCheckFail(), c.failed);
        EXPECT_FALSE(manager_->isUpdateAvailable());
        EXPECT_FALSE(visibleAlert());
        EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), "1.0");
    }
    EXPECT_TRUE(delegate_->detected.empty());
}

// A gzip answer is decoded; every cut of a valid answer is refused without a trace.
TEST_F(StoreUpdateTest, AnswersAreDecodedAndCutAnswersRefused) {
    makeManager();
    lookup_->setLookupAnswer(TestAnswer().withGzip().withBody(answerWith("2.0")));
    checkNow();
    EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), "2.0");

    const std::string answer = answerWith("2.1");
    const auto before = manager_->lastCheck();
    for (std::size_t length = 0; length < answer.size(); ++length) {
        ASSERT_FALSE(manager_->processStoreResponseWithString(answer.substr(0, length))) << length;
    }
    EXPECT_FALSE(manager_->processStoreResponseWithString(std::nullopt));
    EXPECT_EQ(manager_->lastCheck(), before);
    EXPECT_FALSE(visibleAlert());
    EXPECT_TRUE(delegate_->detected.empty());
}

// MARK: - The alert

// The first check records the reference and shows nothing; a later, greater store version tells
// the delegate and raises the alert; Show opens the store page and ignores that version.
TEST_F(StoreUpdateTest, ANewerStoreVersionRaisesTheAlert) {
    makeManager();
    checkNow();
    EXPECT_EQ(stored("DKStoreUpdateLastStoreVersion"), "2.0");
    EXPECT_FALSE(visibleAlert());

    lookup_->setCatalogue({record("2.1")});
    checkNow();
    EXPECT_TRUE(manager_->isUpdateAvailable());
    EXPECT_EQ(delegate_->detected, std::vector<std::string>{"2.1 https://store.example/app/id42"});
    const auto alert = visibleAlert();
    ASSERT_TRUE(alert);
    // The kit's own texts (DistKit.strings).
    EXPECT_EQ(alert->title()->text(), "Update Available");
    EXPECT_EQ(alert->message()->text(), "Version 2.1 is available.");
    ASSERT_EQ(alert->numberOfButtons(), 3);
    EXPECT_EQ(alert->cancelButtonIndex(), 0);
    const std::vector<std::string> titles = {alert->buttonTitleAtIndex(0)->text(), alert->buttonTitleAtIndex(1)->text(),
                                             alert->buttonTitleAtIndex(2)->text()};
    EXPECT_EQ(titles, (std::vector<std::string>{"Ignore", "Remind Me", "Show"}));

    // One alert at a time: a check while it shows raises no second one (it would stay after this one goes).
    checkNow();
    EXPECT_EQ(delegate_->detected.size(), 2u);
    alert->dismissWithClickedButtonIndex(2, false);
    app_->advance(0.5);
    EXPECT_FALSE(manager_->isUpdateAlertShowing());
    EXPECT_FALSE(visibleAlert());
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"https://store.example/app/id42"});
    EXPECT_EQ(stored("DKStoreUpdateIgnoredVersion"), "2.1");
    checkNow();
    EXPECT_FALSE(manager_->isUpdateAvailable());
    EXPECT_FALSE(visibleAlert());
}

// Ignore and Show keep the version from coming back; Remind Me brings it back at the next check.
TEST_F(StoreUpdateTest, TheButtonsDecideWhetherTheVersionComesBack) {
    struct Case {
        long button;
        bool comesBack;
        std::vector<std::string> opened;
    };
    const std::vector<Case> cases = {
        {0, false, {}},
        {1, true, {}},
        {2, false, {"https://store.example/app/id42"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // A fresh application and state for each button.
        TearDown();
        SetUp();
        defaults_->setObjectForKey(NSStr("2.0"), "DKStoreUpdateLastStoreVersion");
        makeManager();
        defaults_->setObjectForKey(NSStr(manager_->currentUUID()), "DKStoreUpdateLastUUID");
        lookup_->setCatalogue({record("2.1")});
        checkNow();
        auto alert = visibleAlert();
        ASSERT_TRUE(alert);
        alert->dismissWithClickedButtonIndex(c.button, false);
        app_->advance(0.5);
        EXPECT_EQ(openedURLs(), c.opened);
        checkNow();
        EXPECT_EQ(manager_->isUpdateAvailable(), c.comesBack);
        EXPECT_EQ(visibleAlert() != nullptr, c.comesBack);
    }
}

// Show without a store page that is a URL opens nothing, but still ignores the version.
TEST_F(StoreUpdateTest, ShowWithoutAPageOpensNothing) {
    defaults_->setObjectForKey(NSStr("2.0"), "DKStoreUpdateLastStoreVersion");
    makeManager();
    defaults_->setObjectForKey(NSStr(manager_->currentUUID()), "DKStoreUpdateLastUUID");
    lookup_->setLookupAnswer(TestAnswer().withBody(R"({"results": [{"version": "2.1", "trackViewUrl": ""}]})"));
    checkNow();
    EXPECT_EQ(delegate_->detected, std::vector<std::string>{"2.1 nil"});
    const auto alert = visibleAlert();
    ASSERT_TRUE(alert);
    alert->dismissWithClickedButtonIndex(2, false);
    app_->advance(0.5);
    EXPECT_TRUE(openedURLs().empty());
    EXPECT_EQ(stored("DKStoreUpdateIgnoredVersion"), "2.1");
}

// With the alert off, a detected update reaches the delegate once and is then ignored.
TEST_F(StoreUpdateTest, WithoutTheAlertTheDelegateHearsOnce) {
    defaults_->setObjectForKey(NSStr("2.0"), "DKStoreUpdateLastStoreVersion");
    makeManager();
    defaults_->setObjectForKey(NSStr(manager_->currentUUID()), "DKStoreUpdateLastUUID");
    manager_->setUpdateUIEnabled(false);
    lookup_->setCatalogue({record("2.1")});
    checkNow();
    checkNow();
    EXPECT_EQ(delegate_->detected, std::vector<std::string>{"2.1 https://store.example/app/id42"});
    EXPECT_FALSE(visibleAlert());
    EXPECT_EQ(stored("DKStoreUpdateIgnoredVersion"), "2.1");
}

}  // namespace DKStoreUpdateManagerTests
