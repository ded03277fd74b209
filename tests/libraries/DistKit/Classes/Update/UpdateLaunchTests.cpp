// Launches of an app that uses the kit, each a child process in this program's
// home: a test build asks the demo distribution service for its builds with the
// usage figures and offers a newer one; a store build keeps only its books (a
// launch after another build restarts them) and sends a feedback message its
// thread kept pending.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUserDefaults.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"
#include "UpdateTestSupport.h"

namespace UpdateLaunchTests {

#ifndef UPDATE_CHILD_TEST_BUILD
#error "UPDATE_CHILD_TEST_BUILD names the test build's bundle"
#endif

constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";

// The lines of the output that begin with the prefix, without it.
std::vector<std::string> linesWith(const std::string& output, const std::string& prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size()) {
        auto end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        start = end + 1;
    }
    return lines;
}

DemoVersionCatalogue::Version build(const std::string& version, long long id, bool mandatory = false) {
    DemoVersionCatalogue::Version v;
    v.title = "Wayminder";
    v.version = version;
    v.shortVersion = "1." + version;
    v.timestamp = 1400000000;
    v.mandatory = mandatory;
    v.id = id;
    return v;
}

class UpdateLaunches : public testing::Test {
protected:
    void SetUp() override { resetState(); }
    void TearDown() override { resetState(); }

    static void resetState() { UpdateTestSupport::resetUpdateState(); }
    static std::string usageFile() { return UpdateTestSupport::usageFile(); }

    ChildResult launch(const std::string& bundle, std::vector<std::string> options) {
        std::vector<std::string> arguments{"launch", service_.baseURL() + "/"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ChildProcess::Options childOptions;
        childOptions.arguments = std::move(arguments);
        childOptions.environment = {{"WAYMINDER_BUNDLE", bundle}};
        auto result = runChild(testChildPath("DistKitUpdateLaunchChild"), childOptions, std::chrono::seconds(90));
        // What the launch wrote to the defaults.
        NSUserDefaults::resetStandardUserDefaults();
        return result;
    }

    std::vector<TestRequest> versionRequests() const {
        std::vector<TestRequest> found;
        for (const auto& request : service_.requests()) {
            const auto match = service_.endpointFor(request);
            if (match && match->endpoint == DemoVersionCatalogue::kVersionsEndpoint) found.push_back(request);
        }
        return found;
    }

    DemoDistributionService service_{DemoDistributionService::Options{.tls = false}};
};

// A test build: the request with its usage figures byte for byte, the alert for the newer build,
// Install opening the over-the-air link (the desktop answers NO).
TEST_F(UpdateLaunches, TestBuildOffersNewerBuild) {
    service_.versions().setVersions(kAppIdentifier, {build("46", 12), build("45", 11)});
    const ChildResult result = launch(UPDATE_CHILD_TEST_BUILD, {"install", "tap", "2"});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();

    const auto requests = versionRequests();
    ASSERT_EQ(requests.size(), 1u) << result.describe();
    const auto lang = linesWith(result.output, "lang ");
    ASSERT_EQ(lang.size(), 1u);
    const auto base = DKKitBaseManager::create(std::string(kAppIdentifier), false);
    const auto uuid = NSUserDefaults::standardUserDefaults()->stringForKey("DKUpdateUsageTimeForUUID");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target,
              std::string("/api/2/apps/") + kAppIdentifier +
                  "?format=json&extended=true&sdk=DistKit&sdk_version=3.5.5&uuid=" + uuid->text() +
                  "&app_version=45&os=iOS&os_version=7.1&device=" + dk_URLEncodedString(base->getDevicePlatform()) +
                  "&lang=" + dk_URLEncodedString(lang[0]) + "&first_start_at=09%2F04%2F2013&usage_time=0");
    EXPECT_EQ(requests[0].header("User-Agent"), "DistKit/iOS");
    EXPECT_EQ(requests[0].header("Accept-Encoding"), "gzip");

    EXPECT_EQ(linesWith(result.output, "alert "),
              std::vector<std::string>{
                  "Update Available | Wayminder Version 1.46 (46) is available. | Ignore, Show, Install"});
    EXPECT_EQ(linesWith(result.output, "opened "),
              std::vector<std::string>{"itms-services://?action=download-manifest&url=http%3A%2F%2F127.0.0.1%3A" +
                                       std::to_string(service_.port()) + "%2Fapi%2F2%2Fapps%2F" + kAppIdentifier +
                                       "%3Fformat%3Dplist"});
}

// Ignore: the next check (after a background period) shows the alert again.
TEST_F(UpdateLaunches, IgnoredUpdateComesBack) {
    service_.versions().setVersions(kAppIdentifier, {build("46", 12)});
    const ChildResult result = launch(UPDATE_CHILD_TEST_BUILD, {"tap", "0", "again"});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_EQ(versionRequests().size(), 2u);
    EXPECT_EQ(
        linesWith(result.output, "alert "),
        (std::vector<std::string>{"Update Available | Wayminder Version 1.46 (46) is available. | Ignore, Show",
                                  "Update Available | Wayminder Version 1.46 (46) is available. | Ignore, Show"}));
    EXPECT_TRUE(linesWith(result.output, "opened ").empty());
}

// A required build: the alert has no Ignore.
TEST_F(UpdateLaunches, MandatoryBuildHasNoIgnore) {
    service_.versions().setVersions(kAppIdentifier, {build("46", 12, true), build("45", 11)});
    const ChildResult result = launch(UPDATE_CHILD_TEST_BUILD, {});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_EQ(
        linesWith(result.output, "alert "),
        std::vector<std::string>{
            "Update Available | Wayminder Version 1.46 (46) is available and must be installed. | Show, Install"});
}

// A store build sends nothing and keeps its books: the usage file and the installation defaults.
// A launch whose stored build is another (as an older build leaves them) starts them again and
// counts as the first start after the install.
TEST_F(UpdateLaunches, StoreBuildKeepsBooks) {
    service_.versions().setVersions(kAppIdentifier, {build("46", 12)});
    ChildResult result = launch(UPDATE_CHILD_STORE_BUILD, {});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    EXPECT_TRUE(service_.requests().empty());
    EXPECT_TRUE(linesWith(result.output, "alert ").empty());
    EXPECT_TRUE(std::filesystem::exists(usageFile()));
    const auto defaults = NSUserDefaults::standardUserDefaults();
    ASSERT_TRUE(defaults->stringForKey("DKUpdateUsageTimeForUUID"));
    const std::string uuid = defaults->stringForKey("DKUpdateUsageTimeForUUID")->text();
    EXPECT_EQ(defaults->objectForKey("DKUpdateDateOfVersionInstallation")->descriptionText(), "400000000");
    EXPECT_EQ(linesWith(result.output, "first-start "), std::vector<std::string>{"1"});

    // Another build's leftovers.
    defaults->setObjectForKey(NSString::stringWithText("another build"), "DKUpdateUsageTimeForUUID");
    defaults->setObjectForKey(NSString::stringWithText("another build"), "DKUpdateInstalledUUID");
    defaults->setObjectForKey(NSNumber::numberWithDouble(100), "DKUpdateDateOfVersionInstallation");
    ASSERT_TRUE(defaults->synchronize());
    result = launch(UPDATE_CHILD_STORE_BUILD, {});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    const auto after = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(after->stringForKey("DKUpdateUsageTimeForUUID")->text(), uuid);
    EXPECT_EQ(after->objectForKey("DKUpdateDateOfVersionInstallation")->descriptionText(), "400000000");
    EXPECT_EQ(linesWith(result.output, "first-start "), std::vector<std::string>{"1"});
    EXPECT_EQ(linesWith(result.output, "usage "), std::vector<std::string>{"0"});
    EXPECT_TRUE(service_.requests().empty());
}

// A store build's feedback thread: a message that could not go out is kept pending in the thread
// file, and the next launch sends it once (a launch without a thread sends nothing, above).
TEST_F(UpdateLaunches, StoreBuildSendsAStoredFeedbackMessageOnce) {
    service_.setAnswer(DemoFeedbackThreads::kOpenEndpoint, TestAnswer().withStatus(503).withBody("later"));
    ChildResult result = launch(UPDATE_CHILD_STORE_BUILD, {"feedback", "stored"});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    ASSERT_EQ(service_.requestCount(), 1u);
    EXPECT_EQ(linesWith(result.output, "message "), std::vector<std::string>{"stored:0"});

    service_.clearAnswer(DemoFeedbackThreads::kOpenEndpoint);
    service_.clearRequests();
    result = launch(UPDATE_CHILD_STORE_BUILD, {});
    ASSERT_TRUE(result.exitedWith(0)) << result.describe();
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    const auto match = service_.endpointFor(requests[0]);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->endpoint, DemoFeedbackThreads::kOpenEndpoint);
    EXPECT_NE(requests[0].body.find("stored"), std::string::npos);
    EXPECT_EQ(linesWith(result.output, "message "), std::vector<std::string>{"stored:4"});
}

}  // namespace UpdateLaunchTests
