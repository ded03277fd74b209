// The crash manager against a real distribution service on 127.0.0.1: reports of
// the previous run converted to pending files, the scan of the settings folder,
// the consent alert and the upload with every kind of answer. Each test runs the
// application on the manual clock with a home, a main bundle and a service of its
// own. The crash reporter's handlers are never installed here: the reporter only
// holds the pending report that a test puts in its place.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CrashManagerTestSupport.h"
#include "CrashReporter/CRKReport.h"
#include "CrashReporter/CRKReporter.h"
#include "DemoDistributionService/DemoDistributionService.h"
#include "DistKit/DKCrashAttachment.h"
#include "DistKit/DKCrashManager.h"
#include "DistKit/DKCrashReportTextFormatter.h"
#include "DistKit/DKKitClient.h"
#include "DistKit/DKKitHelper.h"
#include "DistKit/DKKitManager.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSClassRegistry.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSKeyedArchiver.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"
#include "Foundation/NSUUID.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSXMLParser.h"
#include "FoundationNetworking/NSURLError.h"
#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIApplicationDelegate.h"
#include "UIKit/UITestApp.h"

namespace DKCrashManagerTests {

constexpr char kAppIdentifier[] = "0123456789abcdef0123456789abcdef";
// The program's bundle (CMakeLists.txt).
constexpr char kExecutable[] = "DistKitCrashManagerTests";
// The reporter in convert and the ones that tests make themselves are all given this identifier,
// so they stand for the same application.
constexpr char kBundleIdentifier[] = "com.quillfare.wayminder.crash-manager";

// Reads a sample report whole, as raw bytes, from the "reports" folder under WAYMINDER_TEST_DATA,
// or under the working directory when the variable is unset. A file that cannot be opened gives an
// empty vector instead of an error, so a wrong data folder first shows up as a failed conversion
// in the test.
std::vector<uint8_t> reportBytes(const std::string& name) {
    const char* root = std::getenv("WAYMINDER_TEST_DATA");
    std::ifstream in(std::string(root ? root : ".") + "/reports/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::shared_ptr<NSData> dataOf(const std::vector<uint8_t>& bytes) {
    return NSData::dataWithBytes(bytes.data(), bytes.size());
}

// Adds no behaviour of its own. It exists so that the factory registered in SetUp has something to
// build when the test application asks for its delegate by class name.
class AppDelegate : public UIResponder, public UIApplicationDelegate {};

// Records what the manager tells it and answers with what a test sets.
class RecordingDelegate : public DKCrashManagerDelegate {
public:
    // Two levels of optional keep two answers apart: an empty outer value means the delegate has
    // no answer, so the kit's own value may be used, while an outer value holding an empty inner
    // one is an explicit nil. Assigning std::optional<std::string>() therefore sets a nil answer,
    // whereas reset() takes the answer away.
    std::optional<std::optional<std::string>> applicationLog;
    std::optional<std::shared_ptr<DKCrashAttachment>> attachment;
    std::optional<std::optional<std::string>> userName;
    std::optional<std::optional<std::string>> userEmail;
    // Holds the callbacks in the order they came, one word each. Tests that await a second outcome
    // clear it first, because an old "fail" or "finish" would end the next wait at once.
    std::vector<std::string> events;
    // Keeps the error of the latest failure. Clearing events leaves it in place, so it says
    // nothing about an upload that succeeds later.
    std::shared_ptr<NSError> error;

    std::optional<std::optional<std::string>> applicationLogForCrashManager(DKCrashManager&) override {
        return applicationLog;
    }
    std::optional<std::shared_ptr<DKCrashAttachment>> attachmentForCrashManager(DKCrashManager&) override {
        return attachment;
    }
    std::optional<std::optional<std::string>> userNameForCrashManager(DKCrashManager&) override { return userName; }
    std::optional<std::optional<std::string>> userEmailForCrashManager(DKCrashManager&) override { return userEmail; }
    void crashManagerWillShowSubmitCrashReportAlert(DKCrashManager&) override { events.push_back("alert"); }
    void crashManagerWillCancelSendingCrashReport(DKCrashManager&) override { events.push_back("cancel"); }
    void crashManagerWillSendCrashReportsAlways(DKCrashManager&) override { events.push_back("always"); }
    void crashManagerWillSendCrashReport(DKCrashManager&) override { events.push_back("send"); }
    void crashManagerDidFailWithError(DKCrashManager&, const std::shared_ptr<NSError>& e) override {
        events.push_back("fail");
        error = e;
    }
    void crashManagerDidFinishSendingCrashReport(DKCrashManager&) override { events.push_back("finish"); }

    // True once an upload has ended either way. A "cancel" is no outcome here, so a wait on this
    // after a declined alert would run until its timeout.
    bool heardOutcome() const {
        for (const auto& event : events) {
            if (event == "fail" || event == "finish") return true;
        }
        return false;
    }
};

// One part of a multipart body.
struct Part {
    // A value whose header is absent stays empty. The body keeps its bytes as sent, so it can be
    // parsed or compared directly.
    std::string name, filename, contentType, body;
};

// The parts between "--" + boundary lines (a part's body ends before the CR LF of the next line).
std::vector<Part> partsOf(const std::string& body, const std::string& boundary) {
    // Walks from one boundary line to the next and stops without an error at the first part that
    // is incomplete, so a malformed body shows up as a missing part. Tests therefore check the
    // number of parts before they index into them.
    std::vector<Part> parts;
    const std::string delimiter = "--" + boundary;
    size_t at = body.find(delimiter);
    while (at != std::string::npos) {
        const size_t start = at + delimiter.size();
        // The closing line is the delimiter followed by two more dashes. For the boundary
        // "----FOO" the delimiter is "------FOO", and "------FOO--" ends the walk.
        if (body.compare(start, 2, "--") == 0) break;
        const size_t headersEnd = body.find("\r\n\r\n", start);
        if (headersEnd == std::string::npos) break;
        const std::string headers = body.substr(start, headersEnd - start);
        // The search starts behind the blank line, so the CR LF pairs that end the headers cannot
        // be taken for the one before the next boundary. An empty body is found at once and has
        // length 0.
        const size_t next = body.find("\r\n" + delimiter, headersEnd + 4);
        if (next == std::string::npos) break;
        Part part;
        // The 4 is the length of the blank line's CR LF CR LF. With headersEnd at 60 and next at
        // 100, the body is the 36 bytes from 64 up to 100, without the CR LF that belongs to the
        // boundary line.
        part.body = body.substr(headersEnd + 4, next - headersEnd - 4);
        // Takes the quoted value that follows key="; a missing key gives an empty string.
        // Searching for name=" would also match the end of filename=", so the result for "name"
        // relies on that field standing first in the header.
        const auto field = [&](const std::string& key) {
            const size_t p = headers.find(key + "=\"");
            if (p == std::string::npos) return std::string();
            // The 2 skips the equals sign and the opening quote: for "name" found at p, the value
            // starts at p + 6.
            const size_t q = headers.find('"', p + key.size() + 2);
            return headers.substr(p + key.size() + 2, q - p - key.size() - 2);
        };
        part.name = field("name");
        part.filename = field("filename");
        const size_t type = headers.find("Content-Type: ");
        if (type != std::string::npos) {
            // The 14 is the length of "Content-Type: ". When this is the last header there is no
            // CR LF behind it; find then returns npos, the length becomes huge, and substr cuts it
            // off at the end of the headers.
            part.contentType = headers.substr(type + 14, headers.find("\r\n", type) - type - 14);
        }
        parts.push_back(part);
        // Steps over the CR LF, so that at stands on the delimiter itself again, as the top of the
        // loop expects.
        at = next + 2;
    }
    return parts;
}

// The document's crash elements: element name to text (CDATA read back), "uuids" as the list
// "type arch uuid;" of its children.
struct CrashElement {
    // A name that occurs twice directly in a crash keeps its last text. Reading a missing name
    // with [] gives an empty string and adds it, so the number of entries has to be checked before
    // such reads.
    std::map<std::string, std::string> values;
};

// Rebuilds the crash records from the parser's callbacks: a start tag clears the text buffer,
// character data fills it, and the end tag stores it under the element's name in the newest
// record. This suits leaf elements; text that a parent holds around its children is thrown away.
class DocumentReader : public NSXMLParserDelegate {
public:
    std::vector<CrashElement> crashes;
    std::string rootName;

    void parserDidStartElement(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSString>& name,
                               const std::shared_ptr<NSDictionary>& attributes) override {
        if (rootName.empty()) rootName = name->text();
        if (name->text() == "crash") crashes.emplace_back();
        // A crash has a "uuid" of its own besides those inside "uuids". The flag tells them apart,
        // so that the report's own identifier is not taken for an image's.
        if (name->text() == "uuid" && inUUIDs_) {
            const auto text = [&](const char* key) {
                const auto value = as<NSString>(attributes->objectForKey(key));
                // A missing attribute becomes "?" in the collected text, so the comparison fails
                // with a readable difference and no null is dereferenced.
                return value ? value->text() : std::string("?");
            };
            pendingUUID_ = text("type") + " " + text("arch") + " ";
        }
        if (name->text() == "uuids") inUUIDs_ = true;
        text_.clear();
    }
    void parserFoundCharacters(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSString>& s) override {
        // The parser may hand over the text of one element in several calls, so the pieces are
        // joined. A log that contains "]]>" is spread over several CDATA sections and comes back
        // whole this way.
        text_ += s->text();
    }
    void parserDidEndElement(const std::shared_ptr<NSXMLParser>&, const std::shared_ptr<NSString>& name) override {
        // Before the first crash element there is no record to store into, and back() on an empty
        // vector would be undefined.
        if (crashes.empty()) return;
        auto& values = crashes.back().values;
        if (name->text() == "uuids") {
            inUUIDs_ = false;
            // The bare subscript creates the entry even when the list had no children, which keeps
            // an empty list distinct from a missing one.
            values["uuids"];
        } else if (inUUIDs_ && name->text() == "uuid") {
            // The type and arch were put aside at the start tag, and the identifier is known only
            // here. One image adds, for example, "app x86_64 " followed by its identifier and ";".
            values["uuids"] += pendingUUID_ + text_ + ";";
        } else if (name->text() != "crash") {
            values[name->text()] = text_;
        }
        text_.clear();
    }

private:
    std::string text_;
    // Carries the attributes from a uuid's start tag to its end tag, since the text buffer is
    // cleared in between.
    std::string pendingUUID_;
    bool inUUIDs_ = false;
};

// Gives each test a fresh application, service and delegate, but no manager: a test calls
// makeManager itself, because some first prepare the stored settings that creation reads. The
// helpers convert, listing, reportPath and activateAndWait dereference manager_, so makeManager
// has to come before them.
class CrashManagerTest : public testing::Test {
protected:
    void SetUp() override {
        CrashManagerTestSupport::resetKitState();
        static std::once_flag once;
        // The fixture is built anew for each test, but the class needs to be registered under its
        // name only once per process.
        std::call_once(once, [] {
            NSRegisterClass({.name = "DKCrashManagerTestsDelegate", .superclassName = "UIResponder", .factory = [] {
                                 return std::make_shared<AppDelegate>();
                             }});
        });
        // Set before the application and the service exist, so that connections made later check
        // the service's certificate against the test authority.
        trust_ = std::make_unique<ScopedEnvironment>("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
        UITestApp::Options options;
        // The starting time is fixed because a converted report is named by its time in whole
        // seconds: the first one converted in a test, before the clock moves, is called
        // "400000000".
        options.date = NSDate::dateWithTimeIntervalSinceReferenceDate(400000000);
        // The name has to match the one registered above, since the application creates its
        // delegate by class name.
        app_ = std::make_unique<UITestApp>("DKCrashManagerTestsDelegate", options);
        service_ = std::make_unique<DemoDistributionService>();
        delegate_ = std::make_shared<RecordingDelegate>();
    }

    // The manager is let go first, while the application and the service it works with are still
    // there.
    void TearDown() override {
        manager_.reset();
        app_.reset();
        service_.reset();
        // Keychain entries are stored under the report's name and lie outside the settings folder,
        // so emptying the folder does not remove them. The recorded names are what lets the reset
        // find them.
        CrashManagerTestSupport::resetKitState(converted_);
    }

    // Replaces the file's content and writes the bytes unchanged. It does not create the folder:
    // if that is missing, the stream fails silently and no file appears.
    static void writeText(const std::string& file, const std::string& text) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    }

    // Creates a manager from the current stored defaults and makes it the fixture's current one.
    // Calling it again in one test acts like a new launch on the same settings folder, while
    // delegate and service stay the same.
    std::shared_ptr<DKCrashManager> makeManager() {
        manager_ = DKKitBaseManager::create<DKCrashManager>(std::string(kAppIdentifier), false);
        manager_->setServerURL(service_->baseURL() + "/");
        manager_->setDelegate(delegate_);
        return manager_;
    }

    // A pending report of the previous run, converted the way a start converts it.
    std::string convert(const std::vector<uint8_t>& bytes) {
        // Plays the part of a launch after a crash: it puts the bytes where the reporter keeps its
        // pending report, gives that reporter to the manager and runs the conversion. It returns
        // the new report's name, or an empty string when nothing was converted.
        auto reporter =
            std::make_shared<CRKReporter>(kBundleIdentifier, "1.2", CRKReporterConfig::defaultConfiguration());
        std::filesystem::create_directories(reporter->crashReportDirectory());
        {
            // The inner scope closes the stream, and so flushes it, before the manager reads the
            // file.
            std::ofstream out(reporter->pendingCrashReportPath(), std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        manager_->setCrashReporter(reporter);
        // The conversion does not tell the new name, so it is found by comparing the folder before
        // and after.
        const auto before = listing();
        manager_->handleCrashReport();
        // Holds for damaged bytes too: the reporter must not offer the same report again at the
        // next launch, whether or not it could be converted.
        EXPECT_FALSE(reporter->hasPendingCrashReport());
        std::string name;
        for (const auto& file : listing()) {
            // The report itself is the one new file without a dot in its name; its ".meta" and
            // ".data" companions and DKCrashManager.plist are passed over here.
            if (!before.contains(file) && file.find('.') == std::string::npos) name = file;
        }
        if (!name.empty()) converted_.push_back(name);
        // The next report gets another name.
        app_->advance(1.0);
        return name;
    }

    // The names directly inside the settings folder, including the settings file and any
    // subfolder. A folder that does not exist yet gives an empty set, where the directory iterator
    // would throw.
    std::set<std::string> listing() const {
        std::set<std::string> names;
        if (!std::filesystem::exists(manager_->crashesDir())) return names;
        for (const auto& entry : std::filesystem::directory_iterator(manager_->crashesDir())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    void answerCrashes(int status, const std::string& body) {
        service_->setAnswer(DemoDistributionService::kCrashesEndpoint, TestAnswer().withStatus(status).withBody(body));
    }

    // The manager lists and approves reports by full path, so tests compare against exactly this
    // form. Adding an ending to the name gives the path of a companion file.
    std::string reportPath(const std::string& name) const { return manager_->crashesDir() + "/" + name; }

    // An activation: the delayed processing runs 0.5 s later; then the answer is awaited.
    void activateAndWait() {
        // The clock is manual, so the delayed call does not run until the test advances it. The
        // answer then comes over a real connection, which is why waiting follows.
        manager_->triggerDelayedProcessing();
        app_->advance(0.5);
        // An ASSERT inside a helper leaves only the helper. After a timeout the calling test goes
        // on, and its own checks run against incomplete events.
        ASSERT_TRUE(app_->waitFor([&] { return delegate_->heardOutcome(); }, 20))
            << testing::PrintToString(delegate_->events);
    }

    // Members are destroyed in reverse order, so the certificate setting outlives everything
    // declared below it.
    std::unique_ptr<ScopedEnvironment> trust_;
    std::unique_ptr<UITestApp> app_;
    std::unique_ptr<DemoDistributionService> service_;
    std::shared_ptr<RecordingDelegate> delegate_;
    std::shared_ptr<DKCrashManager> manager_;
    // Names that convert has produced, collected for the keychain cleanup in TearDown. A report
    // file that a test writes by hand is not recorded here, so such a test must see to its own
    // keychain entries.
    std::vector<std::string> converted_;
};

// MARK: - Attachments

// An attachment kept beside a report comes back whole; a missing, damaged or foreign file gives nil.
TEST_F(CrashManagerTest, AttachmentsAreKeptInKeyedArchives) {
    makeManager();
    std::filesystem::create_directories(manager_->crashesDir());
    const std::string report = reportPath("100");
    // The explicit length 6 is needed because the data begins with a zero byte; without it the
    // string would end at once and the attachment would be empty. The bytes 0, 1 and 255 show that
    // the data is not treated as text.
    const auto bytes = NSData::dataWithString(std::string("\0\x01\xffpng", 6));
    manager_->persistAttachment(DKCrashAttachment::initWithFilename("screen.png", bytes, "image/png"), report);

    const auto back = manager_->attachmentForCrashReport(report);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->filename(), "screen.png");
    EXPECT_EQ(back->contentType(), "image/png");
    EXPECT_TRUE(back->attachmentData()->isEqualToData(bytes.get()));

    // Three ways to have no usable attachment: no file at all, a file that is no archive, and,
    // further down, a well-formed archive with an object of another class under the expected key.
    // The last shows that the decoded object's type is checked.
    EXPECT_FALSE(manager_->attachmentForCrashReport(reportPath("101")));
    writeText(reportPath("102.data"), "not an archive");
    EXPECT_FALSE(manager_->attachmentForCrashReport(reportPath("102")));
    NSKeyedArchiver archiver;
    archiver.encodeObject(NSString::stringWithText("a string"), "DKCrashMetaAttachment");
    ASSERT_TRUE(archiver.encodedData()->writeToFile(reportPath("103.data"), true));
    EXPECT_FALSE(manager_->attachmentForCrashReport(reportPath("103")));
}

// MARK: - Creation and status

// The status of a first run, of the older switch and of a stored value; the value is written at once.
TEST_F(CrashManagerTest, StatusAtCreation) {
    struct Case {
        const char* what;
        // An empty value in these two columns means that the key is absent, which is different
        // from a stored 0 or false.
        std::optional<long> stored;
        std::optional<bool> oldSwitch;
        unsigned long status;
        bool oldSwitchRemains;
    };
    // A stored status wins over the older switch, which then stays untouched: 0 with the switch on
    // remains 0. Without a stored status, the switch turned on gives 2 and is removed, while the
    // switch turned off gives the normal 1 and is left in place.
    const Case cases[] = {
        {"first run", std::nullopt, std::nullopt, 1, false}, {"older switch on", std::nullopt, true, 2, false},
        {"older switch off", std::nullopt, false, 1, true},  {"stored disabled", 0, true, 0, true},
        {"stored automatic", 2, std::nullopt, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto defaults = NSUserDefaults::standardUserDefaults();
        // Each row starts without both keys, because the manager of the row before has written a
        // status that would hide the case under test.
        defaults->removeObjectForKey("DKCrashManagerStatus");
        defaults->removeObjectForKey("DKCrashAutomaticallySendReports");
        if (c.stored) defaults->setIntegerForKey(*c.stored, "DKCrashManagerStatus");
        if (c.oldSwitch) defaults->setBoolForKey(*c.oldSwitch, "DKCrashAutomaticallySendReports");

        const auto manager = makeManager();
        EXPECT_EQ(manager->crashManagerStatus(), c.status);
        // The key's presence is checked on its own, since integerForKey gives 0 for a missing key
        // as well and the row with status 0 would then prove nothing.
        ASSERT_TRUE(defaults->objectForKey("DKCrashManagerStatus"));
        EXPECT_EQ(defaults->integerForKey("DKCrashManagerStatus"), static_cast<long>(c.status));
        EXPECT_EQ(defaults->objectForKey("DKCrashAutomaticallySendReports") != nullptr, c.oldSwitchRemains);
        manager->setCrashManagerStatus(0);
        EXPECT_EQ(defaults->integerForKey("DKCrashManagerStatus"), 0);
    }
}

// A marker left by a conversion that never finished goes when a manager is made, so that the
// reporter's pending report is converted again.
TEST_F(CrashManagerTest, LeftoverMarkerIsRemovedAtCreation) {
    // The first manager serves to learn the marker's path and the folder; the second one stands
    // for the next launch and is the one that must remove the file.
    makeManager();
    std::filesystem::create_directories(manager_->crashesDir());
    writeText(manager_->analyzerInProgressFile(), "");
    makeManager();
    EXPECT_FALSE(std::filesystem::exists(manager_->analyzerInProgressFile()));
    EXPECT_FALSE(convert(reportBytes("segv")).empty());
}

// Status 0: a start registers nothing and makes no reporter; activations do nothing.
TEST_F(CrashManagerTest, DisabledManagerDoesNothing) {
    // The status has to be set before startManager, which decides by it whether to make a
    // reporter.
    makeManager()->setCrashManagerStatus(0);
    std::filesystem::create_directories(manager_->crashesDir());
    // With this file in the folder, the negative result of the scan below comes from the status
    // and not from a lack of reports.
    writeText(reportPath("300"), "pending");
    manager_->startManager();
    EXPECT_FALSE(manager_->crashReporter());
    EXPECT_FALSE(manager_->hasPendingCrashReport());
    NSNotificationCenter::defaultCenter()->postNotificationName(UIApplicationDidBecomeActiveNotification, nullptr);
    // One second is twice the delay of the processing, so a call that had been scheduled would
    // have run by now.
    app_->advance(1.0);
    EXPECT_TRUE(delegate_->events.empty());
    EXPECT_EQ(service_->requestCount(), 0u);
}

// MARK: - Converting the previous run's report

// The pending report becomes N, N.meta with the application log, N.data with the delegate's
// attachment and the user values in the keychain; the reporter's report is purged.
TEST_F(CrashManagerTest, PreviousReportBecomesPendingFiles) {
    makeManager();
    // The two kit values stand in for answers the delegate does not give: the id is not asked of
    // this delegate, and its userName is left unset. The email set below comes from the delegate
    // instead, so both sources are seen in one conversion.
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("kit-id"), std::string("DKKitMetaUserID")));
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("kit-name"), std::string("DKKitMetaUserName")));
    delegate_->userEmail = std::optional<std::string>("crash@example.com");
    delegate_->applicationLog = std::optional<std::string>("last words");
    delegate_->attachment = DKCrashAttachment::initWithFilename("a.txt", NSData::dataWithString("A"), "text/plain");

    const std::string name = convert(reportBytes("segv"));
    ASSERT_FALSE(name.empty());
    // The time is formatted without decimals, so 400000000.0 becomes "400000000". Two conversions
    // within one second would therefore get the same name, which is why convert moves the clock on
    // afterwards.
    EXPECT_EQ(name, NSString::stringWithFormat("%.0f", 400000000.0)->text());
    EXPECT_EQ(listing(), (std::set<std::string>{name, name + ".meta", name + ".data", "DKCrashManager.plist"}));
    // The stored report must be the pending one byte for byte, since it is parsed again when the
    // upload is built.
    const auto stored = NSData::dataWithContentsOfFile(reportPath(name));
    EXPECT_TRUE(stored && stored->isEqualToData(dataOf(reportBytes("segv")).get()));

    const auto meta = as<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
        NSData::dataWithContentsOfFile(reportPath(name + ".meta")), 0));
    ASSERT_TRUE(meta);
    // One entry means that the application log is the sole content: the user's name, email and id
    // stay out of the plain file and are found in the keychain below.
    EXPECT_EQ(meta->count(), 1u);
    EXPECT_EQ(as<NSString>(meta->objectForKey("DKCrashMetaApplicationLog"))->text(), "last words");
    EXPECT_EQ(manager_->attachmentForCrashReport(reportPath(name))->filename(), "a.txt");

    EXPECT_EQ(manager_->stringValueFromKeychainForKey(name + ".DKCrashMetaUserID"), "kit-id");
    EXPECT_EQ(manager_->stringValueFromKeychainForKey(name + ".DKCrashMetaUserName"), "kit-name");
    EXPECT_EQ(manager_->stringValueFromKeychainForKey(name + ".DKCrashMetaUserEmail"), "crash@example.com");
}

// A delegate that answers nil, or none at all: empty values, no attachment; an unparsable pending
// report leaves nothing but is purged all the same, a truncated one is converted.
TEST_F(CrashManagerTest, ConversionWithoutAnswersAndOfDamagedReports) {
    makeManager();
    // This is an explicit nil, not a missing answer. The log is then stored as an empty string, so
    // the ".meta" file still has its entry.
    delegate_->applicationLog = std::optional<std::string>();
    delegate_->userName = std::optional<std::string>();
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("kit-name"), std::string("DKKitMetaUserName")));
    const std::string name = convert(reportBytes("exception"));
    ASSERT_FALSE(name.empty());
    // The attachment was left without any answer, and no ".data" file may appear for it.
    EXPECT_FALSE(std::filesystem::exists(reportPath(name + ".data")));
    const auto meta = as<NSDictionary>(NSPropertyListSerialization::propertyListWithData(
        NSData::dataWithContentsOfFile(reportPath(name + ".meta")), 0));
    ASSERT_TRUE(meta);
    EXPECT_EQ(as<NSString>(meta->objectForKey("DKCrashMetaApplicationLog"))->text(), "");
    // The delegate's nil replaces the kit's value.
    EXPECT_EQ(manager_->stringValueFromKeychainForKey(name + ".DKCrashMetaUserName"), "");

    // A report cut before its application record cannot be read.
    auto damaged = reportBytes("segv");
    damaged.resize(12);
    // Taken after the first conversion, when the settings file already exists, so an unparsable
    // report must leave the listing exactly as it is.
    const auto before = listing();
    EXPECT_TRUE(convert(damaged).empty());
    EXPECT_EQ(listing(), before);
    // One cut in the middle, as a fault in the middle of its writing leaves it, is read up to its last
    // whole record and converted.
    auto half = reportBytes("segv");
    half.resize(half.size() / 2);
    EXPECT_FALSE(convert(half).empty());
}

// Without CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH in the calling thread's effective set, a test run
// as root meets file permissions as an ordinary user does; they come back when the guard ends.
class WithoutFileCapabilities {
public:
    // If reading or lowering the capabilities fails, dropped_ stays false and the destructor
    // changes nothing. The test body then runs with the rights it had.
    WithoutFileCapabilities() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        // Version 3 of the interface splits the sets over two 32-bit words, so two structures are
        // needed even though both capabilities lie in the first word.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // CAP_DAC_OVERRIDE is 1 and CAP_DAC_READ_SEARCH is 2, so the mask is binary 110 and clears
        // just those two bits. The permitted set keeps them; otherwise the destructor could not
        // raise them again.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFileCapabilities() {
        if (dropped_) (void)syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the saved sets a second time, possibly in the middle of another guard's
    // scope.
    WithoutFileCapabilities(const WithoutFileCapabilities&) = delete;
    WithoutFileCapabilities& operator=(const WithoutFileCapabilities&) = delete;

private:
    // A pid of 0 means the calling thread, so other threads of the program keep their
    // capabilities.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// The entries the reporter keeps aside in its folder, by name.
std::vector<std::string> keptAside(const CRKReporter& reporter) {
    // Collects the names that carry the reporter's prefix for unreadable reports, which leaves out
    // the pending report itself. Sorting is needed because directory iteration has no defined
    // order and the tests index into the result.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(reporter.crashReportDirectory())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("live_report.crk.unreadable-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Reads a file as raw bytes. A missing or unreadable file gives an empty string, so comparing with
// an empty expectation does not prove that the file exists.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A pending report that cannot be read is not converted, so nothing is sent; it is kept aside in the
// reporter's folder as it was, and one line (the kit's debug log off) says why and where.
TEST_F(CrashManagerTest, UnreadablePendingReportsAreKeptAsideWithOneLine) {
    struct Case {
        const char* what;
        // Says what is put at the pending report's path: a plain file, a folder in its place, or a
        // file that nobody has permission to read.
        enum Kind { kFile, kFolder, kUnreadable } kind;
        std::string bytes;
        const char* reason;  // in the line
    };
    auto cut = reportBytes("segv");
    cut.resize(12);
    std::string random(4096, '\0');
    uint32_t seed = 68;
    // A fixed seed makes the bytes the same in each run, so a failure can be repeated. The
    // unsigned arithmetic wraps at 32 bits by definition, and the top byte is taken because the
    // low bits of such a generator repeat quickly. The first step gives 2024604973, whose top byte
    // is 120.
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const Case cases[] = {
        {"empty", Case::kFile, "", "(the file is empty)"},
        {"cut before its application record", Case::kFile, std::string(cut.begin(), cut.end()),
         "(Could not decode truncated crash log)"},
        {"random bytes", Case::kFile, random, "(Could not decode invalid crash log header)"},
        {"a folder", Case::kFolder, "", "(Is a directory)"},
        {"unreadable", Case::kUnreadable, "crk\0\0\0\0\x01 no permission", "(Permission denied)"},
    };
    // Status 2 sends without asking, so the missing requests at the end cannot be explained by an
    // alert still waiting for its answer.
    makeManager()->setCrashManagerStatus(2);
    auto reporter = std::make_shared<CRKReporter>(kBundleIdentifier, "1.2", CRKReporterConfig::defaultConfiguration());
    const std::filesystem::path folder = reporter->crashReportDirectory();
    const std::string pending = reporter->pendingCrashReportPath();
    // The settings file a conversion writes in any case: the listing holds no more after one.
    manager_->saveSettings();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clearing the folder for each row removes what the previous one kept aside, so exactly
        // one kept entry can be expected below.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (c.kind == Case::kFolder) {
            // The file inside the folder lets the test check later that the folder was moved with
            // its content.
            std::filesystem::create_directories(pending + "/inside");
        } else {
            writeText(pending, c.bytes);
            // The permissions are taken away after the text is written, as the file is opened by
            // its path for writing.
            if (c.kind == Case::kUnreadable) std::filesystem::permissions(pending, std::filesystem::perms::none);
        }
        manager_->setCrashReporter(reporter);
        const auto before = listing();
        testing::internal::CaptureStderr();
        {
            // The guard covers the conversion alone. Its scope ends before the kept file is read
            // back, because a run as root needs its capabilities again to open a file without
            // permissions.
            WithoutFileCapabilities asAnOrdinaryUser;
            manager_->handleCrashReport();
        }
        const std::string log = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(reporter->hasPendingCrashReport());
        EXPECT_EQ(listing(), before);
        EXPECT_FALSE(manager_->hasPendingCrashReport());
        const auto kept = keptAside(*reporter);
        ASSERT_EQ(kept.size(), 1u);
        const auto keptPath = folder / kept[0];
        if (c.kind == Case::kFolder) {
            EXPECT_TRUE(std::filesystem::exists(keptPath / "inside"));
        } else {
            EXPECT_EQ(fileText(keptPath), c.bytes);
        }
        // Counting line ends checks that the warning appears once and that no other message goes
        // with it.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("[DistKit] WARNING: The pending crash report cannot be read ("), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
        // The kept entry's full path must close the line, so that a user can find the report from
        // the log alone.
        EXPECT_NE(log.find("it is not sent and kept as " + keptPath.string() + "\n"), std::string::npos) << log;
    }
    manager_->triggerDelayedProcessing();
    app_->advance(0.5);
    EXPECT_EQ(service_->requestCount(), 0u);
    std::filesystem::remove_all(folder);
}

// Only the three newest reports kept aside stay; a readable report afterwards is converted as ever.
TEST_F(CrashManagerTest, AtMostThreeUnreadableReportsAreKept) {
    makeManager();
    auto reporter = std::make_shared<CRKReporter>(kBundleIdentifier, "1.2", CRKReporterConfig::defaultConfiguration());
    std::filesystem::remove_all(reporter->crashReportDirectory());
    std::filesystem::create_directories(reporter->crashReportDirectory());
    manager_->setCrashReporter(reporter);
    // Five damaged reports arrive one after the other, and the third and fourth share one second
    // because the clock stands still after the third. The limit of three then leaves reports 3, 4
    // and 5.
    for (int n = 1; n <= 5; ++n) {
        writeText(reporter->pendingCrashReportPath(), "damaged report " + std::to_string(n));
        testing::internal::CaptureStderr();
        manager_->handleCrashReport();
        (void)testing::internal::GetCapturedStderr();
        // Two in the same second keep apart too.
        if (n != 3) app_->advance(1.0);
    }
    const auto kept = keptAside(*reporter);
    ASSERT_EQ(kept.size(), 3u);
    // Name order has to follow age, also for the two of the same second: kept[0] holds "damaged
    // report 3", kept[1] number 4 and kept[2] number 5.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(fileText(std::filesystem::path(reporter->crashReportDirectory()) / kept[i]),
                  "damaged report " + std::to_string(i + 3));
    EXPECT_FALSE(convert(reportBytes("segv")).empty());
    // Converting a readable report neither adds to the reports kept aside nor removes any of them.
    EXPECT_EQ(keptAside(*reporter).size(), 3u);
    std::filesystem::remove_all(reporter->crashReportDirectory());
}

// MARK: - The scan

// Only regular, non-empty files without the kit's own endings count; a subfolder is neither listed
// nor removed; a second scan lists nothing twice.
TEST_F(CrashManagerTest, ScanListsPlainReportFilesOnce) {
    makeManager();
    const std::string dir = manager_->crashesDir();
    std::filesystem::create_directories(dir + "/Feedback");
    writeText(dir + "/Feedback/notes.data", "another manager's file");
    // With the empty file below, these are the names the scan has to pass over, so the first
    // result must be false although the folder is not empty.
    for (const char* name : {"1.meta", "1.data", "other.plist", "x.analyzer", ".DS_Store"})
        writeText(dir + "/" + name, "x");
    writeText(dir + "/empty", "");
    EXPECT_FALSE(manager_->hasPendingCrashReport());

    writeText(dir + "/500", "report");
    EXPECT_TRUE(manager_->hasPendingCrashReport());
    // The repeated call is deliberate: the scan adds to a list the manager keeps, and the
    // comparison below would show a second entry for the same path.
    EXPECT_TRUE(manager_->hasPendingCrashReport());
    EXPECT_EQ(manager_->crashFiles(), std::vector<std::string>{dir + "/500"});
    EXPECT_TRUE(std::filesystem::exists(dir + "/Feedback/notes.data"));
}

// MARK: - The upload

struct AnswerCase {
    const char* what;
    // The status and body are not used when refused is true, because no server answers then.
    int status;
    const char* body;
    bool refused;
    // What the delegate hears: "finish", or the error's domain and code.
    const char* domain;
    // A 0 here means that the code is not compared, and a null description is likewise skipped. A
    // row thus fixes only what it knows for certain.
    long code;
    const char* description;
    // Covers the report, its ".meta" file, its keychain entry and its approval together; the test
    // expects them to stay or go as one.
    bool reportsStay;
};

// GoogleTest finds this function through the argument's namespace and uses it to name the row in
// messages; otherwise it would print the structure's raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class CrashUploadAnswers : public CrashManagerTest, public testing::WithParamInterface<AnswerCase> {};

// Each answer decides whether the reports go or stay (approved, so that they go again without asking).
TEST_P(CrashUploadAnswers, AnswerDecidesWhatStays) {
    const auto& c = GetParam();
    makeManager()->setCrashManagerStatus(2);
    const std::string name = convert(reportBytes("segv"));
    ASSERT_FALSE(name.empty());
    if (c.refused) {
        // A service is started only to obtain a port and then shut down, so that nothing listens
        // at the address when the manager connects. The address is copied before the service goes.
        auto closed = std::make_unique<DemoDistributionService>();
        const std::string address = closed->baseURL() + "/";
        closed.reset();
        manager_->setServerURL(address);
    } else {
        answerCrashes(c.status, c.body);
    }
    activateAndWait();

    // The flag must be released after failure as well as success, or the next activation would not
    // send the reports that stayed.
    EXPECT_FALSE(manager_->isSendingInProgress());
    if (c.domain) {
        ASSERT_TRUE(delegate_->error);
        EXPECT_EQ(delegate_->error->domain(), c.domain);
        if (c.code) {
            EXPECT_EQ(delegate_->error->code(), c.code);
        }
        if (c.description) {
            EXPECT_EQ(delegate_->error->localizedDescription()->text(), c.description);
        }
    } else {
        EXPECT_EQ(delegate_->events.back(), "finish");
    }
    EXPECT_EQ(std::filesystem::exists(reportPath(name)), c.reportsStay);
    EXPECT_EQ(std::filesystem::exists(reportPath(name + ".meta")), c.reportsStay);
    EXPECT_EQ(manager_->stringValueFromKeychainForKey(name + ".DKCrashMetaUserName").has_value(), c.reportsStay);
    // Approval is recorded by full path. It outlasts a failed upload, so the user is not asked
    // twice about the same report.
    EXPECT_EQ(manager_->approvedCrashReports().contains(reportPath(name)), c.reportsStay);

    if (c.reportsStay) {
        // The kept report goes again at the next activation, without asking even under status 1.
        manager_->setCrashManagerStatus(1);
        // Both the old outcome and the server address have to be replaced before the second round:
        // the wait would end at once on the earlier "fail", and the refused row still points at
        // the closed port.
        delegate_->events.clear();
        answerCrashes(201, "<plist/>");
        manager_->setServerURL(service_->baseURL() + "/");
        activateAndWait();
        // No "alert" may appear although status 1 normally asks; the approval from the first
        // attempt is what skips it.
        EXPECT_EQ(delegate_->events, (std::vector<std::string>{"send", "finish"}));
        EXPECT_FALSE(std::filesystem::exists(reportPath(name)));
    }
}

// The rows mark where the outcome changes: 399 with a body still counts as success, 400 drops the
// report for good, and 500 keeps it. A 200 without a body also keeps it, so success needs content
// and not just a good status.
INSTANTIATE_TEST_SUITE_P(
    Answers, CrashUploadAnswers,
    testing::Values(AnswerCase{"created", 201, "<plist><dict/></plist>", false, nullptr, 0, nullptr, false},
                    AnswerCase{"empty", 200, "", false, "DKCrashReporterErrorDomain", 2,
                               "Sending failed with an empty response!", true},
                    AnswerCase{"redirect range", 399, "moved", false, nullptr, 0, nullptr, false},
                    AnswerCase{"rejected", 400, "old version", false, "DKCrashReporterErrorDomain", 1,
                               "The server rejected receiving crash reports for this app version!", false},
                    AnswerCase{"server error", 500, "oops", false, "DKCrashReporterErrorDomain", 3,
                               "Sending failed with status code: 500", true},
                    AnswerCase{"refused", 0, "", true, "NSURLErrorDomain", 0, nullptr, true}),
    [](const testing::TestParamInfo<AnswerCase>& info) {
        // GoogleTest does not accept spaces in test names, so "server error" becomes
        // "server_error". The results must stay unique within the suite.
        std::string name = info.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// One request carries every pending report: the address and headers, the XML part with one crash
// element per report, the attachment named after its report's position, and the closing line. The
// logs keep "]]>" and the document stays well formed; a report without ".meta" goes with empty
// user fields.
TEST_F(CrashManagerTest, RequestCarriesEveryReport) {
    makeManager()->setCrashManagerStatus(2);
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("u-1"), std::string("DKKitMetaUserID")));
    delegate_->userName = std::optional<std::string>("Ann");
    delegate_->userEmail = std::optional<std::string>("ann@example.com");
    delegate_->applicationLog = std::optional<std::string>("log ]]> with <tags> & ]]]]> end");
    // Each conversion moves the clock on by a second, so the three names rise and the reports
    // appear in the document in the order first, second, third.
    const std::string first = convert(reportBytes("segv"));
    delegate_->applicationLog = std::optional<std::string>("second");
    delegate_->attachment =
        DKCrashAttachment::initWithFilename("state.json", NSData::dataWithString("{\"a\":1}"), "application/json");
    const std::string second = convert(reportBytes("exception"));
    // Takes the answer away, so the third report gets no ".data" file. The second is then the only
    // one with an attachment, and its zero-based place gives the part the name "attachment1".
    delegate_->attachment.reset();
    const std::string third = convert(reportBytes("segv"));
    // The third report's keychain entries still exist at this point. Its user fields are
    // nevertheless expected to be empty below, so those values are used only together with the
    // ".meta" file.
    std::filesystem::remove(reportPath(third + ".meta"));
    ASSERT_TRUE(!first.empty() && !second.empty() && !third.empty());
    answerCrashes(201, "<plist/>");
    activateAndWait();

    const auto request = service_->waitForRequest(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->target, std::string("/api/2/apps/") + kAppIdentifier +
                                   "/crashes?sdk=DistKit&sdk_version=3.5.5&feedbackEnabled=no");
    EXPECT_EQ(request->header("User-Agent"), "DistKit/iOS");
    EXPECT_EQ(request->header("Accept-Encoding"), "gzip");
    EXPECT_EQ(request->header("Content-type"), "multipart/form-data; boundary=----FOO");

    const auto parts = partsOf(request->body, "----FOO");
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "xml");
    EXPECT_EQ(parts[0].filename, "crash.xml");
    EXPECT_EQ(parts[0].contentType, "text/xml");
    EXPECT_EQ(parts[1].name, "attachment1");
    // The whole body: the document's part, the attachment's part and the closing line.
    const auto xmlPart = DKKitClient::dataWithPostValue(NSData::dataWithString(parts[0].body), "xml", "text/xml",
                                                        "----FOO", std::string("crash.xml"));
    const auto attachmentPart = DKKitClient::dataWithPostValue(
        NSData::dataWithString("{\"a\":1}"), "attachment1", "application/json", "----FOO", std::string("state.json"));
    // The XML is taken from the received body itself, so this comparison checks the framing: the
    // headers, the line ends and the closing line. The document's content is checked separately
    // through the parser.
    EXPECT_EQ(request->body,
              std::string(xmlPart->view()) + std::string(attachmentPart->view()) + "\r\n------FOO--\r\n");

    auto reader = std::make_shared<DocumentReader>();
    const auto parser = NSXMLParser::parserWithData(NSData::dataWithString(parts[0].body));
    parser->setDelegate(reader);
    // A "]]>" left unescaped in a log would end its CDATA section early, and the markup characters
    // after it would make the parse fail here.
    ASSERT_TRUE(parser->parse()) << parser->parserError()->localizedDescription()->text();
    EXPECT_EQ(reader->rootName, "crashes");
    ASSERT_EQ(reader->crashes.size(), 3u);

    const auto report = CRKReport::reportWithData(*dataOf(reportBytes("segv")), nullptr);
    ASSERT_TRUE(report);
    const std::string anonID = dk_appAnonID().value_or("");
    auto& values = reader->crashes[0].values;
    // The fourteen include the list "uuids" and the report's own "uuid". The first record is used
    // for the count because the root's end tag adds an empty "crashes" entry to the last one.
    EXPECT_EQ(values.size(), 14u);
    EXPECT_EQ(values["applicationname"], kExecutable);
    EXPECT_EQ(values["bundleidentifier"], report->applicationInfo()->applicationIdentifier());
    EXPECT_EQ(values["systemversion"], report->systemInfo()->operatingSystemVersion());
    EXPECT_EQ(values["platform"], manager_->getDevicePlatform());
    EXPECT_EQ(values["senderversion"], "77");
    EXPECT_EQ(values["version"], report->applicationInfo()->applicationVersion());
    EXPECT_EQ(values["uuid"], report->uuidRef() ? report->uuidRef()->UUIDString()->text() : "");
    EXPECT_EQ(values["log"], DKCrashReportTextFormatter::stringValueForCrashReport(*report, anonID));
    EXPECT_EQ(values["userid"], "u-1");
    EXPECT_EQ(values["username"], "Ann");
    EXPECT_EQ(values["contact"], "ann@example.com");
    EXPECT_EQ(values["installstring"], anonID);
    EXPECT_EQ(values["description"], "log ]]> with <tags> & ]]]]> end");
    std::string uuids;
    // Builds the same "type arch uuid;" text that the reader collects, so the order of the images
    // is compared too.
    for (const auto& image : DKCrashReportTextFormatter::arrayOfAppUUIDsForCrashReport(*report)) {
        uuids += image.type + " " + image.arch + " " + image.uuid + ";";
    }
    EXPECT_EQ(values["uuids"], uuids);

    EXPECT_EQ(reader->crashes[1].values["description"], "second");
    auto& bare = reader->crashes[2].values;
    EXPECT_EQ(bare["userid"], "");
    EXPECT_EQ(bare["username"], "");
    EXPECT_EQ(bare["contact"], "");
    EXPECT_EQ(bare["description"], "");
    // The first and third reports come from the same sample, so their log text must agree although
    // one has lost its ".meta" file.
    EXPECT_EQ(bare["log"], values["log"]);
    EXPECT_TRUE(listing() == std::set<std::string>{"DKCrashManager.plist"});
}

// Reports that prove empty or unparsable are dropped without a request, and the manager is free for
// the next activation.
TEST_F(CrashManagerTest, UnreadableReportsAreDroppedWithoutRequest) {
    makeManager()->setCrashManagerStatus(2);
    std::filesystem::create_directories(manager_->crashesDir());
    // Written straight into the settings folder, because a conversion would not let an unparsable
    // report get this far. It stands for a file that went bad after it was stored.
    writeText(reportPath("700"), "not a report");
    writeText(reportPath("700.meta"), "x");
    ASSERT_TRUE(manager_->addStringValueToKeychain(std::string("n"), std::string("700.DKCrashMetaUserName")));
    // With the kit's debug log on (the program's bundle is a test build's), the skipped report is logged.
    DKKitManager::sharedKitManager()->setDebugLogEnabled(true);
    // The capture begins before the processing is triggered, so it holds the lines of both the
    // scan and the sending.
    testing::internal::CaptureStderr();
    manager_->triggerDelayedProcessing();
    app_->advance(0.5);
    const std::string log = testing::internal::GetCapturedStderr();
    DKKitManager::sharedKitManager()->setDebugLogEnabled(false);
    EXPECT_NE(log.find("[DistKit] hasPendingCrashReport/"), std::string::npos) << log;
    EXPECT_NE(log.find("INFO: 1 pending crash reports found."), std::string::npos) << log;
    EXPECT_NE(log.find("[DistKit] sendCrashReports/"), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING: Could not parse crash report"), std::string::npos) << log;
    EXPECT_EQ(service_->requestCount(), 0u);
    // Sending ends here without an answer from the server, so the manager has to release the flag
    // by itself; the good report sent afterwards depends on it.
    EXPECT_FALSE(manager_->isSendingInProgress());
    EXPECT_TRUE(manager_->crashFiles().empty());
    EXPECT_FALSE(std::filesystem::exists(reportPath("700")));
    EXPECT_FALSE(std::filesystem::exists(reportPath("700.meta")));
    EXPECT_FALSE(manager_->stringValueFromKeychainForKey(std::string("700.DKCrashMetaUserName")));

    // A good report later goes at once.
    convert(reportBytes("segv"));
    answerCrashes(201, "<plist/>");
    activateAndWait();
    EXPECT_EQ(service_->requestCount(), 1u);
}

// Uploads wait for the active application; the application becoming active, or the network coming
// back, starts the processing 0.5 s later.
TEST_F(CrashManagerTest, ActivationAndNetworkTriggerProcessing) {
    makeManager()->setCrashManagerStatus(2);
    convert(reportBytes("segv"));
    // An answer of 500 keeps the report, which leaves something to send when the network
    // notification starts the processing a second time.
    answerCrashes(500, "busy");
    // Needed because the test never calls startManager; without it neither notification would
    // reach the manager.
    manager_->registerObservers();

    app_->background();
    manager_->triggerDelayedProcessing();
    app_->advance(1.0);
    EXPECT_TRUE(delegate_->events.empty());

    app_->foreground();
    // The two steps of 0.4 s and 0.1 s close in on the 0.5 s delay from both sides: no callback
    // may have come after the first, and the processing runs with the second.
    app_->advance(0.4);
    EXPECT_TRUE(delegate_->events.empty());
    app_->advance(0.1);
    ASSERT_TRUE(app_->waitFor([&] { return delegate_->heardOutcome(); }, 20));
    EXPECT_EQ(service_->requestCount(), 1u);

    delegate_->events.clear();
    NSNotificationCenter::defaultCenter()->postNotificationName(DKKitNetworkDidBecomeReachable, nullptr);
    app_->advance(0.6);
    ASSERT_TRUE(app_->waitFor([&] { return delegate_->heardOutcome(); }, 20));
    EXPECT_EQ(service_->requestCount(), 2u);
}

// MARK: - The alert

// Status 1 asks: 0 drops the reports, 1 sends them, 2 sends them and stores status 2.
TEST_F(CrashManagerTest, AlertAnswers) {
    for (long answer : {0L, 1L, 2L}) {
        SCOPED_TRACE(answer);
        delegate_->events.clear();
        // Each round makes a new manager and sets status 1 explicitly, so no round depends on what
        // the one before it stored.
        makeManager()->setCrashManagerStatus(1);
        const std::string name = convert(reportBytes("segv"));
        answerCrashes(201, "<plist/>");
        manager_->triggerDelayedProcessing();
        app_->advance(0.5);
        const auto alert = app_->find<UIAlertView>([](const UIAlertView& view) { return view.isVisible(); });
        ASSERT_TRUE(alert);
        // Before the answer nothing but the alert may have been announced; a "send" here would
        // mean that the upload did not wait for consent.
        EXPECT_EQ(delegate_->events, std::vector<std::string>{"alert"});
        EXPECT_EQ(alert->numberOfButtons(), 3);
        EXPECT_EQ(alert->cancelButtonIndex(), 0);
        EXPECT_EQ(alert->buttonTitleAtIndex(0)->text(), DKKitLocalizedString(std::string("CrashDontSendReport")));
        EXPECT_EQ(alert->buttonTitleAtIndex(1)->text(), DKKitLocalizedString(std::string("CrashSendReport")));
        EXPECT_EQ(alert->buttonTitleAtIndex(2)->text(), DKKitLocalizedString(std::string("CrashSendReportAlways")));
        // The service lives through the three rounds, so its count is compared with the value just
        // before the answer and not with a fixed number.
        const size_t requestsBefore = service_->requestCount();
        alert->dismissWithClickedButtonIndex(answer, false);
        app_->advance(0.1);
        if (answer == 0) {
            // A declined alert brings neither "fail" nor "finish", so this branch checks directly
            // instead of waiting for an outcome.
            EXPECT_EQ(delegate_->events, (std::vector<std::string>{"alert", "cancel"}));
            EXPECT_FALSE(manager_->isSendingInProgress());
            EXPECT_EQ(service_->requestCount(), requestsBefore);
        } else {
            ASSERT_TRUE(app_->waitFor([&] { return delegate_->heardOutcome(); }, 20));
            EXPECT_EQ(delegate_->events.back(), "finish");
            EXPECT_EQ(service_->requestCount(), requestsBefore + 1);
        }
        EXPECT_FALSE(std::filesystem::exists(reportPath(name)));
        EXPECT_EQ(manager_->crashManagerStatus(), answer == 2 ? 2u : 1u);
        // The stored value is checked beside the manager's own, since the choice to send always
        // has to hold at the next launch.
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("DKCrashManagerStatus"), answer == 2 ? 2 : 1);
        const bool always =
            std::find(delegate_->events.begin(), delegate_->events.end(), "always") != delegate_->events.end();
        EXPECT_EQ(always, answer == 2);
    }
}

// Without the always button the alert has two buttons.
TEST_F(CrashManagerTest, AlertWithoutAlwaysButton) {
    makeManager()->setCrashManagerStatus(1);
    // Set before the processing runs, because the alert's buttons are fixed when it is shown.
    manager_->setShowAlwaysButton(false);
    convert(reportBytes("segv"));
    manager_->triggerDelayedProcessing();
    app_->advance(0.5);
    const auto alert = app_->find<UIAlertView>([](const UIAlertView& view) { return view.isVisible(); });
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->numberOfButtons(), 2);
    // Index 0 is the button that does not send, so closing the alert this way leaves no upload
    // running when the fixture is taken down.
    alert->dismissWithClickedButtonIndex(0, false);
}

}  // namespace DKCrashManagerTests
