/*
 * Sets up the process-wide state the kit manager tests run in and gives them scoped changes to it.
 * A global environment, registered during static initialization, loads the shared state, makes the
 * home and sets the main bundle before the first test. The scoped classes then swap the main
 * bundle, standard error or the debug-log switch and put a known state back when they end.
 * Recording components write into one shared journal, whose clock times their starts. The keychain
 * reader lets a test look at stored items directly.
 */
#include "KitManagerTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CrashReporter/CRKSharedState.h"
#include "DistKit/DKKitHelper.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Security/SecItem.h"
#include "TestSupport/ProcessReset.h"

namespace kit_manager_test {

namespace {

// The whole program runs with the crash reporter's shared state loaded, in a temporary home (the kit writes its
// anonymous id to the keychain when a kit manager is made) with the test build's bundle as its main bundle.
class KitManagerEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // As the app's main does first: the crash reporter's shared state (the image reader needs it).
        ASSERT_EQ(crk_nasync_load_shared_state(), CRK_ESUCCESS);
        home_ = std::make_unique<TemporaryHome>();
        NSBundle::setMainBundlePath(testBuildBundlePath());
    }
    void TearDown() override {
        NSBundle::setMainBundlePath("");
        home_.reset();
    }

private:
    std::unique_ptr<TemporaryHome> home_;
};

// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// only to make the registration run before main.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new KitManagerEnvironment);

// The kit reads or makes its anonymous installation id once per process; every test starts without it.
[[maybe_unused]] const bool resetAnonymousID = resetBeforeEveryTest(&dk_resetAppAnonIDForTesting);

// Works character by character into a new string, so the ampersands it inserts are not escaped
// again. Quotes stay as they are because the result is used only as element text, never inside an
// attribute.
std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string testBuildBundlePath() { return KIT_MANAGER_TEST_BUNDLE; }

// The folder must be complete before it becomes the main bundle, so that step comes last. folder_
// is declared ahead of path_ in the class, which lets path_ be built from it.
ScopedMainBundle::ScopedMainBundle(bool provisioned, const std::map<std::string, std::string>& info)
    : folder_("kit-bundle"), path_(folder_.path() + "/Test.app") {
    std::filesystem::create_directories(path_);
    std::ofstream plist(path_ + "/Info.plist");
    plist << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
          << "<key>CFBundleIdentifier</key><string>com.quillfare.wayminder.kittests</string>\n"
          << "<key>CFBundleVersion</key><string>417</string>\n";
    // These entries follow the two fixed ones and do not replace them, so info should not repeat
    // CFBundleIdentifier or CFBundleVersion.
    for (const auto& [key, value] : info)
        plist << "<key>" << xmlEscaped(key) << "</key><string>" << xmlEscaped(value) << "</string>\n";
    plist << "</dict>\n</plist>\n";
    // Closing writes out the buffered text, so the whole plist is on disk when the bundle is read.
    plist.close();
    if (provisioned) std::ofstream(path_ + "/embedded.mobileprovision") << "profile\n";
    std::filesystem::create_directory_symlink(KIT_RESOURCES_BUNDLE, path_ + "/DistKitResources.bundle");
    NSBundle::setMainBundlePath(path_);
}

// This runs before folder_ is destroyed, so the main bundle does not point at a removed folder. It
// sets the program's own bundle, not the previous one, so two of these should not be nested.
ScopedMainBundle::~ScopedMainBundle() { NSBundle::setMainBundlePath(testBuildBundlePath()); }

// Redirects the descriptor itself, so output from any C or C++ stream on standard error is caught.
// The flush first sends older buffered text to the real target, and saved_ keeps that target for
// lines().
LogCapture::LogCapture() : file_("kit-log") {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = open((file_.path() + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
}

// Puts standard error back if the test did not call lines() itself; otherwise this changes
// nothing.
LogCapture::~LogCapture() { lines(); }

std::vector<std::string> LogCapture::linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // "2015-03-07 14:05:09.123 program[pid:tid] text"
        const auto end = line.find("] ");
        // Cuts after the first "] " only, so a later one inside the message survives. A line
        // without it, such as the second line of a longer message, is kept whole.
        lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return lines;
}

std::string LogCapture::text() const {
    std::fflush(stderr);
    std::ifstream in(file_.path() + "/stderr");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> LogCapture::linesSoFar() const { return linesOf(text()); }

// A saved_ below zero marks the capture as ended, so later calls return the same stored lines and
// do not touch the descriptor again.
const std::vector<std::string>& LogCapture::lines() {
    if (saved_ < 0) return lines_;
    lines_ = linesSoFar();
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    return lines_;
}

// The old value is read in the initializer, before the body changes it, so nested scopes unwind
// correctly.
ScopedDebugLog::ScopedDebugLog(bool enabled) : saved_(DKKitManager::sharedKitManager()->isDebugLogEnabled()) {
    DKKitManager::sharedKitManager()->setDebugLogEnabled(enabled);
}

ScopedDebugLog::~ScopedDebugLog() { DKKitManager::sharedKitManager()->setDebugLogEnabled(saved_); }

void Journal::setOrigin() { origin_ = clock_ ? clock_->now() : 0; }

// Rounded to one decimal: with the origin at 100.0 and the clock at 100.96 this gives "1.0".
// Without a clock it is "0.0".
std::string Journal::elapsed() const {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", clock_ ? clock_->now() - origin_ : 0.0);
    return text;
}

// Asking for attributes and data together makes the result a dictionary holding both. Any failed
// lookup gives nullopt, not just a missing item, while an item without data gives an empty value.
std::optional<KitKeychainItem> kitKeychainItem(const std::string& account) {
    const auto query = NSDictionary::dictionaryWithPairs({
        {NSStr(kSecClass), NSStr(kSecClassGenericPassword)},
        {NSStr(kSecAttrService), NSStr(dk_keychainDistKitServiceName())},
        {NSStr(kSecAttrAccount), NSStr(account)},
        {NSStr(kSecReturnAttributes), NSNumber::numberWithBool(true)},
        {NSStr(kSecReturnData), NSNumber::numberWithBool(true)},
    });
    id result;
    if (SecItemCopyMatching(query, &result) != errSecSuccess) return std::nullopt;
    const auto attributes = as<NSDictionary>(result);
    if (!attributes) return std::nullopt;
    const auto data = as<NSData>(attributes->objectForKey(NSStr(kSecValueData)));
    const auto accessibility = as<NSString>(attributes->objectForKey(NSStr(kSecAttrAccessible)));
    return KitKeychainItem{data ? std::string(reinterpret_cast<const char*>(data->bytes()), data->length()) : "",
                           accessibility ? accessibility->text() : ""};
}

// Each function holds its own share of the journal, so it lives as long as the table or a
// component does. Nothing is recorded until the kit calls one of them.
DKKitManagerComponents recordingComponents(const std::shared_ptr<Journal>& journal) {
    return {
        .crashManager =
            [journal](const std::string& identifier, bool store) {
                return DKKitBaseManager::create<RecordingCrashManager>(identifier, store, "crash", journal);
            },
        .updateManager =
            [journal](const std::string& identifier, bool store) {
                return DKKitBaseManager::create<RecordingUpdateManager>(identifier, store, "update", journal);
            },
        .storeUpdateManager =
            [journal](const std::string& identifier, bool store) {
                return DKKitBaseManager::create<RecordingStoreUpdateManager>(identifier, store, "store", journal);
            },
        .feedbackManager =
            [journal](const std::string& identifier, bool store) {
                return DKKitBaseManager::create<RecordingFeedbackManager>(identifier, store, "feedback", journal);
            },
    };
}

}  // namespace kit_manager_test
