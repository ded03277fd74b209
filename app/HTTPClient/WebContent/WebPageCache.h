// The stored copies of the airline's web pages, below
// "<Documents>/CachedWebPages". A request is answered online by fetching the
// page again with its files into a work folder ("Temp/<UUID>") and putting that
// folder in place of the page's stored one; offline by the stored page, if
// any. One request at a time; everything runs on the main thread.
//
// The stored copy is replaced only by a complete new one: the old folder is
// renamed aside (into Temp), the work folder renamed into its place, and then
// the old one deleted; when a step fails the old folder is put back. Work
// folders found in Temp when an update starts are leftovers of an earlier run
// and are deleted then.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "HTTPClient/WebContent/Download/WebPageDownloaderListener.h"

class NSError;
class NSString;
class WebPageCacheListener;
class WebPageCacheRequest;
class WebPageDownloader;

class WebPageCache : public NSObject, public WebPageDownloaderListener {
public:
    std::string className() const override { return "WebPageCache"; }

    // Made on first use, kept for the process's life.
    static std::shared_ptr<WebPageCache> sharedWebPageCache();
    // Whether the remote configuration's `webcontentviewsenabled` is exactly "true".
    static bool webContentViewIsEnabled();

    std::shared_ptr<WebPageCacheRequest> cacheRequest() const { return cacheRequest_; }
    std::shared_ptr<WebPageCacheListener> listener() const { return listener_.lock(); }
    bool isWorking() const { return isWorking_; }
    std::shared_ptr<WebPageDownloader> webPageDownloader() const { return webPageDownloader_; }
    // The work folder and the page folder of the last update.
    std::shared_ptr<NSString> tempPageDirectoryPath() const { return tempPageDirectoryPath_; }
    std::shared_ptr<NSString> cachedPageDirectoryPath() const { return cachedPageDirectoryPath_; }
    // The request of the update whose work folder the cache still holds (a
    // failed update's folder stays until stopNetworkActivity), or of the one
    // running; nil once stopNetworkActivity has deleted that folder. A screen
    // that goes away stops the cache only when this, or cacheRequest(), is its
    // own request, so that it never abandons another screen's update.
    std::shared_ptr<WebPageCacheRequest> tempPageCacheRequest() const { return tempPageCacheRequest_; }

    // Serves one request: the answer is exactly one listener call (held
    // weakly), unless the request is abandoned first. Online the page is
    // updated, offline the stored copy looked up (answered before this
    // returns). Raises "InconsistentException" while an update runs.
    void sendCacheRequest(const std::shared_ptr<WebPageCacheRequest>& request,
                          const std::shared_ptr<WebPageCacheListener>& listener);
    // Abandons the running request without answering it and deletes the work folder.
    void stopNetworkActivity();

    // "<Documents>/CachedWebPages/<relative path>".
    static std::shared_ptr<NSString> formatFullPathFrom(const std::shared_ptr<NSString>& relativePath);
    // With overwrite, whatever is at the path goes first. NO (logged) when
    // something is still there or the folder cannot be made with its parents.
    static bool createDirectoryAtPath(const std::shared_ptr<NSString>& path, bool overwrite,
                                      std::shared_ptr<NSError>* error);
    // Deletes the path when something is there; errors are ignored.
    static void removeDirectory(const std::shared_ptr<NSString>& path);
    // Puts the folder `from` in place of the folder `to` (missing parents
    // made) by renames on the cache's file system; whatever was at `to` is
    // deleted only once `from` is in its place, and is back in place when a
    // step fails. NO (logged) on failure.
    static bool moveDirectoryFrom(const std::shared_ptr<NSString>& from, const std::shared_ptr<NSString>& to);

    void webPageDownloaderPageIsDownloaded(const std::shared_ptr<NSString>& pageUrlString) override;
    void webPageDownloaderPageDownloadFailed(const std::shared_ptr<NSString>& pageUrlString) override;

    ~WebPageCache() override;

private:
    void updateCache();
    void lookForExistingPageInCache();
    void cleanupRequestData();
    void failUpdate();
    static void removeLeftoverWorkFolders();

    std::shared_ptr<WebPageCacheRequest> cacheRequest_;
    std::weak_ptr<WebPageCacheListener> listener_;
    bool isWorking_ = false;
    std::shared_ptr<WebPageDownloader> webPageDownloader_;
    std::shared_ptr<NSString> tempPageDirectoryPath_;
    std::shared_ptr<NSString> cachedPageDirectoryPath_;
    std::shared_ptr<WebPageCacheRequest> tempPageCacheRequest_;
};
