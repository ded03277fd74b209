// The beta update manager: its decisions over cached lists, when checks are due,
// the usage bookkeeping of the running build, and checks against the demo
// distribution service on 127.0.0.1 with every kind of answer. Each test runs the
// application on the manual clock, in the program's one home (the kit works out
// its folders once per process), from defaults without the manager's keys. The
// program's bundle is a test build of version 1.2 (45).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKAppVersionMetaInfo.h"
#include "DistKit/DKKitBaseViewController.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "DistKit/DKUpdateManager.h"
#include "DistKit/DKUpdateScreen.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSUserDefaults.h"
#include "JSONCodecLocal/NSData+JCDecoding.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UINavigationItem.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewController.h"
#include "UIKit/UITestApp.h"
#include "UIKit/UIWindow.h"
#include "UpdateTestSupport.h"

namespace DKUpdateManagerTests {

constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";
constexpr char kRunningUUID[] = "00112233445566778899aabbccddeeff";
constexpr char kOtherUUID[] = "ffeeddccbbaa99887766554433221100";
// What NSDate reads at launch: 2013-09-04 15:06:40 UTC.
constexpr double kLaunchDate = 400000000;

class AppDelegate : public UIResponder, public UIApplicationDelegate {};

// The manager of a build whose executable UUID the test chooses.
class TestUpdateManager : public DKUpdateManager {
public:
    static inline std::string runningUUID = kRunningUUID;
    std::string runningExecutableUUID() const override { return runningUUID; }
};

// Counts the notices of the observable keys.
class NoticeCounter : public NSKeyValueObserver {
public:
    std::map<std::string, int> notices;
    void observeValueForKeyPath(const std::string& keyPath, const id&, const std::shared_ptr<NSDictionary>&,
                                void*) override {
        ++notices[keyPath];
    }
};

std::shared_ptr<DKAppVersionMetaInfo> record(const std::string& json) {
    return DKAppVersionMetaInfo::appVersionMetaInfoFromDict(objectFromJSONData(*NSData::dataWithString(json)));
}

// The records of a JSON array of version entries.
std::shared_ptr<NSArray> records(const std::string& jsonArray) {
    std::vector<id> list;
    if (const auto entries = as<NSArray>(objectFromJSONData(*NSData::dataWithString(jsonArray)))) {
        for (const id& entry : *entries) list.push_back(DKAppVersionMetaInfo::appVersionMetaInfoFromDict(entry));
    }
    return NSArray::arrayWithObjects(std::move(list));
}

// "name/version" of each listed record.
std::vector<std::string> listing(const std::shared_ptr<NSArray>& list) {
    std::vector<std::string> names;
    if (!list) return names;
    for (const id& element : *list) {
        const auto info = as<DKAppVersionMetaInfo>(element);
        names.push_back(info ? info->name().value_or("nil") + "/" + info->version().value_or("nil") : "?");
    }
    return names;
}

class UpdateManagerTest : public testing::Test {
protected:
    void SetUp() override {
        resetState();
        TestUpdateManager::runningUUID = kRunningUUID;
        static std::once_flag once;
        std::call_once(once, [] {
            DKAppVersionMetaInfo::registerForUnarchiving();
            NSRegisterClass({.name = "DKUpdateManagerTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AppDelegate>();
                             }});
        });
        UITestApp::Options options;
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(kLaunchDate);
        app_ = std::make_unique<UITestApp>("DKUpdateManagerTestsDelegate", options);
        service_ = std::make_unique<DemoDistributionService>(DemoDistributionService::Options{.tls = false});
    }

    void TearDown() override {
        manager_.reset();
        app_.reset();
        service_.reset();
        resetState();
    }

    static void resetState() { UpdateTestSupport::resetUpdateState(); }
    static std::string usageFile() { return UpdateTestSupport::usageFile(); }

    // The main bundle's first preferred localisation, escaped.
    static std::string language() {
        const auto languages = NSBundle::mainBundle()->preferredLocalizations();
        const auto first = languages ? as<NSString>(languages->firstObject()) : nullptr;
        return dk_URLEncodedString(first ? first->text() : std::string());
    }

    static std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

    static void storeCache(const std::string& jsonArray) {
        defaults()->setObjectForKey(NSKeyedArchiver::archivedDataWithRootObject(records(jsonArray)),
                                    "DKUpdateArrayOfLastCheck");
    }

    std::shared_ptr<TestUpdateManager> makeManager(bool appStore = false) {
        manager_.reset();
        manager_ = DKKitBaseManager::create<TestUpdateManager>(std::string(kAppIdentifier), appStore);
        manager_->setServerURL(service_->baseURL() + "/");
        return manager_;
    }

    void setVersions(std::vector<DemoVersionCatalogue::Version> versions, std::optional<std::string> company = {}) {
        service_->versions().setVersions(kAppIdentifier, std::move(versions), std::move(company));
    }

    static DemoVersionCatalogue::Version build(const std::string& version, long long id, bool mandatory = false) {
        DemoVersionCatalogue::Version v;
        v.title = "Wayminder";
        v.version = version;
        v.shortVersion = "1." + version;
        v.timestamp = 1400000000 + static_cast<double>(id);
        v.appSize = 2097152;
        v.notes = "Build " + version;
        v.mandatory = mandatory;
        v.id = id;
        v.minimumOSVersion = "6.0";
        v.uuids = {"build-" + version};
        return v;
    }

    // Runs a check (with or without feedback) and waits until it has ended.
    void checkAndWait(bool feedback = false) {
        const std::size_t before = service_->requestCount();
        if (feedback) {
            manager_->checkForUpdateShowFeedback(true);
        } else {
            manager_->checkForUpdate();
        }
        ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));
        EXPECT_EQ(service_->requestCount(), before + 1);
    }

    // The visible alerts, oldest first: "title | message | button, button".
    std::vector<std::string> alerts() const {
        std::vector<std::string> shown;
        (void)app_->find<UIAlertView>([&](const UIAlertView& alert) {
            if (alert.isVisible()) {
                std::string line = (alert.title() ? alert.title()->text() : "nil") + " | " +
                                   (alert.message() ? alert.message()->text() : "nil") + " |";
                for (long i = 0; i < alert.numberOfButtons(); ++i) {
                    line += (i == 0 ? " " : ", ") + alert.buttonTitleAtIndex(i)->text();
                }
                shown.push_back(line);
            }
            return false;
        });
        return shown;
    }

    void dismissAlerts(long buttonIndex = 0) {
        while (const auto alert = app_->find<UIAlertView>([](const UIAlertView& a) { return a.isVisible(); })) {
            alert->dismissWithClickedButtonIndex(buttonIndex, false);
            app_->advance(0.5);
        }
    }

    std::unique_ptr<UITestApp> app_;
    std::unique_ptr<DemoDistributionService> service_;
    std::shared_ptr<TestUpdateManager> manager_;
};

// MARK: - Decisions over the cached list

// The cache read at creation decides: a newer version string; the same one on the first start after
// an install (the running UUID in the newest record, in the next, or in neither); the same one later,
// with a newer upload's id.
TEST_F(UpdateManagerTest, UpdateAvailableFromCachedList) {
    struct Case {
        const char* what;
        const char* list;
        std::optional<std::string> installedUUID;
        id installedID;
        bool available;
        std::optional<std::string> installedUUIDAfter;
        std::string installedIDAfter;
    };
    const std::string uuids = std::string(R"("uuids":{"arm64":")") + kRunningUUID + R"("})";
    const std::string a = R"([{"version":"46","id":3}])";
    const std::string b = R"([{"version":"44","id":3}])";
    const std::string c = R"([{"version":"45","id":3,)" + uuids + R"(},{"version":"45","id":2}])";
    const std::string d = R"([{"version":"45","id":3},{"version":"45","id":2,)" + uuids + "}]";
    const std::string e = R"([{"version":"45","id":3},{"version":"45","id":2},{"version":"45","id":1,)" + uuids + "}]";
    const std::string f = R"([{"version":"45","id":3},{"version":"44","id":2},{"version":"44","id":1,)" + uuids + "}]";
    const std::string g = R"([{"version":"45","id":3},{"version":"44","id":2,)" + uuids + "}]";
    const std::string h = R"([{"version":"45","id":8}])";
    const std::string i = R"([{"version":"45"}])";
    const auto seven = NSNumber::numberWithInt(7);
    const Case cases[] = {
        {"newer version", a.c_str(), std::nullopt, nullptr, true, std::nullopt, "nil"},
        {"older version", b.c_str(), std::nullopt, nullptr, false, std::nullopt, "nil"},
        {"first start, newest is the installed build", c.c_str(), std::nullopt, nullptr, false, kRunningUUID, "3"},
        {"first start, the next is the installed build", d.c_str(), kOtherUUID, seven, true, kRunningUUID, "2"},
        {"first start, found past an upload of the same version", e.c_str(), std::nullopt, nullptr, true, kRunningUUID,
         "1"},
        {"first start, the walk ends at another version", f.c_str(), std::nullopt, nullptr, false, std::nullopt, "nil"},
        {"first start, an older version names the build", g.c_str(), std::nullopt, nullptr, true, kRunningUUID, "2"},
        {"later start, newer upload", h.c_str(), kRunningUUID, seven, true, kRunningUUID, "7"},
        {"later start, same upload", h.c_str(), kRunningUUID, NSNumber::numberWithInt(8), false, kRunningUUID, "8"},
        {"later start, no stored id", h.c_str(), kRunningUUID, nullptr, false, kRunningUUID, "nil"},
        {"later start, stored id of another kind", h.c_str(), kRunningUUID, NSString::stringWithText("7"), false,
         kRunningUUID, "7"},
        {"later start, newest without id", i.c_str(), kRunningUUID, seven, false, kRunningUUID, "7"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        resetState();
        storeCache(k.list);
        if (k.installedUUID)
            defaults()->setObjectForKey(NSString::stringWithText(*k.installedUUID), "DKUpdateInstalledUUID");
        if (k.installedID) defaults()->setObjectForKey(k.installedID, "DKUpdateInstalledVersionID");
        makeManager();
        EXPECT_EQ(manager_->isFirstStartAfterInstall(), k.installedUUID != std::optional<std::string>(kRunningUUID));
        EXPECT_EQ(manager_->isUpdateAvailable(), k.available);
        const auto storedUUID = defaults()->objectForKey("DKUpdateInstalledUUID");
        EXPECT_EQ(storedUUID ? std::optional<std::string>(storedUUID->descriptionText()) : std::nullopt,
                  k.installedUUIDAfter ? k.installedUUIDAfter : k.installedUUID);
        const auto storedID = defaults()->objectForKey("DKUpdateInstalledVersionID");
        EXPECT_EQ(storedID ? storedID->descriptionText() : std::string("nil"), k.installedIDAfter);
    }
}

TEST_F(UpdateManagerTest, NewerMandatoryVersion) {
    struct Case {
        const char* list;
        bool mandatory;
    };
    const Case cases[] = {
        {R"([{"version":"46","mandatory":true},{"version":"45"}])", true},
        {R"([{"version":"47"},{"version":"46","mandatory":1},{"version":"45"}])", true},
        {R"([{"version":"46"},{"version":"45","mandatory":true}])", false},
        {R"([{"version":"46","mandatory":false}])", false},
        {R"([{"version":"44","mandatory":true}])", false},
        {R"([{"version":"46b","mandatory":true}])", true},
        {R"([{"version":"46","mandatory":"yes"}])", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        resetState();
        storeCache(c.list);
        EXPECT_EQ(makeManager()->hasNewerMandatoryVersion(), c.mandatory);
    }
}

// A cache that is not an archive, or holds other objects, gives the placeholder of the running
// build; the records among other objects are kept.
TEST_F(UpdateManagerTest, DamagedCache) {
    defaults()->setObjectForKey(NSData::dataWithString("not an archive"), "DKUpdateArrayOfLastCheck");
    makeManager();
    EXPECT_EQ(listing(manager_->appVersions()), std::vector<std::string>{"Wayminder/45"});
    EXPECT_EQ(manager_->newestAppVersion()->shortVersion(), "1.2");
    EXPECT_FALSE(manager_->isUpdateAvailable());

    defaults()->setObjectForKey(NSKeyedArchiver::archivedDataWithRootObject(NSArray::arrayWithObjects(
                                    {NSString::stringWithText("x"), record(R"({"title":"B","version":"46"})")})),
                                "DKUpdateArrayOfLastCheck");
    makeManager();
    EXPECT_EQ(listing(manager_->appVersions()), std::vector<std::string>{"B/46"});
    EXPECT_TRUE(manager_->isUpdateAvailable());

    defaults()->setObjectForKey(NSKeyedArchiver::archivedDataWithRootObject(NSString::stringWithText("x")),
                                "DKUpdateArrayOfLastCheck");
    defaults()->setObjectForKey(NSString::stringWithText("yesterday"), "DKUpdateDateOfLastCheck");
    makeManager();
    EXPECT_EQ(listing(manager_->appVersions()), std::vector<std::string>{"Wayminder/45"});
    EXPECT_TRUE(manager_->lastCheck()->isEqualToDate(NSDate::distantPast().get()));
}

// MARK: - When checks are due

TEST_F(UpdateManagerTest, ChecksAreDue) {
    struct Case {
        uint64_t setting;
        std::optional<double> hoursSinceLastCheck;
        bool due;
    };
    const Case cases[] = {
        {0, std::nullopt, true}, {0, 1, true},   {1, std::nullopt, true},  {1, 23, false},
        {1, 25, true},           {1, -25, true}, {2, std::nullopt, false}, {2, 25, false},
    };
    makeManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + std::to_string(c.hoursSinceLastCheck.value_or(-1)));
        manager_->setUpdateSetting(c.setting);
        manager_->setLastCheck(c.hoursSinceLastCheck
                                   ? NSDate::dateWithTimeIntervalSinceNow(-*c.hoursSinceLastCheck * 3600)
                                   : NSDate::distantPast());
        EXPECT_EQ(manager_->shouldCheckForUpdates(), c.due);
    }
    // A check that is not due sends nothing; setting 2 sends every asked check.
    manager_->setUpdateSetting(1);
    manager_->setLastCheck(NSDate::dateWithTimeIntervalSinceNow(-23 * 3600));
    manager_->checkForUpdate();
    EXPECT_FALSE(manager_->isCheckInProgress());
    app_->advance(1);
    EXPECT_EQ(service_->requestCount(), 0u);
    manager_->setUpdateSetting(2);
    setVersions({build("45", 1)});
    checkAndWait();
}

// The launch check runs 1 s after the start when the application is active; when it is not, the
// observers are registered all the same and the return from the background checks.
TEST_F(UpdateManagerTest, StartChecksAtLaunchAndOnReturn) {
    setVersions({build("45", 1)});
    makeManager()->startManager();
    app_->advance(0.9);
    EXPECT_EQ(service_->requestCount(), 0u);
    app_->advance(0.1);
    ASSERT_TRUE(service_->waitForRequest(1));
    ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));

    app_->background();
    app_->foreground();
    ASSERT_TRUE(service_->waitForRequest(2));
    ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));

    // Started while in the background.
    service_->clearRequests();
    app_->background();
    makeManager()->startManager();
    app_->advance(2);
    EXPECT_EQ(service_->requestCount(), 0u);
    app_->foreground();
    ASSERT_TRUE(service_->waitForRequest(1));
    ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));

    // Switched off: nothing at all.
    service_->clearRequests();
    makeManager()->setDisableUpdateManager(true);
    manager_->startManager();
    app_->advance(2);
    app_->background();
    app_->foreground();
    app_->advance(1);
    EXPECT_EQ(service_->requestCount(), 0u);
}

// With the kit's debug log on (the program's bundle is a test build's), the start, a check that is
// not due, the request with its address, the answer and an answer without versions are logged;
// with it off, nothing is.
TEST_F(UpdateManagerTest, KitLogLinesFollowTheCheck) {
    const auto logOf = [&](bool debug, const std::function<void()>& run) {
        DKKitManager::sharedKitManager()->setDebugLogEnabled(debug);
        testing::internal::CaptureStderr();
        run();
        const std::string log = testing::internal::GetCapturedStderr();
        DKKitManager::sharedKitManager()->setDebugLogEnabled(false);
        return log;
    };
    setVersions({});
    const auto checks = [&] {
        makeManager()->startManager();
        cancelPreviousPerformRequests(manager_);  // the launch check
        manager_->setUpdateSetting(1);
        manager_->setLastCheck(NSDate::dateWithTimeIntervalSinceNow(-3600));
        manager_->checkForUpdate();
        manager_->setUpdateSetting(2);
        checkAndWait();
    };
    const std::string log = logOf(true, checks);
    const std::string address = service_->baseURL() + "/api/2/apps/" + kAppIdentifier + "?format=json&extended=true";
    for (const std::string& expected :
         {std::string("[DistKit] startManager/"), std::string("INFO: Starting UpdateManager"),
          std::string("INFO: Update not needed right now"), std::string("[DistKit] sendRequest/"),
          "INFO: Sending api request to " + address, std::string("INFO: Received API response: {"),
          std::string("WARNING: No versions available for download on the distribution service.")}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
    }
    EXPECT_EQ(logOf(false, checks).find("[DistKit]"), std::string::npos);
}

// A store build keeps its bookkeeping and never asks the service.
TEST_F(UpdateManagerTest, StoreBuildOnlyKeepsBooks) {
    setVersions({build("46", 1)});
    makeManager(true)->startManager();
    manager_->checkForUpdateShowFeedback(true);
    app_->advance(2);
    EXPECT_EQ(service_->requestCount(), 0u);
    EXPECT_FALSE(manager_->isCheckInProgress());
    EXPECT_TRUE(std::filesystem::exists(usageFile()));
    EXPECT_EQ(defaults()->stringForKey("DKUpdateUsageTimeForUUID")->text(), kRunningUUID);
    EXPECT_TRUE(alerts().empty());

    // The update screen is not for store builds: the request is refused with a line printed
    // whatever the log rule, and a direct request gets the kit's plain screen base.
    testing::internal::CaptureStderr();
    manager_->showUpdateView();
    const auto screen = manager_->kitViewController(true);
    const std::string log = testing::internal::GetCapturedStderr();
    const auto base = std::dynamic_pointer_cast<DKKitBaseViewController>(screen);
    ASSERT_TRUE(base);
    EXPECT_TRUE(base->modal());
    EXPECT_TRUE(base->navigationItem()->leftBarButtonItem());
    const std::string refusal = "[DistKit] This should not be called from an app store build!";
    const auto first = log.find(refusal);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(refusal, first + 1), std::string::npos) << log;
    EXPECT_FALSE(manager_->currentKitViewController());
}

// MARK: - Usage

// The usage of the running build: counted from each start, each second once, kept across launches
// of the same build and restarted by another build.
TEST_F(UpdateManagerTest, UsageTime) {
    makeManager();
    EXPECT_EQ(manager_->currentUsageString(), "0");
    EXPECT_EQ(manager_->installationDateString(), "09/04/2013");
    EXPECT_EQ(defaults()->objectForKey("DKUpdateDateOfVersionInstallation")->descriptionText(), "400000000");
    EXPECT_EQ(defaults()->stringForKey("DKUpdateUsageTimeForUUID")->text(), kRunningUUID);
    EXPECT_TRUE(std::filesystem::exists(usageFile()));

    const auto center = NSNotificationCenter::defaultCenter();
    app_->advance(61);
    center->postNotificationName(UIApplicationWillResignActiveNotification, nullptr);
    app_->advance(0);
    EXPECT_EQ(manager_->currentAppVersionUsageTime()->doubleValue(), 61);
    EXPECT_EQ(manager_->currentUsageString(), "120");
    // A terminate right after the resign-active adds nothing more.
    center->postNotificationName(UIApplicationWillTerminateNotification, nullptr);
    app_->advance(0);
    EXPECT_EQ(manager_->currentAppVersionUsageTime()->doubleValue(), 61);

    // The same build again, a day later: the usage so far, the same installation date.
    app_->advance(86400);
    makeManager();
    EXPECT_EQ(manager_->currentAppVersionUsageTime()->doubleValue(), 61);
    EXPECT_EQ(manager_->installationDateString(), "09/04/2013");

    // A damaged usage file: nothing counted, nothing written.
    std::ofstream(usageFile(), std::ios::trunc) << "garbage";
    makeManager();
    EXPECT_EQ(manager_->currentUsageString(), "0");

    // Another build (as an older build leaves the defaults): usage and installation start again.
    TestUpdateManager::runningUUID = kOtherUUID;
    makeManager();
    EXPECT_EQ(manager_->currentUsageString(), "0");
    EXPECT_EQ(manager_->installationDateString(), "09/05/2013");
    EXPECT_EQ(defaults()->stringForKey("DKUpdateUsageTimeForUUID")->text(), kOtherUUID);
    EXPECT_TRUE(manager_->isFirstStartAfterInstall());
}

// MARK: - Checks against the service

// The request, byte for byte, and what a listed newer build leads to: the list, the cache, the
// company, the alert; Ignore brings the alert back at the next check.
TEST_F(UpdateManagerTest, CheckFindsNewerBuild) {
    auto running = build("45", 11);
    running.uuids = {kRunningUUID};
    setVersions({build("46", 12), running}, "Quillfare");
    makeManager();
    app_->advance(61);
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationWillResignActiveNotification, nullptr);
    app_->advance(0);
    checkAndWait();

    const auto request = service_->requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target,
              std::string("/api/2/apps/") + kAppIdentifier +
                  "?format=json&extended=true&sdk=DistKit&sdk_version=3.5.5&uuid=" + kRunningUUID +
                  "&app_version=45&os=iOS&os_version=7.1&device=" + dk_URLEncodedString(manager_->getDevicePlatform()) +
                  "&lang=" + language() + "&first_start_at=09%2F04%2F2013&usage_time=120");
    EXPECT_EQ(request.header("User-Agent"), "DistKit/iOS");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");

    EXPECT_EQ(listing(manager_->appVersions()), (std::vector<std::string>{"Wayminder/46", "Wayminder/45"}));
    EXPECT_TRUE(manager_->isUpdateAvailable());
    EXPECT_EQ(manager_->companyName(), "Quillfare");
    EXPECT_EQ(manager_->lastCheck()->timeIntervalSinceReferenceDate(), kLaunchDate + 61);
    EXPECT_EQ(defaults()->stringForKey("DKUpdateCurrentCompanyName")->text(), "Quillfare");
    EXPECT_TRUE(as<NSDate>(defaults()->objectForKey("DKUpdateDateOfLastCheck")));
    EXPECT_EQ(alerts(),
              std::vector<std::string>{"Update Available | Wayminder Version 1.46 (46) is available. | Ignore, Show"});

    // Ignore: nothing opened; the next check shows the alert again.
    dismissAlerts(0);
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(manager_->isUpdateAlertShowing());
    checkAndWait();
    EXPECT_EQ(alerts().size(), 1u);
    dismissAlerts(0);
    EXPECT_TRUE(app_->application()->openedURLs().empty());

    // The cache holds the new list for the next launch.
    makeManager();
    EXPECT_EQ(listing(manager_->appVersions()), (std::vector<std::string>{"Wayminder/46", "Wayminder/45"}));
    EXPECT_TRUE(manager_->isUpdateAvailable());
}

// Install opens the over-the-air link with the escaped manifest address; the desktop answers NO.
TEST_F(UpdateManagerTest, InstallOpensManifestLink) {
    setVersions({build("46", 12)});
    makeManager()->setShowDirectInstallOption(true);
    checkAndWait();
    ASSERT_EQ(alerts(), std::vector<std::string>{
                            "Update Available | Wayminder Version 1.46 (46) is available. | Ignore, Show, Install"});
    dismissAlerts(2);
    const auto opened = app_->application()->openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->absoluteString()->text(),
              "itms-services://?action=download-manifest&url=http%3A%2F%2F127.0.0.1%3A" +
                  std::to_string(service_->port()) + "%2Fapi%2F2%2Fapps%2F" + kAppIdentifier + "%3Fformat%3Dplist");
    EXPECT_FALSE(manager_->initiateAppDownload());
}

// A required build: no Ignore; the automatic check shows the alert again before asking.
TEST_F(UpdateManagerTest, MandatoryBuild) {
    setVersions({build("47", 13), build("46", 12, true), build("45", 11)});
    makeManager();
    checkAndWait();
    EXPECT_TRUE(manager_->hasNewerMandatoryVersion());
    EXPECT_EQ(alerts(), std::vector<std::string>{
                            "Update Available | Wayminder Version 1.47 (47) is available and must be installed. | "
                            "Show, Install"});
    dismissAlerts(1);
    EXPECT_EQ(app_->application()->openedURLs().size(), 1u);

    // The next automatic check shows the alert before it asks; its answer adds no second alert.
    manager_->checkForUpdate();
    EXPECT_EQ(alerts().size(), 1u);
    ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));
    app_->advance(0.5);
    EXPECT_EQ(alerts().size(), 1u);
    EXPECT_EQ(service_->requestCount(), 2u);
}

// MARK: - The update screen

// The update screen as the kit's screens make it, reduced to what the manager sees: registered under
// the screen's class name, constructed by the registry, initialised by the manager, and the
// manager's current screen between appearing and disappearing.
class TestUpdateScreen : public UITableViewController, public DKUpdateScreen {
public:
    static inline std::weak_ptr<DKUpdateManager> manager;
    std::string className() const override { return "DKUpdateViewController"; }
    void initUpdateScreen(bool modal) override {
        initWithStyle(UITableViewStylePlain);
        modal_ = modal;
        ++inits_;
    }
    bool mandatoryUpdate() const override { return mandatoryUpdate_; }
    void setMandatoryUpdate(bool mandatoryUpdate) override { mandatoryUpdate_ = mandatoryUpdate; }
    void viewDidAppear(bool animated) override {
        UITableViewController::viewDidAppear(animated);
        if (const auto updateManager = manager.lock())
            updateManager->setCurrentKitViewController(as<UIViewController>(self()));
    }
    void viewWillDisappear(bool animated) override {
        UITableViewController::viewWillDisappear(animated);
        if (const auto updateManager = manager.lock()) updateManager->setCurrentKitViewController(nullptr);
    }
    bool modal() const { return modal_; }
    int inits() const { return inits_; }

private:
    bool modal_ = false;
    bool mandatoryUpdate_ = false;
    int inits_ = 0;
};

// The alert's Show button: in a program without the kit's screens nothing is made or shown and one
// kit line says why; with the screen registered it is made, initialised once as a modal screen and
// presented over the window's root. While it is the current screen a finished check raises no
// alert and Show opens no second screen; once it is gone the next check alerts again.
TEST_F(UpdateManagerTest, ShowOpensTheUpdateScreen) {
    const auto window = UIView::make<UIWindow>(UIScreen::mainScreen()->bounds());
    const auto root = UIViewController::make();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    setVersions({build("46", 12)});
    makeManager();
    TestUpdateScreen::manager = manager_;
    const auto presentedScreen = [&]() -> std::shared_ptr<TestUpdateScreen> {
        const auto container = std::dynamic_pointer_cast<UINavigationController>(root->presentedViewController());
        return container ? std::dynamic_pointer_cast<TestUpdateScreen>(container->topViewController()) : nullptr;
    };

    // No screens: the class is unknown.
    ASSERT_FALSE(NSClassFromString("DKUpdateViewController"));
    checkAndWait();
    ASSERT_EQ(alerts().size(), 1u);
    testing::internal::CaptureStderr();
    dismissAlerts(1);
    EXPECT_FALSE(manager_->kitViewController(true));
    std::string log = testing::internal::GetCapturedStderr();
    const std::string missing = "[DistKit] WARNING: DKUpdateViewController is not available";
    const auto first = log.find(missing);
    EXPECT_NE(first, std::string::npos) << log;
    // One line for the Show button, one for the direct call.
    EXPECT_NE(log.find(missing, first + 1), std::string::npos) << log;
    EXPECT_EQ(log.find(missing, log.find(missing, first + 1) + 1), std::string::npos) << log;
    EXPECT_FALSE(root->presentedViewController());
    EXPECT_FALSE(manager_->currentKitViewController());

    // The screens registered: Show presents one, initialised once, modal, not mandatory.
    NSRegisterClass({.name = "DKUpdateViewController", .superclassName = "UITableViewController", .factory = [] {
                         return std::make_shared<TestUpdateScreen>();
                     }});
    checkAndWait();
    ASSERT_EQ(alerts().size(), 1u);
    dismissAlerts(1);
    app_->advance(1);
    const auto screen = presentedScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->inits(), 1);
    EXPECT_TRUE(screen->modal());
    EXPECT_FALSE(screen->mandatoryUpdate());
    EXPECT_EQ(manager_->currentKitViewController(), screen);

    // While it is shown: no alert after a check, no second screen.
    checkAndWait();
    app_->advance(0.5);
    EXPECT_TRUE(alerts().empty());
    manager_->showUpdateView();
    app_->advance(1);
    EXPECT_EQ(presentedScreen(), screen);
    EXPECT_FALSE(screen->presentedViewController());

    // Closed: the next check alerts again.
    root->dismissViewControllerAnimated(false, nullptr);
    app_->advance(1);
    EXPECT_FALSE(manager_->currentKitViewController());
    checkAndWait();
    EXPECT_EQ(alerts().size(), 1u);
    dismissAlerts(0);

    // A required build: the screen opens in mandatory mode.
    setVersions({build("46", 12, true)});
    checkAndWait();
    dismissAlerts(0);
    app_->advance(1);
    ASSERT_TRUE(presentedScreen());
    EXPECT_TRUE(presentedScreen()->mandatoryUpdate());
    root->dismissViewControllerAnimated(false, nullptr);
    app_->advance(1);
    TestUpdateScreen::manager.reset();
}

// With feedback and no update: the alert that says so.
TEST_F(UpdateManagerTest, FeedbackWithoutUpdate) {
    setVersions({build("45", 11)});
    makeManager();
    checkAndWait(true);
    EXPECT_FALSE(manager_->isUpdateAvailable());
    EXPECT_EQ(alerts(),
              std::vector<std::string>{"No Update Available | Wayminder Version 1.2 (45) is the newest version. | OK"});
}

// Bad answers end the check and keep what held before: the cached list and the installed
// build's identity survive every one; errors show (for a check with feedback) one alert.
TEST_F(UpdateManagerTest, BadAnswers) {
    struct Case {
        const char* what;
        TestAnswer answer;
        bool lastCheckSet;
        std::vector<std::string> list;
        std::vector<std::string> alerts;
        std::optional<std::string> company;
    };
    const std::vector<std::string> cached{"Old/44"};
    const std::string kEmpty = "Server returned an empty response.";
    const Case cases[] = {
        {"not JSON", TestAnswer().withBody("<html>busy</html>"), true, cached, {}, std::nullopt},
        {"versions not a list", TestAnswer().withBody(R"({"versions":{"a":1},"company":"Q"})"), true, cached, {}, "Q"},
        {"empty list", TestAnswer().withBody(R"({"versions":[]})"), true, cached, {}, std::nullopt},
        {"company of another kind",
         TestAnswer().withBody(R"({"versions":[],"company":5})"),
         true,
         cached,
         {},
         std::nullopt},
        {"invalid entries",
         TestAnswer().withBody(R"({"versions":[5,{"title":"W","version":"47","timestamp":1},{"title":"W"},)"
                               R"({"title":"X","version":"46","timestamp":0}]})"),
         true,
         {"W/47"},
         {"Error | Invalid data received from server. | OK",
          "Update Available | W Version 47 is available. | Ignore, Show"},
         std::nullopt},
        {"every build needs a newer system",
         TestAnswer().withBody(
             R"({"versions":[{"title":"W","version":"47","timestamp":1,"minimum_os_version":"8.0"}]})"),
         true,
         {"Wayminder/45"},
         {"No Update Available | Wayminder Version 1.2 (45) is the newest version. | OK"},
         std::nullopt},
        {"minimum system as a number",
         TestAnswer().withBody(R"({"versions":[{"title":"W","version":"45","timestamp":1,"minimum_os_version":8}]})"),
         true,
         {"W/45"},
         {"No Update Available | W Version 1.2 (45) is the newest version. | OK"},
         std::nullopt},
        {"404",
         TestAnswer().withStatus(404).withBody("gone"),
         false,
         cached,
         {"Error | Kit API received HTTP Status Code 404 | OK"},
         "Cached"},
        {"empty body", TestAnswer().withStatus(200), false, cached, {"Error | " + kEmpty + " | OK"}, "Cached"},
        {"invalid UTF-8", TestAnswer().withBody("\xff\xfe{"), false, cached, {}, "Cached"},
        {"gzip-encoded answer",
         TestAnswer().withBody(R"({"versions":[{"title":"G","version":"45","timestamp":1}],"company":"Z"})").withGzip(),
         true,
         {"G/45"},
         {"No Update Available | G Version 1.2 (45) is the newest version. | OK"},
         "Z"},
        {"redirect taken as the answer",
         TestAnswer()
             .withRedirect("/elsewhere")
             .withBody(R"({"versions":[{"title":"R","version":"45","timestamp":1}]})"),
         true,
         {"R/45"},
         {"No Update Available | R Version 1.2 (45) is the newest version. | OK"},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        resetState();
        storeCache(R"([{"title":"Old","version":"44","timestamp":5}])");
        defaults()->setObjectForKey(NSString::stringWithText(kRunningUUID), "DKUpdateInstalledUUID");
        defaults()->setObjectForKey(NSNumber::numberWithInt(4), "DKUpdateInstalledVersionID");
        defaults()->setObjectForKey(NSString::stringWithText("Cached"), "DKUpdateCurrentCompanyName");
        service_->setAnswer(DemoVersionCatalogue::kVersionsEndpoint, c.answer);
        makeManager();
        checkAndWait(true);
        EXPECT_EQ(!manager_->lastCheck()->isEqualToDate(NSDate::distantPast().get()), c.lastCheckSet);
        EXPECT_EQ(listing(manager_->appVersions()), c.list);
        EXPECT_EQ(alerts(), c.alerts);
        EXPECT_EQ(manager_->companyName(), c.company);
        EXPECT_EQ(defaults()->stringForKey("DKUpdateInstalledUUID")->text(), kRunningUUID);
        EXPECT_EQ(defaults()->objectForKey("DKUpdateInstalledVersionID")->descriptionText(), "4");
        dismissAlerts(0);
        // The check has ended: the next one runs.
        service_->clearAnswer(DemoVersionCatalogue::kVersionsEndpoint);
        setVersions({build("45", 1)});
        checkAndWait();
    }
}

// The tracker settings: asked for with "jmc=yes" and kept only with checkForTracker; such a check
// runs even when the manager is switched off or no check is due.
TEST_F(UpdateManagerTest, TrackerSettings) {
    setVersions({build("45", 1)});
    service_->versions().setTracker(kAppIdentifier, R"({"enabled":true})");
    makeManager();
    checkAndWait();
    EXPECT_EQ(service_->requests().back().target.find("jmc"), std::string::npos);
    EXPECT_FALSE(manager_->trackerConfig());

    manager_->setCheckForTracker(true);
    manager_->setDisableUpdateManager(true);
    manager_->setUpdateSetting(1);
    checkAndWait();
    const std::string target = service_->requests().back().target;
    EXPECT_EQ(target.substr(target.size() - 8), "&jmc=yes");
    ASSERT_TRUE(manager_->trackerConfig());
    const auto enabled = as<NSNumber>(manager_->trackerConfig()->objectForKey("enabled"));
    ASSERT_TRUE(enabled);
    EXPECT_TRUE(enabled->boolValue());

    // A "tracker" that is not an object keeps nothing.
    service_->versions().setTracker(kAppIdentifier, "[1]");
    checkAndWait();
    EXPECT_FALSE(manager_->trackerConfig());
}

// A closed port: the transfer's error is reported and nothing changes.
TEST_F(UpdateManagerTest, ClosedPort) {
    storeCache(R"([{"title":"Old","version":"44","timestamp":5}])");
    makeManager();
    const std::string address = service_->baseURL() + "/";
    service_.reset();
    manager_->setServerURL(address);
    manager_->checkForUpdateShowFeedback(true);
    ASSERT_TRUE(app_->waitFor([&] { return !manager_->isCheckInProgress(); }, 20));
    EXPECT_TRUE(manager_->lastCheckFailed());
    EXPECT_TRUE(manager_->lastCheck()->isEqualToDate(NSDate::distantPast().get()));
    EXPECT_EQ(listing(manager_->appVersions()), std::vector<std::string>{"Old/44"});
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].rfind("Error | ", 0), 0u) << shown[0];
    service_ = std::make_unique<DemoDistributionService>(DemoDistributionService::Options{.tls = false});
}

// The observable keys: the two flags on every assignment, the list only when it changes, and a list
// whose records lack notes changes with every answer (records without a value never compare equal).
TEST_F(UpdateManagerTest, ObservedKeys) {
    auto withoutNotes = build("46", 12);
    withoutNotes.notes.reset();
    setVersions({build("46", 12)});
    makeManager();
    const auto counter = std::make_shared<NoticeCounter>();
    for (const char* key : {"checkInProgress", "updateAvailable", "appVersions"}) {
        manager_->addObserver(counter, key, NSKeyValueObservingOptionNew, nullptr);
    }
    checkAndWait();
    dismissAlerts(0);
    EXPECT_EQ(counter->notices,
              (std::map<std::string, int>{{"appVersions", 1}, {"checkInProgress", 2}, {"updateAvailable", 1}}));
    counter->notices.clear();
    checkAndWait();
    dismissAlerts(0);
    EXPECT_EQ(counter->notices, (std::map<std::string, int>{{"checkInProgress", 2}, {"updateAvailable", 1}}));
    EXPECT_EQ(as<NSArray>(manager_->valueForKey("appVersions"))->count(), 1u);

    setVersions({withoutNotes});
    checkAndWait();
    dismissAlerts(0);
    counter->notices.clear();
    checkAndWait();
    dismissAlerts(0);
    EXPECT_EQ(counter->notices,
              (std::map<std::string, int>{{"appVersions", 1}, {"checkInProgress", 2}, {"updateAvailable", 1}}));
    for (const char* key : {"checkInProgress", "updateAvailable", "appVersions"}) {
        manager_->removeObserver(counter.get(), key);
    }
}

}  // namespace DKUpdateManagerTests
