// The kit manager: the identifier check, store and test builds, the choice of
// the beta or live identifier, the main-thread check, the start check on the
// first run-loop pass, the components' creation, start order and delays,
// delegates and server addresses, the user values in the keychain, and the
// library record.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSRunLoopClock.h"
#include "KitManagerTestSupport.h"
#include "Security/SecItem.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Watchdog.h"

// Exercises the kit manager through recording components, which write their creation and start
// into a shared journal, and through captured log lines. Time comes from a manual clock, so
// delayed starts and the start check happen when a test advances it and can be compared exactly.
// The usual path is to scope a main bundle where the build matters, make a manager, configure it,
// set its switches, mark the journal's origin, start it and advance the clock. The ping tests add
// a local TLS service and run the real run loop until the answer has been logged.
extern "C" const unsigned char __start_dk_kit_library_info[];
// The linker defines a __start_ and a __stop_ symbol for a section whose name is a valid C
// identifier. Declared as arrays, the names stand for the addresses themselves, so subtracting the
// first from the second gives the section's size in bytes.
extern "C" const unsigned char __stop_dk_kit_library_info[];

namespace dk_kit_manager_tests {

using kit_manager_test::Journal;
using kit_manager_test::kitKeychainItem;
using kit_manager_test::LogCapture;
using kit_manager_test::recordingComponents;
using kit_manager_test::ScopedDebugLog;
using kit_manager_test::ScopedMainBundle;
using Lines = std::vector<std::string>;
using Events = std::vector<std::string>;

// Exactly 32 lower-case hex digits. The sending line's pattern in the ping tests spells this value
// out, so both have to change together.
const std::string kValid = "0123456789abcdef0123456789abcdef";
// Just as valid as kValid but different from it, so a test can tell which of the beta and live
// identifiers came into use.
const std::string kOtherValid = "fedcba9876543210fedcba9876543210";
const std::string kAppIdentifierError =
    "[DistKit] ERROR: The app identifier is invalid! Please use the the distribution service app identifier you "
    "find on the apps website of the distribution service! The SDK is disabled!";
const std::string kLiveIdentifierWarning =
    "[DistKit] WARNING: The liveIdentifier is invalid! The SDK will be disabled when deployed to the App Store "
    "without setting a valid app identifier!";
const std::string kStartCheckError =
    "[DistKit] ERROR: You did not call [[DKKitManager sharedKitManager] startManager] to startup the DistKit! "
    "Please do so after setting up all properties. The SDK is NOT running.";
// Lacks the "[DistKit]" prefix of the other messages. Captured lines are compared whole, so the
// text here has to match to the character.
const std::string kThreadError = "ERROR: DistKit has to be setup on the main thread!";

// Answers shouldUseLiveIdentifierForKitManager as told; every other operation is left out.
class LiveChoosingDelegate : public DKKitManagerDelegate {
public:
    explicit LiveChoosingDelegate(bool useLive) : useLive_(useLive) {}
    std::optional<bool> shouldUseLiveIdentifierForKitManager(const std::shared_ptr<DKKitManager>&) override {
        return useLive_;
    }

private:
    bool useLive_;
};

// The common fixture: a fresh home for the keychain, a manual clock and one journal per test. All
// managers a test makes through make() write to that same journal, which is why looping tests
// clear it between cases.
class KitManager : public TemporaryHomeTest {
protected:
    void SetUp() override {
        TemporaryHomeTest::SetUp();
        clock_ = std::make_unique<NSManualClock>();
        // The journal receives a plain pointer and does not own the clock, so the clock has to
        // exist first.
        journal_ = std::make_shared<Journal>(clock_.get());
    }
    void TearDown() override {
        {
            // Pending start checks and delayed starts run now, not in a later test.
            LogCapture discarded;
            // The longest delay tested is the feedback manager's 1.0 second, so 2 seconds reach
            // whatever a test left pending.
            clock_->advance(2);
        }
        // The clock goes after the last advance and before the base teardown, the reverse of the
        // order in SetUp.
        clock_.reset();
        TemporaryHomeTest::TearDown();
    }
    // Makes a new manager at each call instead of using the shared one, so switches, delegates and
    // the once-only update start do not carry over from case to case.
    std::shared_ptr<DKKitManager> make() { return DKKitManager::makeWithComponents(recordingComponents(journal_)); }
    // The manager configured with a valid identifier, its creation entries cleared.
    std::shared_ptr<DKKitManager> configured() {
        auto manager = make();
        manager->configureWithIdentifier(kValid);
        // Configuration journals four "init" entries. With them gone, a later comparison of the
        // whole journal sees starts alone.
        journal_->events.clear();
        return manager;
    }

    std::unique_ptr<NSManualClock> clock_;
    std::shared_ptr<Journal> journal_;
};

// The first check proves that the keychain begins empty, so the id must come from the first
// manager. The second manager then has to read the same id back instead of making another.
TEST_F(KitManager, CreationKeepsTheAnonymousInstallationIdOfTheKeychain) {
    ASSERT_FALSE(kitKeychainItem("appAnonID"));
    const auto first = make()->installString();
    ASSERT_TRUE(first);
    ASSERT_TRUE(kitKeychainItem("appAnonID"));
    EXPECT_EQ(kitKeychainItem("appAnonID")->value, *first);
    EXPECT_EQ(make()->installString(), first);
}

TEST_F(KitManager, OnlyThirtyTwoLowerCaseHexDigitsEnableTheKit) {
    struct Case {
        std::optional<std::string> identifier;
        bool valid;
    };
    // Each rejected value breaks the rule in one way: an upper-case last digit, 31 digits, 33
    // digits, a "g" outside the hex range, an empty string and no string at all.
    const Case cases[] = {
        {kValid, true},
        {"0123456789abcdef0123456789abcdeF", false},
        {"0123456789abcdef0123456789abcde", false},
        {"0123456789abcdef0123456789abcdef0", false},
        {"0123456789abcdef0123456789abcdeg", false},
        {"", false},
        {std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.value_or("nil"));
        // The clock does not move inside this loop, so the delayed starts of the valid first case
        // stay pending and cannot show up in the journal of the cases after it.
        journal_->events.clear();
        journal_->setOrigin();
        auto manager = make();
        LogCapture capture;
        manager->configureWithIdentifier(c.identifier);
        manager->startManager();
        // An invalid identifier is reported once, by the configuration. The startManager call that
        // follows does nothing and adds no second line.
        EXPECT_EQ(capture.lines(), c.valid ? Lines{} : Lines{kAppIdentifierError});
        EXPECT_EQ(manager->crashManager() != nullptr, c.valid);
        EXPECT_EQ(manager->updateManager() != nullptr, c.valid);
        EXPECT_EQ(manager->storeUpdateManager() != nullptr, c.valid);
        EXPECT_EQ(manager->feedbackManager() != nullptr, c.valid);
        if (c.valid) {
            // Made in this order, each through both creation phases, and the crash manager started at once.
            EXPECT_EQ(journal_->events,
                      (Events{"crash init nil", "update init nil", "store init nil", "feedback init nil",
                              "crash start +0.0 " + DKKitBaseManager::defaultServerURL()}));
            EXPECT_EQ(manager->crashManager()->appIdentifier(), kValid);
            // No bundle is scoped in this test, so this also shows that the fixture's default
            // surroundings count as a test build.
            EXPECT_FALSE(manager->crashManager()->isAppStoreEnvironment());
        } else {
            EXPECT_EQ(journal_->events, Events{});
        }
    }
}

TEST_F(KitManager, AStoreBuildIsABundleWithoutAProvisioningProfile) {
    for (const bool provisioned : {true, false}) {
        SCOPED_TRACE(provisioned ? "provisioned" : "not provisioned");
        // The bundle is in place before the manager is made. The result is then checked on the
        // manager and on a component it created, so the two cannot disagree unnoticed.
        ScopedMainBundle bundle(provisioned);
        auto manager = make();
        EXPECT_EQ(manager->isAppStoreEnvironment(), !provisioned);
        manager->configureWithIdentifier(kValid);
        EXPECT_EQ(manager->feedbackManager()->isAppStoreEnvironment(), !provisioned);
    }
}

TEST_F(KitManager, TheIdentifierInUseIsBetaOrLiveByDelegateAndBuild) {
    struct Case {
        const char* name;
        bool provisioned;
        std::optional<bool> delegateAnswer;  // nullopt: a delegate that answers nothing
        std::optional<std::string> live;
        std::optional<std::string> inUse;  // nullopt: no components
        Lines lines;
    };
    const std::string invalidLive = "not-a-live-identifier";
    // A test build uses the beta identifier unless the delegate answers true. A store build uses
    // the live one even when the delegate answers false. An invalid live identifier is warned
    // about in test builds and passes silently in store builds, where it leaves the manager
    // without components. In the last case both checks fail, and the live identifier's warning
    // comes before the identifier error.
    const Case cases[] = {
        {"test build, invalid live", true, std::nullopt, invalidLive, kValid, {kLiveIdentifierWarning}},
        {"test build, valid live", true, std::nullopt, kOtherValid, kValid, {}},
        {"test build, delegate asks for live", true, true, kOtherValid, kOtherValid, {}},
        {"test build, delegate says no", true, false, kOtherValid, kValid, {}},
        {"store build, valid live", false, std::nullopt, kOtherValid, kOtherValid, {}},
        {"store build, delegate says no", false, false, kOtherValid, kOtherValid, {}},
        {"store build, invalid live", false, std::nullopt, invalidLive, std::nullopt, {}},
        {"test build, live asked for but invalid",
         true,
         true,
         invalidLive,
         std::nullopt,
         {kLiveIdentifierWarning, kAppIdentifierError}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMainBundle bundle(c.provisioned);
        auto manager = make();
        // This local pointer keeps the delegate alive for the checks below, because the manager
        // holds it weakly. The plain base class serves as the delegate that gives no answer.
        std::shared_ptr<DKKitManagerDelegate> delegate = c.delegateAnswer
                                                             ? std::make_shared<LiveChoosingDelegate>(*c.delegateAnswer)
                                                             : std::make_shared<DKKitManagerDelegate>();
        LogCapture capture;
        manager->configureWithBetaIdentifier(kValid, c.live, delegate);
        EXPECT_EQ(capture.lines(), c.lines);
        EXPECT_EQ(manager->delegate(), delegate);
        if (c.inUse) {
            ASSERT_TRUE(manager->crashManager());
            EXPECT_EQ(manager->crashManager()->appIdentifier(), c.inUse);
        } else {
            EXPECT_FALSE(manager->crashManager());
        }
    }
}

TEST_F(KitManager, ConfigurationAndStartOffTheMainThreadDoNothing) {
    for (const bool provisioned : {true, false}) {
        SCOPED_TRACE(provisioned ? "test build" : "store build");
        ScopedMainBundle bundle(provisioned);
        auto manager = make();
        LogCapture capture;
        // Joined at once, so the manager is never used by two threads at the same time; the test
        // is about which thread calls, not about races.
        std::thread([&] { manager->configureWithIdentifier(kValid); }).join();
        EXPECT_FALSE(manager->crashManager());
        // The identifier passed its check, but there is nothing to start.
        manager->startManager();
        // Two seconds pass the start check and every start delay, which shows that the rejected
        // configuration left nothing scheduled.
        clock_->advance(2);
        EXPECT_EQ(journal_->events, Events{});

        manager->configureWithIdentifier(kValid);
        journal_->events.clear();
        std::thread([&] { manager->startManager(); }).join();
        EXPECT_EQ(journal_->events, Events{});
        // One line for the configuration and one for the start, each from its own thread. The
        // clock is not advanced after the second configuration, so no start-check line can be
        // among them.
        EXPECT_EQ(capture.lines(), provisioned ? (Lines{kThreadError, kThreadError}) : Lines{});
    }
}

TEST_F(KitManager, TheStartCheckComplainsOnTheFirstRunLoopPassOfAnUnstartedTestBuild) {
    struct Case {
        const char* name;
        bool provisioned;
        std::optional<std::string> identifier;
        bool start;
        bool complains;
    };
    // Three conditions must meet for a complaint: a test build, a valid identifier and no
    // startManager call. Each of the other rows removes one of them.
    const Case cases[] = {
        {"test build, not started", true, kValid, false, true},
        {"test build, started", true, kValid, true, false},
        {"test build, invalid identifier", true, "ABC", false, false},
        {"store build, not started", false, kValid, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMainBundle bundle(c.provisioned);
        LogCapture capture;
        auto manager = make();
        manager->configureWithIdentifier(c.identifier);
        if (c.start) manager->startManager();
        // The invalid identifier "ABC" has already printed its own error here. Counting the lines
        // so far lets the checks below drop it: one line before, one line erased, none left over
        // from the start check.
        const auto before = capture.linesSoFar();
        // Advancing by zero runs what is due now without letting time pass, which amounts to a
        // single run-loop pass.
        clock_->advance(0);
        const auto afterFirstPass = capture.linesSoFar();
        clock_->advance(5);
        auto lines = capture.lines();
        // What configuration printed comes first; the check adds its line at the first pass, once.
        lines.erase(lines.begin(), lines.begin() + static_cast<long>(before.size()));
        EXPECT_EQ(lines, c.complains ? Lines{kStartCheckError} : Lines{});
        // All the added lines must have come in the first pass. For the complaining case that is 1
        // - 0 = 1, and the 5 further seconds add nothing.
        EXPECT_EQ(afterFirstPass.size() - before.size(), lines.size());
    }
}

TEST_F(KitManager, ComponentsStartInOrderWithTheirDelays) {
    struct Case {
        const char* name;
        bool provisioned;
        bool disableCrash, enableStore, disableFeedback, disableUpdate;
        Events starts;
    };
    const std::string d = DKKitBaseManager::defaultServerURL();
    // The flags are positional: provisioned, disableCrash, enableStore, disableFeedback,
    // disableUpdate. The store and update managers share the 0.5 second delay, and the store
    // manager comes first. In the store build the update manager does not start although it is not
    // disabled.
    const Case cases[] = {
        {"defaults",
         true,
         false,
         false,
         false,
         false,
         {"crash start +0.0 " + d, "update start +0.5 " + d, "feedback start +1.0 " + d}},
        {"store update enabled",
         true,
         false,
         true,
         false,
         false,
         {"crash start +0.0 " + d, "store start +0.5 " + d, "update start +0.5 " + d, "feedback start +1.0 " + d}},
        {"crash disabled", true, true, false, false, false, {"update start +0.5 " + d, "feedback start +1.0 " + d}},
        {"feedback disabled", true, false, false, true, false, {"crash start +0.0 " + d, "update start +0.5 " + d}},
        {"update disabled", true, false, false, false, true, {"crash start +0.0 " + d, "feedback start +1.0 " + d}},
        {"store build",
         false,
         false,
         true,
         false,
         false,
         {"crash start +0.0 " + d, "store start +0.5 " + d, "feedback start +1.0 " + d}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedMainBundle bundle(c.provisioned);
        journal_->events.clear();
        auto manager = configured();
        manager->setDisableCrashManager(c.disableCrash);
        manager->setEnableStoreUpdateManager(c.enableStore);
        manager->setDisableFeedbackManager(c.disableFeedback);
        manager->setDisableUpdateManager(c.disableUpdate);
        // The switches reach the components as soon as they are set on the manager, before any
        // start. This holds because configuration has already created the components.
        EXPECT_EQ(manager->storeUpdateManager()->isStoreUpdateManagerEnabled(), c.enableStore);
        EXPECT_EQ(manager->feedbackManager()->isFeedbackManagerDisabled(), c.disableFeedback);
        EXPECT_EQ(manager->updateManager()->isUpdateManagerDisabled(), c.disableUpdate);
        // Offsets count from this point. The clock is not rewound between cases and each one
        // advances it by 1.49 seconds, so with the old origin the second case's crash start would
        // no longer read +0.0.
        journal_->setOrigin();
        manager->startManager();
        // Only the crash manager has started when startManager returns.
        EXPECT_EQ(journal_->events, c.disableCrash ? Events{} : Events{"crash start +0.0 " + d});
        // Stops just short of the 0.5 second delay, so the count must not have changed yet.
        clock_->advance(0.49);
        EXPECT_EQ(journal_->events.size(), c.disableCrash ? 0u : 1u);
        // Brings the total to 1.49 seconds, past both delays. The entries still read +0.5 and +1.0
        // because the clock halts at each due time on its way and does not jump straight to the
        // end.
        clock_->advance(1.0);
        EXPECT_EQ(journal_->events, c.starts);
    }
}

TEST_F(KitManager, TheUpdateManagerStartsOncePerManagerTheOthersAtEveryStart) {
    auto manager = configured();
    journal_->setOrigin();
    manager->startManager();
    clock_->advance(0.2);
    manager->startManager();
    clock_->advance(2);
    const std::string d = DKKitBaseManager::defaultServerURL();
    // The second start comes at 0.2 seconds. The crash manager therefore starts at 0.0 and 0.2 and
    // the feedback manager at 1.0 and 1.0 + 0.2 = 1.2, while the update manager has its 0.5 but no
    // 0.7.
    EXPECT_EQ(journal_->events, (Events{"crash start +0.0 " + d, "crash start +0.2 " + d, "update start +0.5 " + d,
                                        "feedback start +1.0 " + d, "feedback start +1.2 " + d}));
}

TEST_F(KitManager, ServerAddressGetsATrailingSlashAndReachesComponentsWhenTheyStart) {
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> kept;
    };
    // A slash is added only where the last character is not one already. An empty address gets it
    // too and becomes "/", while nil stays nil.
    const Case cases[] = {
        {"https://127.0.0.1:9443/kit", "https://127.0.0.1:9443/kit/"},
        {"https://127.0.0.1:9443/kit/", "https://127.0.0.1:9443/kit/"},
        {"", "/"},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.value_or("nil"));
        auto manager = make();
        // An earlier address is set first, so the nil case proves that nil replaces it instead of
        // being ignored.
        manager->setServerURL("https://127.0.0.1:1/old/");
        manager->setServerURL(c.given);
        EXPECT_EQ(manager->serverURL(), c.kept);
    }

    auto manager = configured();
    // The store manager is off by default; enabling it lets the journal show the new address for
    // all four components.
    manager->setEnableStoreUpdateManager(true);
    manager->setServerURL("https://127.0.0.1:9443/kit");
    // Setting the address leaves the component untouched; it takes the new one when it is started.
    // An address set after configuration but before startManager is therefore still in time.
    EXPECT_EQ(manager->crashManager()->serverURL(), DKKitBaseManager::defaultServerURL());
    journal_->setOrigin();
    manager->startManager();
    // Exactly the feedback manager's delay; a start due at the very end of an advance still runs.
    clock_->advance(1);
    const std::string s = "https://127.0.0.1:9443/kit/";
    EXPECT_EQ(journal_->events, (Events{"crash start +0.0 " + s, "store start +0.5 " + s, "update start +0.5 " + s,
                                        "feedback start +1.0 " + s}));
}

TEST_F(KitManager, TheDelegateIsHeldWeaklyAndHandedToCrashUpdateAndFeedback) {
    auto manager = make();
    auto first = std::make_shared<DKKitManagerDelegate>();
    manager->configureWithIdentifier(kValid, first);
    EXPECT_EQ(manager->crashManager()->delegate(), first);
    EXPECT_EQ(manager->updateManager()->delegate(), first);
    EXPECT_EQ(manager->feedbackManager()->delegate(), first);

    auto second = std::make_shared<DKKitManagerDelegate>();
    // Replacing the delegate after configuration must reach the components that already exist, not
    // just the manager.
    manager->setDelegate(second);
    EXPECT_EQ(manager->delegate(), second);
    EXPECT_EQ(manager->crashManager()->delegate(), second);
    EXPECT_EQ(manager->updateManager()->delegate(), second);
    EXPECT_EQ(manager->feedbackManager()->delegate(), second);

    // Drops the only owner. Had the manager or the feedback manager kept a strong reference, the
    // pointers read below would not be null.
    second.reset();
    EXPECT_EQ(manager->delegate(), nullptr);
    EXPECT_EQ(manager->feedbackManager()->delegate(), nullptr);
}

TEST_F(KitManager, UserValuesGoToTheKeychainForThisDeviceOnlyAndNilRemovesThem) {
    struct Case {
        const char* key;
        // Pointers to members let one loop body test the three setter and getter pairs. The calls
        // go through manager.get() because shared_ptr has no ->* operator.
        void (DKKitManager::*set)(const std::optional<std::string>&);
        const std::optional<std::string>& (DKKitManager::*get)() const;
    };
    const Case cases[] = {
        {"DKKitMetaUserID", &DKKitManager::setUserID, &DKKitManager::userID},
        {"DKKitMetaUserName", &DKKitManager::setUserName, &DKKitManager::userName},
        {"DKKitMetaUserEmail", &DKKitManager::setUserEmail, &DKKitManager::userEmail},
    };
    // With the debug switch off, a keychain error could stay unprinted and the check for no lines
    // at the end of each case would prove nothing.
    ScopedDebugLog debug(true);
    auto manager = make();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        LogCapture capture;
        (manager.get()->*c.set)("first");
        (manager.get()->*c.set)("second");
        ASSERT_TRUE(kitKeychainItem(c.key));
        // The first call adds the item and the second has to replace its value, so both ways of
        // writing are covered.
        EXPECT_EQ(kitKeychainItem(c.key)->value, "second");
        EXPECT_EQ(kitKeychainItem(c.key)->accessibility, kSecAttrAccessibleWhenUnlockedThisDeviceOnly);
        EXPECT_EQ((manager.get()->*c.get)(), "second");
        (manager.get()->*c.set)(std::nullopt);
        EXPECT_FALSE(kitKeychainItem(c.key));
        EXPECT_EQ((manager.get()->*c.get)(), std::nullopt);
        // Nothing stored: nothing to delete, nothing logged.
        (manager.get()->*c.set)(std::nullopt);
        EXPECT_EQ(capture.lines(), Lines{});
    }
}

TEST_F(KitManager, AKeychainThatCannotBeWrittenIsLoggedAndTheValueKept) {
    ScopedDebugLog debug(true);
    // Made before the keychain is blocked, because creating a manager stores the anonymous
    // installation id there. The one line captured later is then sure to belong to the user value.
    auto manager = make();
    // A file where the keychain's folder belongs: the store cannot be written.
    std::filesystem::remove_all(home() + "/Library/Keychains");
    std::filesystem::create_directories(home() + "/Library");
    writeText(home() + "/Library/Keychains", "in the way");
    LogCapture capture;
    manager->setUserEmail("someone@example.com");
    // The value in memory is set regardless of the keychain's failure, so the app can go on using
    // it in this run.
    EXPECT_EQ(manager->userEmail(), "someone@example.com");
    // An assertion that ends the test, because the lines below index the first element.
    ASSERT_EQ(capture.lines().size(), 1u);
    // The digits after the function name vary with the source, so any number is accepted. The
    // closing ".+" demands some reason after the fixed text without tying the test to its wording.
    EXPECT_TRUE(std::regex_match(
        capture.lines()[0],
        std::regex(
            R"(\[DistKit\] modifyKeychainUserValue/[0-9]+ ERROR: Couldn't update key DKKitMetaUserEmail in the keychain\. .+)")))
        << capture.lines()[0];
}

TEST_F(KitManager, TheStandardTableMakesTheKitsOwnComponentsAtConfiguration) {
    // As the app's set-up does it: the same identifier as beta and live, a delegate that answers
    // none of the kit's operations, then the crash status, then the start.
    auto manager = DKKitManager::makeWithComponents(DKKitManagerComponents::standard());
    auto delegate = std::make_shared<DKKitManagerDelegate>();
    manager->configureWithBetaIdentifier(kValid, kValid, delegate);
    const auto crash = manager->crashManager();
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->className(), "DKCrashManager");
    EXPECT_EQ(crash->appIdentifier(), kValid);
    EXPECT_EQ(crash->delegate(), delegate);
    ASSERT_TRUE(manager->updateManager());
    EXPECT_EQ(manager->updateManager()->className(), "DKUpdateManager");
    ASSERT_TRUE(manager->storeUpdateManager());
    EXPECT_EQ(manager->storeUpdateManager()->className(), "DKStoreUpdateManager");
    ASSERT_TRUE(manager->feedbackManager());
    EXPECT_EQ(manager->feedbackManager()->className(), "DKFeedbackManager");
    EXPECT_EQ(manager->feedbackManager()->appIdentifier(), kValid);
    // The crash manager exists only after configuration, so its status can be set no earlier, and
    // it is set before the start so that the start already finds it.
    crash->setCrashManagerStatus(DKCrashManagerStatusDisabled);
    LogCapture capture;
    manager->startManager();
    clock_->advance(2);
    // Started: no start-check complaint on the next pass.
    EXPECT_EQ(capture.lines(), Lines{});
}

TEST_F(KitManager, VersionAndBuildComeFromTheLibraryRecordInItsOwnSection) {
    auto manager = make();
    EXPECT_EQ(manager->version(), "3.5.5");
    EXPECT_EQ(manager->build(), "28");
    // The record is 1 + 16 + 16 = 33 bytes: a leading byte, then the version and the build, each
    // padded with zeros to 16. This check has to stop the test on failure, as the next line reads
    // 33 bytes from the section.
    ASSERT_EQ(__stop_dk_kit_library_info - __start_dk_kit_library_info, 33);
    const std::string record(reinterpret_cast<const char*>(__start_dk_kit_library_info), 33);
    // The literal is split on purpose. Joined up, "\x01" would take the digit 3 into its escape,
    // and the last "\0" before "28" would take the 2. The explicit length keeps the zeros, at the
    // first of which the string would otherwise end.
    EXPECT_EQ(record, std::string("\x01"
                                  "3.5.5\0\0\0\0\0\0\0\0\0\0\0"
                                  "28\0\0\0\0\0\0\0\0\0\0\0\0\0\0",
                                  33));
}

// The integration ping against the demo distribution service, over TLS with the test authority.
class KitManagerPing : public KitManager {
protected:
    // A time stamp as the information dictionary carries it, seconds from now (NSDate's, which the
    // kit compares with).
    static std::string timeStamp(long offset) {
        const auto when = static_cast<std::time_t>(NSDate::date()->timeIntervalSince1970()) + offset;
        // Broken down as UTC, because the format below states the zone as +0000; local time would
        // shift the stamp by the zone's offset.
        std::tm gmt{};
        gmtime_r(&when, &gmt);
        char text[40];
        // Gives 24 characters, 19 for date and time and 5 for the zone, so the buffer has room to
        // spare.
        std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+0000", &gmt);
        return text;
    }
    // A test build whose information dictionary holds the time stamp, configured with a valid
    // identifier and the service's address; answers the ping's lines (the sending and, once it
    // came, the answer).
    Lines configureWithTimeStamp(const std::string& stamp) { return configureWithTimeStamp(stamp, service_.baseURL()); }
    Lines configureWithTimeStamp(const std::string& stamp, const std::string& address) {
        ScopedMainBundle bundle(true, {{"DKIntegrationFlowStartTimestamp", stamp}});
        auto manager = make();
        // Set before the configuration, because the configuration itself sends the ping.
        manager->setServerURL(address);
        LogCapture capture;
        manager->configureWithIdentifier(kValid);
        // The sending line is already there when the configuration returns. Without it no answer
        // will come, and waiting would run until the wait gives up.
        if (!pingLines(capture.linesSoFar()).empty()) waitForAnswer(capture);
        return pingLines(capture.lines());
    }
    // Picks out the lines of the two ping functions by the name in their prefix, so whatever else
    // the kit logs with the debug switch on does not upset the counts.
    static Lines pingLines(const Lines& lines) {
        Lines ping;
        for (const auto& line : lines)
            if (line.find("pingServerForIntegrationStartWorkflowWithTimeString/") != std::string::npos ||
                line.find("integrationPingAnswered/") != std::string::npos)
                ping.push_back(line);
        return ping;
    }
    // Runs the loop of the calling thread while it waits, since the request and its answer are
    // handled there; merely blocking would hold up the answer it waits for.
    static void waitForAnswer(const LogCapture& capture) {
        runCurrentLoopUntil(
            [&] {
                for (const auto& line : capture.linesSoFar())
                    if (line.find("integrationPingAnswered/") != std::string::npos) return true;
                return false;
            },
            "the ping's answer");
    }
    // Matches the complete part, from its header to the line break after the value, so "41" would
    // not be found in a part holding "417".
    static bool hasPart(const TestRequest& request, const std::string& name, const std::string& value) {
        return request.body.find("Content-Disposition: form-data; name=\"" + name + "\"\r\nContent-Type: text\r\n\r\n" +
                                 value + "\r\n") != std::string::npos;
    }

    // OpenSSL reads its default trust locations from these two variables. With the test authority
    // as the file and a folder that does not exist, no certificate of the system counts. Members
    // are built in this order and destroyed in reverse, so the settings are there before the
    // service starts and remain until it is gone.
    ScopedEnvironment trusted_{"SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()};
    ScopedEnvironment noFolder_{"SSL_CERT_DIR", "/nonexistent"};
    DemoDistributionService service_;
    // The ping's outcome is visible only as log lines, which need the debug switch.
    ScopedDebugLog debug_{true};
};

TEST_F(KitManagerPing, ARecentTimeStampInATestBuildSendsThePingOnce) {
    struct Case {
        const char* name;
        std::string stamp;
        bool sent;
    };
    // A stamp may be at most 600 seconds old. The first one is a second past that, and the time
    // the test takes only makes it older. There is no such limit ahead, so an hour in the future
    // still pings. Cutting to 19 characters removes "+0000", and a stamp without a zone does not
    // parse.
    const Case cases[] = {
        {"older than 600 s", timeStamp(-601), false},
        {"now", timeStamp(0), true},
        {"in the future", timeStamp(3600), true},
        {"unparseable", "yesterday", false},
        {"without a zone", timeStamp(0).substr(0, 19), false},
    };
    service_.setAnswer(DemoDistributionService::kIntegrationEndpoint, TestAnswer().withStatus(201).withBody("{}"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The service is shared by all cases, so its requests are cleared to let the counts below
        // start from zero.
        service_.clearRequests();
        const auto lines = configureWithTimeStamp(c.stamp);
        if (!c.sent) {
            EXPECT_EQ(lines, Lines{});
            EXPECT_EQ(service_.requestCount(), 0u);
            continue;
        }
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(std::regex_match(
            lines[0],
            std::regex(
                R"(\[DistKit\] pingServerForIntegrationStartWorkflowWithTimeString/[0-9]+ INFO: Sending integration workflow ping to api/3/apps/0123456789abcdef0123456789abcdef/integration)")))
            << lines[0];
        ASSERT_EQ(service_.requestCount(), 1u);
        const auto request = service_.requests()[0];
        EXPECT_EQ(request.method, "POST");
        // The log gives the path relative to the server address, without a leading slash, while
        // the request's target is absolute.
        EXPECT_EQ(request.target, "/api/3/apps/" + kValid + "/integration");
        EXPECT_TRUE(hasPart(request, "timestamp", c.stamp)) << request.body;
        EXPECT_TRUE(hasPart(request, "sdk", "DistKit")) << request.body;
        EXPECT_TRUE(hasPart(request, "sdk_version", "3.5.5")) << request.body;
        // Differs from the kit's own build, "28", so a mix-up of the two would show.
        EXPECT_TRUE(hasPart(request, "bundle_version", "417")) << request.body;
    }
}

TEST_F(KitManagerPing, TheAnswerIsOnlyLogged) {
    struct Case {
        int status;
        std::string line;
    };
    // Status codes 200, 201 and 400 have messages of their own; others fall to the unknown error.
    // The whole line has to match, so the longer text for 200 cannot pass for the one for 201.
    const Case cases[] = {
        {200, "INFO: Ping accepted. Server already knows."},
        {201, "INFO: Ping accepted."},
        {400, "ERROR: App ID not found"},
        {404, "ERROR: Unknown error"},
        {500, "ERROR: Unknown error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        service_.setAnswer(DemoDistributionService::kIntegrationEndpoint,
                           TestAnswer().withStatus(c.status).withBody("answer"));
        const auto lines = configureWithTimeStamp(timeStamp(0));
        ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
        EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\[DistKit\] integrationPingAnswered/[0-9]+ )" + c.line)))
            << lines[1];
    }
}

TEST_F(KitManagerPing, ANetworkFailureIsAnUnknownError) {
    // Read while the service still runs; after the stop the address leads nowhere and the
    // connection fails.
    const std::string address = service_.baseURL();
    service_.stop();
    const auto lines = configureWithTimeStamp(timeStamp(0), address);
    // A failed connection ends in the same function as a real answer, so there are still two lines
    // and the wait inside the helper finishes.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(
        std::regex_match(lines[1], std::regex(R"(\[DistKit\] integrationPingAnswered/[0-9]+ ERROR: Unknown error)")))
        << lines[1];
}

TEST_F(KitManagerPing, StoreBuildsNeverPing) {
    // The stamp is current and would bring a ping in a test build, so the store build alone
    // accounts for the silence.
    ScopedMainBundle bundle(false, {{"DKIntegrationFlowStartTimestamp", timeStamp(0)}});
    auto manager = make();
    manager->setServerURL(service_.baseURL());
    LogCapture capture;
    manager->configureWithIdentifier(kValid);
    manager->testIdentifier();
    // Shows that the identifier was accepted, so the missing ping is not due to a failed
    // configuration.
    ASSERT_TRUE(manager->crashManager());
    EXPECT_EQ(pingLines(capture.lines()), Lines{});
    EXPECT_EQ(service_.requestCount(), 0u);
}

TEST_F(KitManagerPing, TestIdentifierPingsTheIdentifierInUseAndAKeptLiveOne) {
    auto manager = make();
    manager->setServerURL(service_.baseURL());
    {
        LogCapture discarded;  // the live identifier's warning
        // The live identifier fails the check and brings a warning, yet the manager keeps it, and
        // testIdentifier pings it as well.
        manager->configureWithBetaIdentifier(kValid, "live-identifier", std::make_shared<DKKitManagerDelegate>());
    }
    const auto before = static_cast<long>(NSDate::date()->timeIntervalSince1970());
    LogCapture capture;
    manager->testIdentifier();
    const auto after = static_cast<long>(NSDate::date()->timeIntervalSince1970()) + 1;
    // The requests go out from the main run loop; both answers are logged.
    runCurrentLoopUntil([&] { return pingLines(capture.linesSoFar()).size() == 4; }, "both answers");
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> targets{requests[0].target, requests[1].target};
    // The two requests may arrive in either order, so the targets are sorted before they are
    // compared.
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets, (std::vector<std::string>{"/api/3/apps/" + kValid + "/integration",
                                                 "/api/3/apps/live-identifier/integration"}));
    // Both carry the same time: whole seconds since 1970.
    bool found = false;
    // The exact second of the ping is unknown, so each second in the bracket is tried. With before
    // at 100 and the clock still at 100 afterwards, after is 101, and 100 and 101 are tried. Both
    // requests must match the same t.
    for (long t = before; t <= after && !found; ++t)
        found = hasPart(requests[0], "timestamp", std::to_string(t)) &&
                hasPart(requests[1], "timestamp", std::to_string(t));
    EXPECT_TRUE(found) << requests[0].body << requests[1].body;
}

TEST_F(KitManagerPing, ANewServerAddressMovesTheSharedClient) {
    DemoDistributionService other;
    auto manager = make();
    manager->configureWithIdentifier(kValid);
    // One manager serves both rounds and only its address changes between them. A client that
    // stuck to the first address would leave the counts below at 2 and 0 instead of 1 and 1.
    for (DemoDistributionService* service : {&service_, &other}) {
        manager->setServerURL(service->baseURL());
        // A new capture in each round, so the two lines awaited below are those of this round's
        // ping.
        LogCapture capture;
        manager->testIdentifier();
        runCurrentLoopUntil([&] { return pingLines(capture.linesSoFar()).size() == 2; }, "the answer");
    }
    EXPECT_EQ(service_.requestCount(), 1u);
    EXPECT_EQ(other.requestCount(), 1u);
}

}  // namespace dk_kit_manager_tests
