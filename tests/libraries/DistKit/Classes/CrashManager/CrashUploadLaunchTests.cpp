// Two launches of an app that uses the kit, each a child process sharing one
// home and main bundle: the first crashes with SIGSEGV, the second sends the
// report to the demo distribution service. The request is checked byte for byte
// against a body built here from the report the first launch left.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "CrashManagerTestSupport.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKReporter.h"
#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKCrashReportTextFormatter.h"
#include "DistKit/DKKeychainUtils.h"
#include "DistKit/DKKitBaseManager.h"
#include "DistKit/DKKitClient.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"
#include "Foundation/NSUserDefaults.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/Environment.h"

namespace CrashUploadLaunchTests {

// AddressSanitizer and UndefinedBehaviorSanitizer leave the fatal signals and the alternate stack to
// the crash reporter.
constexpr char kCrashingSanitizerOptions[] =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:use_sigaltstack=0:detect_leaks=0";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string cdata(std::string text) {
    for (size_t at = text.find("]]>"); at != std::string::npos; at = text.find("]]>", at + 15)) {
        text.replace(at, 3, "]]]]><![CDATA[>");
    }
    return text;
}

// The children's main bundle (CMakeLists.txt): identifier, versions and the kit's resources.
#ifndef CRASH_UPLOAD_CHILD_BUNDLE
#error "CRASH_UPLOAD_CHILD_BUNDLE names the child launches' bundle"
#endif

// The launches share the program's home, so that what they leave is read here as the kit reads it.
class CrashUploadLaunches : public testing::Test {
protected:
    void SetUp() override { CrashManagerTestSupport::resetKitState(); }
    void TearDown() override { CrashManagerTestSupport::resetKitState(); }

    ChildResult launch(std::vector<std::string> arguments, const char* bundle = CRASH_UPLOAD_CHILD_BUNDLE) {
        ChildProcess::Options options;
        options.arguments = std::move(arguments);
        options.environment = {{"ASAN_OPTIONS", kCrashingSanitizerOptions},
                               {"UBSAN_OPTIONS", kCrashingSanitizerOptions},
                               {"WAYMINDER_BUNDLE", bundle},
                               {"SSL_CERT_FILE", TestPKI::path("ca.pem")}};
        return runChild(testChildPath("DistKitCrashUploadChild"), options, std::chrono::seconds(90));
    }
};

TEST_F(CrashUploadLaunches, CrashThenUploadAtNextLaunch) {
    DemoDistributionService service;
    service.setAnswer(DemoDistributionService::kCrashesEndpoint,
                      TestAnswer().withStatus(201).withBody("<plist version=\"1.0\"><dict/></plist>"));

    const ChildResult crashed = launch({"crash"});
    ASSERT_TRUE(crashed.killedBy(SIGSEGV)) << crashed.describe();
    const size_t uuidAt = crashed.output.find("uuid ");
    ASSERT_NE(uuidAt, std::string::npos) << crashed.describe();
    const std::string executableUUID = crashed.output.substr(uuidAt + 5, 32);

    // The report the first launch left, as the second will read it.
    CRKReporter reporter("com.quillfare.wayminder.crash-launch", "3.1", CRKReporterConfig::defaultConfiguration());
    ASSERT_TRUE(reporter.hasPendingCrashReport());
    const auto reportData = reporter.loadPendingCrashReportData();
    ASSERT_TRUE(reportData);
    const auto report = CRKReport::reportWithData(*reportData, nullptr);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->signalInfo()->name(), "SIGSEGV");

    const ChildResult uploaded = launch({"upload", service.baseURL() + "/"});
    ASSERT_TRUE(uploaded.exitedWith(0)) << uploaded.describe();
    EXPECT_NE(uploaded.output.find("finish"), std::string::npos) << uploaded.describe();

    std::optional<TestRequest> request;
    for (const auto& candidate : service.requests()) {
        const auto match = service.endpointFor(candidate);
        if (match && match->endpoint == DemoDistributionService::kCrashesEndpoint) {
            ASSERT_FALSE(request) << "a second crash upload";
            request = candidate;
        }
    }
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->target,
              "/api/2/apps/0123456789abcdef0123456789abcdef/crashes?sdk=DistKit&sdk_version=3.5.5&feedbackEnabled=no");
    EXPECT_EQ(request->header("User-Agent"), "DistKit/iOS");
    EXPECT_EQ(request->header("Accept-Encoding"), "gzip");
    EXPECT_EQ(request->header("Content-type"), "multipart/form-data; boundary=----FOO");

    // The document, element by element.
    // The launches' anonymous id, kept under their bundle's service name.
    const std::string anonID =
        DKKeychainUtils::getPasswordForUsername(std::string("appAnonID"),
                                                std::string("com.quillfare.wayminder.crash-launch.DistKit"), nullptr)
            .value_or("");
    ASSERT_FALSE(anonID.empty());
    const auto uuids = DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(*report);
    ASSERT_FALSE(uuids.empty());
    EXPECT_EQ(uuids.front().uuid, executableUUID);
    EXPECT_EQ(uuids.front().arch, "x86_64");
    EXPECT_EQ(uuids.front().type, "app");
    std::string uuidElements;
    for (const auto& image : uuids) {
        uuidElements += "<uuid type=\"" + image.type + "\" arch=\"" + image.arch + "\">" + image.uuid + "</uuid>";
    }
    const auto base = DKKitBaseManager::create<DKKitBaseManager>(std::string("x"), false);
    const std::string xml =
        "<crashes><crash><applicationname>DistKitCrashUploadChild</applicationname><uuids>" + uuidElements +
        "</uuids><bundleidentifier>" + report->applicationInfo()->applicationIdentifier() +
        "</bundleidentifier><systemversion>" + report->systemInfo()->operatingSystemVersion() +
        "</systemversion><platform>" + base->getDevicePlatform() +
        "</platform><senderversion>31</senderversion><version>" + report->applicationInfo()->applicationVersion() +
        "</version><uuid>" + report->uuidRef()->UUIDString()->text() + "</uuid><log><![CDATA[" +
        cdata(DKCrashReportTextFormatter::stringValueForCrashReport(*report, anonID)) +
        "]]></log><userid></userid><username>Child</username><contact></contact><installstring>" + anonID +
        "</installstring><description><![CDATA[launch log ]]]]><![CDATA[> end]]></description></crash></crashes>";
    const auto part = DKKitClient::dataWithPostValue(NSData::dataWithString(xml), "xml", "text/xml", "----FOO",
                                                     std::string("crash.xml"));
    const std::string expected = std::string(part->view()) + "\r\n------FOO--\r\n";
    EXPECT_EQ(request->body, expected);

    // Nothing of the report is left: no pending file, no meta data, no keychain entry.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dk_settingsDir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) << name;
    }
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    const std::string keychain =
        readFile(CrashManagerTestSupport::programHome().home() + "/Library/Keychains/keychain.plist");
    EXPECT_EQ(keychain.find("DKCrashMeta"), std::string::npos);
}

// The test crash stops a test build with the trap instruction; a store build carries on.
TEST_F(CrashUploadLaunches, TestCrashOnlyInTestBuilds) {
    const ChildResult testBuild = launch({"trap"}, CRASH_UPLOAD_CHILD_TEST_BUILD_BUNDLE);
    EXPECT_TRUE(testBuild.killedBy(SIGILL)) << testBuild.describe();
    const ChildResult storeBuild = launch({"trap"});
    EXPECT_TRUE(storeBuild.exitedWith(0)) << storeBuild.describe();
    EXPECT_NE(storeBuild.output.find("returned"), std::string::npos) << storeBuild.describe();
}

// A start with status 0 makes no reporter and leaves the previous run's report alone. A report that
// cannot be parsed is purged without a pending file; the scan then finds nothing, clears the
// did-crash flag and tells the delegate that nothing will be sent.
TEST_F(CrashUploadLaunches, StartsWithoutAReportToSend) {
    CRKReporter reporter("com.quillfare.wayminder.crash-launch", "3.1", CRKReporterConfig::defaultConfiguration());
    std::filesystem::create_directories(reporter.crashReportDirectory());
    std::ofstream(reporter.pendingCrashReportPath(), std::ios::binary) << "not a report";

    const ChildResult disabled = launch({"start", "0"});
    ASSERT_TRUE(disabled.exitedWith(0)) << disabled.describe();
    EXPECT_NE(disabled.output.find("reporter 0 crashed 0 cancelled 0"), std::string::npos) << disabled.describe();
    EXPECT_TRUE(reporter.hasPendingCrashReport());

    const ChildResult damaged = launch({"start", "2"});
    ASSERT_TRUE(damaged.exitedWith(0)) << damaged.describe();
    EXPECT_NE(damaged.output.find("reporter 1 crashed 0 cancelled 1"), std::string::npos) << damaged.describe();
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    for (const auto& entry : std::filesystem::directory_iterator(dk_settingsDir())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(!std::isdigit(static_cast<unsigned char>(name[0]))) << name;
    }
}

}  // namespace CrashUploadLaunchTests
