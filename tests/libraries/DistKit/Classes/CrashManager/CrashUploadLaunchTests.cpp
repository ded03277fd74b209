// Launches of an app that uses the kit, each a child process sharing one home
// and main bundle: one crashes with SIGSEGV, the next sends the report to the
// demo distribution service. The request is checked byte for byte against a
// body built here from the report the crash left; a table then varies the
// service's answer and what the launch after the crash finds and does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
#include "Foundation/NSPathUtilities.h"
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

// What the text of an element made of CDATA sections reads as in XML: nothing but sections may stand
// between its tags, and each section ends at its first "]]>". nullopt when the element is missing or
// is not made that way.
std::optional<std::string> cdataContent(const std::string& xml, const std::string& element, size_t from = 0) {
    const std::string open = "<" + element + ">";
    const std::string close = "</" + element + ">";
    size_t at = xml.find(open, from);
    if (at == std::string::npos) return std::nullopt;
    at += open.size();
    std::string text;
    while (xml.compare(at, close.size(), close) != 0) {
        constexpr std::string_view section = "<![CDATA[";
        if (xml.compare(at, section.size(), section) != 0) return std::nullopt;
        const size_t end = xml.find("]]>", at + section.size());
        if (end == std::string::npos) return std::nullopt;
        text += xml.substr(at + section.size(), end - at - section.size());
        at = end + 3;
    }
    return text;
}

// One report as the upload carries it: the user values and application log it was stored with, and
// its attachment's part, if any.
struct SentReport {
    std::string userName;
    std::string description;
    bool attachment = false;
};

// The attachment the child's delegate gives when told to.
constexpr char kAttachmentName[] = "launch.txt";
constexpr char kAttachmentBytes[] = "attached\r\n--bytes";
constexpr char kAttachmentType[] = "text/plain";

// The service name the launches' keychain entries are kept under (their bundle's).
constexpr char kLaunchKeychainService[] = "com.quillfare.wayminder.crash-launch.DistKit";

// The launches' anonymous id.
std::string launchAnonID() {
    return DKKeychainUtils::getPasswordForUsername(std::string("appAnonID"), std::string(kLaunchKeychainService),
                                                   nullptr)
        .value_or("");
}

// The "<crash>" element of one report sent by the children's app.
std::string crashElement(const CRKReport& report, const std::string& anonID, const SentReport& sent) {
    std::string uuidElements;
    for (const auto& image : DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(report)) {
        uuidElements += "<uuid type=\"" + image.type + "\" arch=\"" + image.arch + "\">" + image.uuid + "</uuid>";
    }
    const auto base = DKKitBaseManager::create<DKKitBaseManager>(std::string("x"), false);
    return "<crash><applicationname>DistKitCrashUploadChild</applicationname><uuids>" + uuidElements +
           "</uuids><bundleidentifier>" + report.applicationInfo()->applicationIdentifier() +
           "</bundleidentifier><systemversion>" + report.systemInfo()->operatingSystemVersion() +
           "</systemversion><platform>" + base->getDevicePlatform() +
           "</platform><senderversion>31</senderversion><version>" + report.applicationInfo()->applicationVersion() +
           "</version><uuid>" + report.uuidRef()->UUIDString()->text() + "</uuid><log><![CDATA[" +
           cdata(DKCrashReportTextFormatter::stringValueForCrashReport(report, anonID)) +
           "]]></log><userid></userid><username>" + sent.userName + "</username><contact></contact><installstring>" +
           anonID + "</installstring><description><![CDATA[" + cdata(sent.description) + "]]></description></crash>";
}

// The whole body of an upload of these reports, in their order in the settings folder.
std::string expectedBody(const CRKReport& report, const std::string& anonID, const std::vector<SentReport>& reports) {
    std::string crashes;
    for (const auto& sent : reports) crashes += crashElement(report, anonID, sent);
    const auto xml = NSData::dataWithString("<crashes>" + crashes + "</crashes>");
    std::string body(
        DKKitClient::dataWithPostValue(xml, "xml", "text/xml", "----FOO", std::string("crash.xml"))->view());
    for (size_t index = 0; index < reports.size(); ++index) {
        if (!reports[index].attachment) continue;
        body += DKKitClient::dataWithPostValue(NSData::dataWithString(kAttachmentBytes),
                                               "attachment" + std::to_string(index), kAttachmentType, "----FOO",
                                               std::string(kAttachmentName))
                    ->view();
    }
    return body + "\r\n------FOO--\r\n";
}

// The crash uploads the service received, in order.
std::vector<TestRequest> crashUploads(const DemoDistributionService& service) {
    std::vector<TestRequest> uploads;
    for (const auto& candidate : service.requests()) {
        const auto match = service.endpointFor(candidate);
        if (match && match->endpoint == DemoDistributionService::kCrashesEndpoint) uploads.push_back(candidate);
    }
    return uploads;
}

// The names of what is left of reports in the kit's settings folder: each report named by its
// creation time, and its ".meta" and ".data" files.
std::vector<std::string> reportFilesLeft() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dk_settingsDir())) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string keychainFile() {
    return readFile(CrashManagerTestSupport::programHome().home() + "/Library/Keychains/keychain.plist");
}

// What the child heard and its closing line, one line each, without the log lines between them.
std::string childEvents(const std::string& output) {
    std::string events;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        for (const char* event : {"alert", "cancel", "always", "send", "finish"}) {
            if (line == event) events += line + "\n";
        }
        if (line.rfind("fail ", 0) == 0 || line.rfind("status ", 0) == 0) events += line + "\n";
        start = end + 1;
    }
    return events;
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

    const ChildResult uploaded = launch({"upload", service.baseURL() + "/", "log=launch log"});
    ASSERT_TRUE(uploaded.exitedWith(0)) << uploaded.describe();
    EXPECT_EQ(childEvents(uploaded.output), "send\nfinish\nstatus 2 reporter 1\n") << uploaded.describe();

    const auto uploads = crashUploads(service);
    ASSERT_EQ(uploads.size(), 1u);
    const TestRequest& request = uploads.front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target,
              "/api/2/apps/0123456789abcdef0123456789abcdef/crashes?sdk=DistKit&sdk_version=3.5.5&feedbackEnabled=no");
    EXPECT_EQ(request.header("User-Agent"), "DistKit/iOS");
    EXPECT_EQ(request.header("Accept-Encoding"), "gzip");
    EXPECT_EQ(request.header("Content-type"), "multipart/form-data; boundary=----FOO");

    // The document, element by element, with the executable's own entry first among the UUIDs.
    const std::string anonID = launchAnonID();
    ASSERT_FALSE(anonID.empty());
    const auto uuids = DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(*report);
    ASSERT_FALSE(uuids.empty());
    EXPECT_EQ(uuids.front().uuid, executableUUID);
    EXPECT_EQ(uuids.front().arch, "x86_64");
    EXPECT_EQ(uuids.front().type, "app");
    EXPECT_EQ(request.body, expectedBody(*report, anonID, {{.userName = "Child", .description = "launch log"}}));

    // Nothing of the report is left: no pending file, no meta data, no keychain entry.
    EXPECT_EQ(reportFilesLeft(), std::vector<std::string>{});
    EXPECT_FALSE(reporter.hasPendingCrashReport());
    EXPECT_EQ(keychainFile().find("DKCrashMeta"), std::string::npos);
}

// The test crash stops a test build with the trap instruction; a store build carries on.
TEST_F(CrashUploadLaunches, TestCrashOnlyInTestBuilds) {
    const ChildResult testBuild = launch({"trap"}, CRASH_UPLOAD_CHILD_TEST_BUILD_BUNDLE);
    EXPECT_TRUE(testBuild.killedBy(SIGILL)) << testBuild.describe();
    const ChildResult storeBuild = launch({"trap"});
    EXPECT_TRUE(storeBuild.exitedWith(0)) << storeBuild.describe();
    EXPECT_NE(storeBuild.output.find("returned"), std::string::npos) << storeBuild.describe();
}

// With status 0 the kit makes no reporter, so a crash leaves no report behind.
TEST_F(CrashUploadLaunches, DisabledKitCapturesNoCrash) {
    CRKReporter reporter("com.quillfare.wayminder.crash-launch", "3.1", CRKReporterConfig::defaultConfiguration());
    (void)reporter.purgePendingCrashReport();
    const ChildResult crashed = launch({"crash", "status=0"});
    ASSERT_TRUE(crashed.killedBy(SIGSEGV)) << crashed.describe();
    EXPECT_FALSE(reporter.hasPendingCrashReport());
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

// What is left of the converted reports after a launch.
enum class Left {
    Nothing,   // no file and no keychain entry of a report, no pending report
    Approved,  // the reports stay, each approved in the settings file
    Pending,   // nothing was converted: the crash reporter still holds its report
};

// One situation at the launch after a crash: the child's switches, the service's answers to the
// uploads in order, and what must follow.
struct UploadCase {
    const char* name;
    std::vector<std::string> switches;
    std::vector<TestAnswer> answers;
    std::string events;            // what the child's delegate heard, and its closing line
    std::vector<SentReport> sent;  // what each upload carries
    Left left;
    long storedStatus;           // "DKCrashManagerStatus" afterwards
    bool refused = false;        // the upload goes to a port where nothing listens
    bool earlierReport = false;  // a report of an earlier launch waits already, without attachment
    bool oldDefault = false;     // no stored status, the older "send automatically" switch on
};

const TestAnswer kCreated = TestAnswer().withStatus(201).withBody("<plist version=\"1.0\"><dict/></plist>");
const SentReport kChildReport{.userName = "Child", .description = "launch log"};

std::vector<UploadCase> uploadCases() {
    const std::string declined = "fail DKCrashReporterErrorDomain ";
    return {
        {.name = "an empty 200 fails with code 2; the report goes again, unasked, at the next activation",
         .switches = {"status=1", "answer=1", "log=launch log", "again"},
         .answers = {TestAnswer().withStatus(200), kCreated},
         .events = "alert\nsend\n" + declined + "2\nsend\nfinish\nstatus 1 reporter 1\n",
         .sent = {kChildReport},
         .left = Left::Nothing,
         .storedStatus = 1},
        {.name = "399 with a body succeeds",
         .switches = {"status=2", "log=launch log"},
         .answers = {TestAnswer().withStatus(399).withBody("<plist version=\"1.0\"><dict/></plist>")},
         .events = "send\nfinish\nstatus 2 reporter 1\n",
         .sent = {kChildReport},
         .left = Left::Nothing,
         .storedStatus = 2},
        {.name = "400 drops the report with code 1",
         .switches = {"status=2", "log=launch log"},
         .answers = {TestAnswer().withStatus(400).withBody("old version")},
         .events = "send\n" + declined + "1\nstatus 2 reporter 1\n",
         .sent = {kChildReport},
         .left = Left::Nothing,
         .storedStatus = 2},
        {.name = "500 with a body fails with code 3 and keeps the report",
         .switches = {"status=2", "log=launch log"},
         .answers = {TestAnswer().withStatus(500).withBody("busy")},
         .events = "send\n" + declined + "3\nstatus 2 reporter 1\n",
         .sent = {kChildReport},
         .left = Left::Approved,
         .storedStatus = 2},
        {.name = "a refused connection passes its error on and keeps the report",
         .switches = {"status=2", "log=launch log"},
         .answers = {},
         .events = "send\nfail NSURLErrorDomain -1004\nstatus 2 reporter 1\n",
         .sent = {},
         .left = Left::Approved,
         .storedStatus = 2,
         .refused = true},
        {.name = "a report without meta data goes with empty user fields",
         .switches = {"status=2", "log=launch log", "no-meta"},
         .answers = {kCreated},
         .events = "send\nfinish\nstatus 2 reporter 1\n",
         .sent = {{.userName = "", .description = ""}},
         .left = Left::Nothing,
         .storedStatus = 2},
        {.name = "the attachment's part is named by its report's place",
         .switches = {"status=2", "log=launch log", "attach"},
         .answers = {kCreated},
         .events = "send\nfinish\nstatus 2 reporter 1\n",
         .sent = {{.userName = "", .description = "earlier log"},
                  {.userName = "Child", .description = "launch log", .attachment = true}},
         .left = Left::Nothing,
         .storedStatus = 2,
         .earlierReport = true},
        {.name = "]]> in the application log",
         .switches = {"status=2", "log=]]>launch ]]]> log]]>"},
         .answers = {kCreated},
         .events = "send\nfinish\nstatus 2 reporter 1\n",
         .sent = {{.userName = "Child", .description = "]]>launch ]]]> log]]>"}},
         .left = Left::Nothing,
         .storedStatus = 2},
        {.name = "the alert declined",
         .switches = {"status=1", "answer=0", "log=launch log"},
         .answers = {},
         .events = "alert\ncancel\nstatus 1 reporter 1\n",
         .sent = {},
         .left = Left::Nothing,
         .storedStatus = 1},
        {.name = "the alert answered send",
         .switches = {"status=1", "answer=1", "log=launch log"},
         .answers = {kCreated},
         .events = "alert\nsend\nfinish\nstatus 1 reporter 1\n",
         .sent = {kChildReport},
         .left = Left::Nothing,
         .storedStatus = 1},
        {.name = "the alert answered always",
         .switches = {"status=1", "answer=2", "log=launch log"},
         .answers = {kCreated},
         .events = "alert\nalways\nsend\nfinish\nstatus 2 reporter 1\n",
         .sent = {kChildReport},
         .left = Left::Nothing,
         .storedStatus = 2},
        {.name = "status 0 makes no reporter",
         .switches = {"status=0", "log=launch log"},
         .answers = {},
         .events = "status 0 reporter 0\n",
         .sent = {},
         .left = Left::Pending,
         .storedStatus = 0},
        {.name = "the older switch becomes status 2",
         .switches = {"log=launch log"},
         .answers = {kCreated},
         .events = "send\nfinish\nstatus 2 reporter 1\n",
         .sent = {kChildReport},
         .left = Left::Nothing,
         .storedStatus = 2,
         .oldDefault = true},
    };
}

// A port of 127.0.0.1 that refuses connections: bound, so that nobody else takes it, but not listening.
struct ClosedPort {
    int fd = -1;
    int port = 0;
    ClosedPort() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port = ntohs(address.sin_port);
        }
    }
    ~ClosedPort() {
        if (fd >= 0) close(fd);
    }
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
};

// The crash endpoint answers the uploads in the given order; an upload beyond them gets 500.
void scriptCrashAnswers(DemoDistributionService& service, std::vector<TestAnswer> answers) {
    struct Script {
        std::mutex mutex;
        std::vector<TestAnswer> answers;
        size_t next = 0;
    };
    const auto script = std::make_shared<Script>();
    script->answers = std::move(answers);
    service.addEndpoint(DemoDistributionService::kCrashesEndpoint, "POST", "api/2/apps/{id}/crashes",
                        [script](const TestRequest&, const std::string&) {
                            std::lock_guard lock(script->mutex);
                            if (script->next >= script->answers.size()) {
                                return TestAnswer().withStatus(500).withBody("unexpected upload");
                            }
                            return script->answers[script->next++];
                        });
}

// Each situation is one launch after one crash. The crash happens once: each row puts the report it
// left back where the crash reporter keeps its pending report, as the launch after that crash finds it.
TEST_F(CrashUploadLaunches, AnswersAndSituationsAtTheLaunchAfterACrash) {
    const ChildResult crashed = launch({"crash"});
    ASSERT_TRUE(crashed.killedBy(SIGSEGV)) << crashed.describe();
    CRKReporter reporter("com.quillfare.wayminder.crash-launch", "3.1", CRKReporterConfig::defaultConfiguration());
    const auto reportData = reporter.loadPendingCrashReportData();
    ASSERT_TRUE(reportData);
    const auto report = CRKReport::reportWithData(*reportData, nullptr);
    ASSERT_TRUE(report);
    const std::string childDefaults = CrashManagerTestSupport::programHome().home() +
                                      "/Library/Preferences/com.quillfare.wayminder.crash-launch.plist";

    for (const auto& row : uploadCases()) {
        SCOPED_TRACE(row.name);
        CrashManagerTestSupport::resetKitState();
        std::filesystem::create_directories(reporter.crashReportDirectory());
        std::ofstream(reporter.pendingCrashReportPath(), std::ios::binary | std::ios::trunc) << reportData->view();
        if (row.earlierReport) {
            std::ofstream(NSPathSupport::appendingComponent(dk_settingsDir(), "1"), std::ios::binary)
                << reportData->view();
            const auto meta = NSPropertyListSerialization::dataWithPropertyList(
                NSDictionary::dictionaryWithPairs({{NSStr("DKCrashMetaApplicationLog"), NSStr("earlier log")}}),
                NSPropertyListBinaryFormat_v1_0, 0);
            ASSERT_TRUE(meta);
            std::ofstream(NSPathSupport::appendingComponent(dk_settingsDir(), "1.meta"), std::ios::binary)
                << meta->view();
        }
        if (row.oldDefault) {
            const auto defaults = std::make_shared<NSUserDefaults>(childDefaults);
            defaults->removeObjectForKey("DKCrashManagerStatus");
            defaults->setBoolForKey(true, "DKCrashAutomaticallySendReports");
            ASSERT_TRUE(defaults->synchronize());
        }

        DemoDistributionService service;
        scriptCrashAnswers(service, row.answers);
        const ClosedPort closed;
        ASSERT_NE(closed.port, 0);
        const std::string serverURL =
            row.refused ? "https://127.0.0.1:" + std::to_string(closed.port) + "/" : service.baseURL() + "/";
        std::vector<std::string> arguments{"upload", serverURL};
        arguments.insert(arguments.end(), row.switches.begin(), row.switches.end());
        const ChildResult uploaded = launch(arguments);
        ASSERT_TRUE(uploaded.exitedWith(0)) << uploaded.describe();
        EXPECT_EQ(childEvents(uploaded.output), row.events) << uploaded.describe();

        // Every upload carries the same document, whose CDATA sections read back as the texts they hold.
        const std::string anonID = launchAnonID();
        const auto uploads = crashUploads(service);
        EXPECT_EQ(uploads.size(), row.answers.size());
        const std::string crashText = DKCrashReportTextFormatter::stringValueForCrashReport(*report, anonID);
        for (const auto& upload : uploads) {
            EXPECT_EQ(upload.body, expectedBody(*report, anonID, row.sent));
            size_t at = 0;
            for (const auto& sent : row.sent) {
                at = upload.body.find("<crash>", at);
                ASSERT_NE(at, std::string::npos);
                EXPECT_EQ(cdataContent(upload.body, "log", at), crashText);
                EXPECT_EQ(cdataContent(upload.body, "description", at), sent.description);
                ++at;
            }
        }

        const auto left = reportFilesLeft();
        const bool keychainEntries = keychainFile().find("DKCrashMeta") != std::string::npos;
        switch (row.left) {
            case Left::Nothing:
                EXPECT_EQ(left, std::vector<std::string>{});
                EXPECT_FALSE(keychainEntries);
                EXPECT_FALSE(reporter.hasPendingCrashReport());
                break;
            case Left::Approved: {
                // The report itself, named by its creation time, beside its ".meta".
                std::vector<std::string> reports;
                std::copy_if(left.begin(), left.end(), std::back_inserter(reports),
                             [](const std::string& name) { return name.find('.') == std::string::npos; });
                const auto settings = as<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
                    NSData::dataWithContentsOfFile(
                        NSPathSupport::appendingComponent(dk_settingsDir(), "DKCrashManager.plist")),
                    NSPropertyListImmutable));
                const auto approved =
                    settings ? as<NSDictionary>(settings->objectForKey("DistKitCrashApprovedReports")) : nullptr;
                ASSERT_TRUE(approved);
                ASSERT_EQ(reports.size(), 1u);
                EXPECT_EQ(approved->count(), 1u);
                EXPECT_TRUE(
                    approved->objectForKey(NSPathSupport::appendingComponent(dk_settingsDir(), reports.front())));
                EXPECT_TRUE(keychainEntries);
                EXPECT_FALSE(reporter.hasPendingCrashReport());
                break;
            }
            case Left::Pending:
                EXPECT_EQ(left, std::vector<std::string>{});
                EXPECT_TRUE(reporter.hasPendingCrashReport());
                break;
        }
        const auto defaults = std::make_shared<NSUserDefaults>(childDefaults);
        EXPECT_EQ(defaults->integerForKey("DKCrashManagerStatus"), row.storedStatus);
        EXPECT_FALSE(defaults->objectForKey("DKCrashAutomaticallySendReports"));

        CrashManagerTestSupport::removeReportKeychainEntries(left, kLaunchKeychainService);
        (void)reporter.purgePendingCrashReport();
    }
}

}  // namespace CrashUploadLaunchTests
