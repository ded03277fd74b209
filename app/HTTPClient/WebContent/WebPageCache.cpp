#include "HTTPClient/WebContent/WebPageCache.h"

#include <mutex>

#include "DataObjects/ManagedObjects/ConfigurationMO.h"
#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSPathUtilities.h"
#include "Foundation/NSString.h"
#include "HTTPClient/WebContent/CacheRequests/WebPageCacheRequest.h"
#include "HTTPClient/WebContent/Download/WebPageDownloader.h"
#include "HTTPClient/WebContent/WebPageCacheListener.h"
#include "Keychain/UUIDGenerator.h"
#include "Managers/ORBConfigManager.h"
#include "Managers/ORBSettingsManager.h"

namespace {

constexpr const char* kCacheFolderName = "CachedWebPages";
constexpr const char* kWorkFolderName = "Temp";

// A relative path that stays below the cache's folder: no empty, "." or ".."
// component, so no leading "/" either.
bool staysBelowCacheFolder(const std::shared_ptr<NSString>& relativePath) {
    if (relativePath == nullptr || relativePath->text().empty()) return false;
    const std::string& text = relativePath->text();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string component = text.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." || component.find('\0') != std::string::npos)
            return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::shared_ptr<WebPageCache> WebPageCache::sharedWebPageCache() {
    static std::once_flag once;
    static std::shared_ptr<WebPageCache> shared;
    std::call_once(once, [] { shared = std::make_shared<WebPageCache>(); });
    return shared;
}

bool WebPageCache::webContentViewIsEnabled() {
    auto configuration = ORBConfigManager::getConfigurationWithCallBack(nullptr);
    auto enabled = configuration ? configuration->webcontentviewsenabled() : nullptr;
    return enabled && enabled->text() == "true";
}

WebPageCache::~WebPageCache() { cleanupRequestData(); }

void WebPageCache::sendCacheRequest(const std::shared_ptr<WebPageCacheRequest>& request,
                                    const std::shared_ptr<WebPageCacheListener>& listener) {
    if (isWorking_) {
        NSException::raise("InconsistentException", "WebPageCache is working");
    }
    cacheRequest_ = request;
    listener_ = listener;
    if (ORBSettingsManager::isReachable()) {
        updateCache();
    } else {
        lookForExistingPageInCache();
    }
}

void WebPageCache::stopNetworkActivity() {
    cleanupRequestData();
    removeDirectory(tempPageDirectoryPath_);
    tempPageCacheRequest_ = nullptr;
}

void WebPageCache::updateCache() {
    // Asked first: a request class that names no page raises before the cache is busy.
    auto url = cacheRequest_ ? cacheRequest_->pageExternalUrl() : nullptr;
    auto relativePath = cacheRequest_ ? cacheRequest_->cachedPageRelativeFilePath() : nullptr;
    isWorking_ = true;
    // No template for the page: nothing to fetch, so the update fails at once,
    // before any folder is made or deleted.
    if (url == nullptr || url->text().empty()) {
        NSLog("Failed to update page: the configuration has no address for it");
        failUpdate();
        return;
    }
    // The path holds server data; one that would leave the cache's folder is refused.
    if (!staysBelowCacheFolder(relativePath)) {
        NSLog(
            NSString::stringWithFormat("Failed to update page: its path leaves the cache (%@)", relativePath)->text());
        failUpdate();
        return;
    }
    removeLeftoverWorkFolders();
    tempPageDirectoryPath_ = formatFullPathFrom(NSString::stringWithFormat(
        "%@/%@", NSString::stringWithText(kWorkFolderName), UUIDGenerator::createUniversallyUniqueIdentifier()));
    tempPageCacheRequest_ = cacheRequest_;
    // Without its work folder the update ends here: the downloader would be
    // handed a path without a folder, and the page has nowhere to go.
    if (!createDirectoryAtPath(tempPageDirectoryPath_, true, nullptr)) {
        tempPageDirectoryPath_ = nullptr;
        tempPageCacheRequest_ = nullptr;
        failUpdate();
        return;
    }
    webPageDownloader_ = std::make_shared<WebPageDownloader>();
    auto self = std::static_pointer_cast<WebPageCache>(this->self());
    webPageDownloader_->downloadPage(
        url, tempPageDirectoryPath_->stringByAppendingPathComponent(relativePath->lastPathComponent()->text()), self);
}

void WebPageCache::webPageDownloaderPageIsDownloaded(const std::shared_ptr<NSString>&) {
    if (!isWorking_ || cacheRequest_ == nullptr) return;
    auto pageFolder =
        formatFullPathFrom(cacheRequest_->cachedPageRelativeFilePath())->stringByDeletingLastPathComponent();
    cachedPageDirectoryPath_ = pageFolder;
    // A failed swap keeps the old copy, which the look-up then shows (or "not
    // found" when there was none).
    (void)moveDirectoryFrom(tempPageDirectoryPath_, pageFolder);
    lookForExistingPageInCache();
}

void WebPageCache::webPageDownloaderPageDownloadFailed(const std::shared_ptr<NSString>&) {
    if (!isWorking_) return;
    // The old stored copy stays on disk but is not shown; the work folder
    // stays until its request is abandoned.
    failUpdate();
}

void WebPageCache::failUpdate() {
    auto listener = listener_.lock();
    cleanupRequestData();
    if (listener) listener->webPageCacheFailedToUpdate();
}

void WebPageCache::lookForExistingPageInCache() {
    auto relativePath = cacheRequest_ ? cacheRequest_->cachedPageRelativeFilePath() : nullptr;
    auto listener = listener_.lock();
    cleanupRequestData();
    auto path = staysBelowCacheFolder(relativePath) ? formatFullPathFrom(relativePath) : nullptr;
    if (path && NSFileManager::defaultManager()->fileExistsAtPath(path->text())) {
        if (listener) listener->webPageCachePageExistsAtFilePath(path);
    } else {
        if (listener) listener->webPageCachePageIsNotFound();
    }
}

void WebPageCache::cleanupRequestData() {
    if (webPageDownloader_) webPageDownloader_->stopActivity();
    isWorking_ = false;
    cacheRequest_ = nullptr;
    webPageDownloader_ = nullptr;
    listener_.reset();
}

void WebPageCache::removeLeftoverWorkFolders() {
    // One update runs at a time, so whatever lies in the work folders' place
    // when an update starts was left by an earlier run (a process that ended
    // mid-update, a failed update nobody abandoned).
    auto workFolders = formatFullPathFrom(NSString::stringWithText(kWorkFolderName));
    auto names = NSFileManager::defaultManager()->contentsOfDirectoryAtPath(workFolders->text(), nullptr);
    if (names == nullptr) return;
    for (const auto& name : *names) {
        removeDirectory(workFolders->stringByAppendingPathComponent(std::static_pointer_cast<NSString>(name)->text()));
    }
}

std::shared_ptr<NSString> WebPageCache::formatFullPathFrom(const std::shared_ptr<NSString>& relativePath) {
    auto folders = NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, true);
    auto documents = std::static_pointer_cast<NSString>(folders->objectAtIndex(0));
    return documents->stringByAppendingPathComponent(kCacheFolderName)
        ->stringByAppendingPathComponent(relativePath ? relativePath->text() : std::string());
}

bool WebPageCache::createDirectoryAtPath(const std::shared_ptr<NSString>& path, bool overwrite,
                                         std::shared_ptr<NSError>*) {
    auto manager = NSFileManager::defaultManager();
    if (overwrite) removeDirectory(path);
    if (manager->fileExistsAtPath(path->text())) {
        NSLog(NSString::stringWithFormat("Failed to create directory, path already exists (%@)", path)->text());
        return false;
    }
    std::shared_ptr<NSError> error;
    if (!manager->createDirectoryAtPath(path->text(), true, nullptr, &error)) {
        NSLog(NSString::stringWithFormat("Failed to create directory %@: %@", path, error)->text());
        return false;
    }
    return true;
}

void WebPageCache::removeDirectory(const std::shared_ptr<NSString>& path) {
    if (path == nullptr) return;
    auto manager = NSFileManager::defaultManager();
    if (manager->fileExistsAtPath(path->text())) (void)manager->removeItemAtPath(path->text(), nullptr);
}

bool WebPageCache::moveDirectoryFrom(const std::shared_ptr<NSString>& from, const std::shared_ptr<NSString>& to) {
    // Deleting the old copy first and copying the new one over would lose
    // both when the copy fails. Renames on one file system (the work folders
    // lie below the cache's folder) keep one complete copy in place at every step.
    auto manager = NSFileManager::defaultManager();
    std::shared_ptr<NSError> error;
    if (from == nullptr || to == nullptr ||
        !manager->createDirectoryAtPath(to->stringByDeletingLastPathComponent()->text(), true, nullptr, &error)) {
        NSLog(NSString::stringWithFormat("Error copying files: %@", error)->text());
        return false;
    }
    std::shared_ptr<NSString> aside;
    if (manager->fileExistsAtPath(to->text())) {
        aside = formatFullPathFrom(NSString::stringWithFormat("%@/%@", NSString::stringWithText(kWorkFolderName),
                                                              UUIDGenerator::createUniversallyUniqueIdentifier()));
        if (!manager->moveItemAtPath(to->text(), aside->text(), &error)) {
            NSLog(NSString::stringWithFormat("Error copying files: %@", error)->text());
            return false;
        }
    }
    if (!manager->moveItemAtPath(from->text(), to->text(), &error)) {
        NSLog(NSString::stringWithFormat("Error copying files: %@", error)->text());
        std::shared_ptr<NSError> restoreError;
        if (aside && !manager->moveItemAtPath(aside->text(), to->text(), &restoreError)) {
            NSLog(NSString::stringWithFormat("Error restoring the stored copy: %@", restoreError)->text());
        }
        return false;
    }
    removeDirectory(aside);
    return true;
}
