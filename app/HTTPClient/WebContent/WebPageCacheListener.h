// What the page cache answers a request with: exactly one call per request,
// unless the request is abandoned first.
#pragma once

#include <memory>

class NSString;

class WebPageCacheListener {
public:
    virtual ~WebPageCacheListener() = default;
    // The stored page's full file path.
    virtual void webPageCachePageExistsAtFilePath(const std::shared_ptr<NSString>& filePath) = 0;
    // Offline (or after a failed swap) with no stored page.
    virtual void webPageCachePageIsNotFound() = 0;
    // Online, and the page could not be fetched and stored.
    virtual void webPageCacheFailedToUpdate() = 0;
};
