// What a page downloader tells when its page is saved, or is not.
#pragma once

#include <memory>

class NSString;
class WebPageDownloader;

class WebPageDownloaderListener {
public:
    virtual ~WebPageDownloaderListener() = default;
    // The page file exists in its folder (some of its files may be missing).
    virtual void webPageDownloaderPageIsDownloaded(const std::shared_ptr<NSString>& pageUrlString) = 0;
    // No page file was written.
    virtual void webPageDownloaderPageDownloadFailed(const std::shared_ptr<NSString>& pageUrlString) = 0;
};
