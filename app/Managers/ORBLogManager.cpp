#include "Managers/ORBLogManager.h"

#include <mutex>

#include "Foundation/NSArray+PropertyList.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "Managers/ORBSettingsManager.h"
#include "Reachability/Reachability.h"
#include "Services/ORBConfigService.h"
#include "UIKit/UIApplication.h"

namespace {

constexpr double kSaveDelay = 10.0;
constexpr const char* kEntriesFileName = "log_entries.plist";
// Where a queue file that cannot be read is set aside, so that the next save
// does not write over what it held.
constexpr const char* kUnreadableSuffix = ".unreadable";

template <class... Args>
void logLine(std::string_view format, const Args&... args) {
    NSLogFormat("[AppLogger] " + std::string(format), args...);
}

int lengthOf(const std::shared_ptr<NSString>& entry) { return entry ? static_cast<int>(entry->length()) : 0; }

}  // namespace

std::string ORBLogEntriesFilePath() {
    auto folders = NSSearchPathForDirectoriesInDomains(NSApplicationSupportDirectory, NSUserDomainMask, true);
    auto folder = as<NSString>(folders->firstObject());
    return NSPathSupport::appendingComponent(folder ? folder->text() : std::string(), kEntriesFileName);
}

void ORBLogManager::load() { (void)instance(); }

std::shared_ptr<ORBLogManager> ORBLogManager::instance() {
    static std::once_flag once;
    static std::shared_ptr<ORBLogManager> shared;
    std::call_once(once, [] { shared = make(); });
    return shared;
}

std::shared_ptr<ORBLogManager> ORBLogManager::make() {
    auto manager = std::make_shared<ORBLogManager>(Private{});
    manager->saveToFileOnBackgroundOrExit();
    manager->sendEntriesIfOnline();
    manager->loadFromFile();
    manager->sendAvailableEntry();
    return manager;
}

ORBLogManager::ORBLogManager(Private) : entries_(NSMutableArray::array()) {}

ORBLogManager::~ORBLogManager() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
    if (saveTimer_) saveTimer_->invalidate();
}

void ORBLogManager::saveToFileOnBackgroundOrExit() {
    std::weak_ptr<ORBLogManager> weak = selfManager();
    auto save = [weak](const std::shared_ptr<NSNotification>&) {
        if (auto self = weak.lock()) self->saveToFile();
    };
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(self(), save, UIApplicationWillResignActiveNotification, nullptr);
    center->addObserver(self(), save, UIApplicationWillTerminateNotification, nullptr);
}

void ORBLogManager::sendEntriesIfOnline() {
    std::weak_ptr<ORBLogManager> weak = selfManager();
    NSNotificationCenter::defaultCenter()->addObserver(
        self(),
        [weak](const std::shared_ptr<NSNotification>&) {
            if (auto self = weak.lock()) self->networkConnectionChanged();
        },
        ORBNetworkConnectionNotification, nullptr);
}

void ORBLogManager::networkConnectionChanged() { sendAvailableEntry(); }

void ORBLogManager::loadFromFile() {
    std::string path = ORBLogEntriesFilePath();
    auto fileManager = NSFileManager::defaultManager();
    if (!fileManager->fileExistsAtPath(path)) {
        entries_ = NSMutableArray::array();
        logLine("Can't load from file, it doesn't exist");
        return;
    }
    auto stored = arrayWithContentsOfFile(path);
    entries_ = NSMutableArray::array();
    if (!stored) {
        // Nothing in it can be sent, but it is kept aside rather than written over.
        std::string aside = path + kUnreadableSuffix;
        if (fileManager->fileExistsAtPath(aside)) (void)fileManager->removeItemAtPath(aside, nullptr);
        bool keptAside = fileManager->moveItemAtPath(path, aside, nullptr);
        logLine("Can't load from file, it is not an array (%@)",
                NSStr(keptAside ? "kept as " + aside : std::string("could not be moved aside")));
        return;
    }
    // Only text can be uploaded; anything else in the array is left out.
    std::size_t dropped = 0;
    for (const auto& entry : *stored) {
        if (isKind<NSString>(entry)) {
            entries_->addObject(entry);
        } else {
            ++dropped;
        }
    }
    if (dropped > 0) logLine("Dropped %i entries of the file that are not text", static_cast<int>(dropped));
    logLine("Loaded from file, %i entries", static_cast<int>(entries_->count()));
}

void ORBLogManager::saveToFileAfterTimeout() {
    // A pending save also covers this change, and it comes within 10 s of it.
    // Putting the pending save off again instead would let a steady flow of
    // changes (a line every few seconds) keep the queue out of the file for as
    // long as it lasts.
    if (saveTimer_ && saveTimer_->isValid()) return;
    std::weak_ptr<ORBLogManager> weak = selfManager();
    saveTimer_ = NSTimer::scheduledTimerWithTimeInterval(kSaveDelay, false, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto self = weak.lock()) self->saveToFile();
    });
}

void ORBLogManager::saveToFile() {
    if (saveTimer_) saveTimer_->invalidate();
    saveTimer_ = nullptr;
    std::string path = ORBLogEntriesFilePath();
    // The Application Support folder may not be there yet (or any more).
    std::string folder(NSPathSupport::withoutTrailingSlashes(path.substr(0, path.rfind('/'))));
    std::shared_ptr<NSError> error;
    if (!NSFileManager::defaultManager()->createDirectoryAtPath(folder, true, nullptr, &error) ||
        !writeToFile(*entries_, path, true)) {
        // The entries stay queued; the next change or broadcast saves again.
        logLine("Can't save to file %@, %i entries kept in memory", NSStr(path), static_cast<int>(entries_->count()));
        return;
    }
    logLine("Saved to file, %i entries", static_cast<int>(entries_->count()));
}

void ORBLogManager::addLogEntry(const std::shared_ptr<NSString>& entry) {
    if (!entry) {
        logLine("Can't add entry, it is nil");
        return;
    }
    entries_->addObject(entry);
    saveToFileAfterTimeout();
    logLine("Added new entry (%i length)", lengthOf(entry));
    sendAvailableEntry();
}

bool ORBLogManager::dropEmptyHead() {
    // An empty line at the head would otherwise stop all sending for good:
    // there is nothing to upload in it, so it goes and the next one is sent.
    bool dropped = false;
    while (entries_->count() > 0) {
        auto first = as<NSString>(entries_->firstObject());
        if (first && first->length() > 0) break;
        entries_->removeObjectAtIndex(0);
        dropped = true;
    }
    if (dropped) saveToFileAfterTimeout();
    return entries_->count() > 0;
}

void ORBLogManager::sendAvailableEntry() {
    if (isSendingEntry_) {
        logLine("Can't send entry, some entry is already sending");
        return;
    }
    if (!dropEmptyHead()) {
        logLine("Can't send entry, there is no entries");
        return;
    }
    if (ORBSettingsManager::networkStatus() == NotReachable) {
        logLine("Can't send entry in offline");
        return;
    }
    auto entry = as<NSString>(entries_->firstObject());
    isSendingEntry_ = true;
    logLine("Start sending entry (%i length)", lengthOf(entry));
    std::weak_ptr<ORBLogManager> weak = selfManager();
    ORBConfigService::appLogger(entry, [weak, entry](bool success, const std::shared_ptr<ORBBaseObject>&) {
        if (auto self = weak.lock()) self->uploadFinished(success, entry);
    });
}

void ORBLogManager::uploadFinished(bool success, const std::shared_ptr<NSString>& entry) {
    isSendingEntry_ = false;
    if (success) {
        entries_->removeObject(entry);
        saveToFileAfterTimeout();
        logLine("Sent entry (%i length)", lengthOf(entry));
    } else {
        logLine("Failed to send entry (%i length)", lengthOf(entry));
    }
    // A failure is tried again at once, for as long as the device counts as online.
    sendAvailableEntry();
}
