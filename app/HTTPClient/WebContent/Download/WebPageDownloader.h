// Fetches one web page with the scripts, style sheets and images it names (and
// the background images its style sheets name), saves every file flat in the
// page's folder under a fresh name without extension, and rewrites each
// reference to the local name, so that the saved page opens from the folder.
// Everything runs on the main thread: the API client hands each download's
// result to the main queue, one at a time. A downloader serves one page.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

class NSString;
class NSURL;
class WebPageDownloaderListener;
class WebResource;
class WebResourcePositionInSource;

class WebPageDownloader : public NSObject {
public:
    std::string className() const override { return "WebPageDownloader"; }

    std::shared_ptr<NSString> pageUrlString() const { return pageUrlString_; }
    std::shared_ptr<NSString> pageFilePath() const { return pageFilePath_; }
    std::shared_ptr<NSString> pageDirectoryPath() const { return pageDirectoryPath_; }
    std::shared_ptr<WebPageDownloaderListener> listener() const { return listener_.lock(); }
    const std::vector<std::shared_ptr<NSURL>>& processesUrls() const { return processesUrls_; }
    bool isWorking() const { return isWorking_; }
    bool shouldBeStopped() const { return shouldBeStopped_; }
    bool wasStopped() const { return wasStopped_; }
    std::int32_t startedResourceDownloads() const { return startedResourceDownloads_; }
    std::int32_t finishedResourceDownloads() const { return finishedResourceDownloads_; }

    // Starts the work. A downloader that is working or has ended raises
    // "InconsistentException". The listener is held weakly.
    void downloadPage(const std::shared_ptr<NSString>& pageUrlString, const std::shared_ptr<NSString>& filePath,
                      const std::shared_ptr<WebPageDownloaderListener>& listener);
    // While working: the next arriving download result ends the work quietly,
    // without telling the listener and without writing.
    void stopActivity();

    void downloadResource(const std::shared_ptr<WebResource>& resource);
    void startResourceDownloading(const std::shared_ptr<WebResource>& resource);
    void finishResourceDownloading(const std::shared_ptr<WebResource>& resource);
    std::vector<std::shared_ptr<WebResource>> createWebResourcesIncludedIn(
        const std::shared_ptr<WebResource>& parent,
        const std::vector<std::shared_ptr<WebResourcePositionInSource>>& positions);
    // "~/x" becomes "../x"; other references stay as they are.
    static std::shared_ptr<NSString> fixRelativeUrl(const std::shared_ptr<NSString>& reference);
    static void sortWebResourcesByPosition(std::vector<std::shared_ptr<WebResource>>& resources);
    void saveResource(const std::shared_ptr<WebResource>& resource);

private:
    void finish();

    std::shared_ptr<NSString> pageUrlString_;
    std::shared_ptr<NSString> pageFilePath_;
    std::shared_ptr<NSString> pageDirectoryPath_;
    std::weak_ptr<WebPageDownloaderListener> listener_;
    std::vector<std::shared_ptr<NSURL>> processesUrls_;
    // The file name given to each absolute address, so that every reference to
    // the same address is rewritten to the one file that is fetched.
    std::map<std::string, std::shared_ptr<NSString>> fileNames_;
    bool isWorking_ = false;
    bool shouldBeStopped_ = false;
    bool wasStopped_ = false;
    std::int32_t startedResourceDownloads_ = 0;
    std::int32_t finishedResourceDownloads_ = 0;
};
