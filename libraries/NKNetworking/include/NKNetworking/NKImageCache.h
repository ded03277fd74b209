// The in-memory cache of images loaded into image views: images keyed by their
// request URL's absolute string. Thread-safe, without limits of its own.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSCache.h"

class NSURL;
class NSURLRequest;
class UIImage;

class NKImageCache : public NSCache {
public:
    // nil for a request that asks to ignore local cache data (cache policy 1
    // or 4), for a request without URL and for an unknown URL.
    std::shared_ptr<UIImage> cachedImageForRequest(const std::shared_ptr<NSURLRequest>& request);
    // What cachedImageForRequest answers for a request of url whose cache
    // policy lets the cache answer, without making the request.
    std::shared_ptr<UIImage> cachedImageForURL(const std::shared_ptr<NSURL>& url);
    // Does nothing without an image, a request or its URL.
    void cacheImageForRequest(const std::shared_ptr<UIImage>& image, const std::shared_ptr<NSURLRequest>& request);

    std::string className() const override { return "NKImageCache"; }
};
