// Shared pieces of the kit manager tests: the program's main bundle (a test
// build), bundles of other kinds for one test, the captured NSLog lines, the
// debug-log switch of the shared kit manager for one scope, and components
// that record their creation and starts in a journal.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DistKit/DKCrashManager.h"
#include "DistKit/DKFeedbackManager.h"
#include "DistKit/DKKitManager.h"
#include "DistKit/DKStoreUpdateManager.h"
#include "DistKit/DKUpdateManager.h"
#include "Foundation/NSRunLoopClock.h"
#include "TestSupport/Environment.h"

namespace kit_manager_test {

// The folder of the program's own main bundle: a test build (it holds "embedded.mobileprovision").
std::string testBuildBundlePath();

// A bundle made for one test in a temporary folder: with or without "embedded.mobileprovision",
// with the kit's resource bundle and the given string entries in its Info.plist. It is the main bundle while it lives;
// the program's own comes back afterwards.
class ScopedMainBundle {
public:
    ScopedMainBundle(bool provisioned, const std::map<std::string, std::string>& info = {});
    ~ScopedMainBundle();
    ScopedMainBundle(const ScopedMainBundle&) = delete;
    ScopedMainBundle& operator=(const ScopedMainBundle&) = delete;
    const std::string& path() const { return path_; }

private:
    TemporaryFolder folder_;
    std::string path_;
};

// The NSLog lines written while it lives (standard error goes to a file meanwhile), without
// their time stamp and process prefix.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The lines written so far; the capture goes on.
    std::vector<std::string> linesSoFar() const;
    // Ends the capture (once) and answers the lines.
    const std::vector<std::string>& lines();

private:
    static std::vector<std::string> linesOf(const std::string& text);
    std::string text() const;

    TemporaryFolder file_;
    int saved_ = -1;
    std::vector<std::string> lines_;
};

// The shared kit manager's debug-log switch for one scope.
class ScopedDebugLog {
public:
    explicit ScopedDebugLog(bool enabled);
    ~ScopedDebugLog();

private:
    bool saved_;
};

// What recording components tell: "<name> init <identifier as init sees it>" when made, and
// "<name> start +<seconds since the journal's origin> <server address>" when started.
class Journal {
public:
    explicit Journal(NSManualClock* clock = nullptr) : clock_(clock) {}
    void add(const std::string& event) { events.push_back(event); }
    // Starts are timed from now on.
    void setOrigin();
    std::string elapsed() const;
    std::vector<std::string> events;

private:
    NSManualClock* clock_;
    double origin_ = 0;
};

template <class Base>
class Recording : public Base {
public:
    Recording(std::string name, std::shared_ptr<Journal> journal)
        : name_(std::move(name)), journal_(std::move(journal)) {}
    void init() override {
        Base::init();
        // The identifier and the flag are kept only after init.
        journal_->add(name_ + " init " + this->appIdentifier().value_or("nil"));
    }
    void startManager() override { journal_->add(name_ + " start +" + journal_->elapsed() + " " + this->serverURL()); }

private:
    std::string name_;
    std::shared_ptr<Journal> journal_;
};

using RecordingCrashManager = Recording<DKCrashManager>;
using RecordingUpdateManager = Recording<DKUpdateManager>;
using RecordingStoreUpdateManager = Recording<DKStoreUpdateManager>;
using RecordingFeedbackManager = Recording<DKFeedbackManager>;

// An item of the kit's keychain service as the keychain holds it; nullopt when there is none.
struct KitKeychainItem {
    std::string value;
    std::string accessibility;
};
std::optional<KitKeychainItem> kitKeychainItem(const std::string& account);

// A creation table that makes recording components named crash, update, store and feedback.
DKKitManagerComponents recordingComponents(const std::shared_ptr<Journal>& journal);

}  // namespace kit_manager_test
