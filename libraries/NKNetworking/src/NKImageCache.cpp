/*
 * Stores images under the absolute string of their URL and looks them up again by request or URL.
 * A request with a policy that ignores the local cache finds nothing, yet its image is still
 * stored, so later requests with another policy can use it.
 */
#include "NKNetworking/NKImageCache.h"

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "UIKit/UIImage.h"

namespace {

// The key of a request's URL: its absolute string; nil without a URL.
std::shared_ptr<NSString> cacheKey(const std::shared_ptr<NSURL>& url) { return url ? url->absoluteString() : nullptr; }

std::shared_ptr<NSString> cacheKey(const std::shared_ptr<NSURLRequest>& request) {
    return request ? cacheKey(request->URL()) : nullptr;
}

}  // namespace

std::shared_ptr<UIImage> NKImageCache::cachedImageForRequest(const std::shared_ptr<NSURLRequest>& request) {
    if (!request) return nullptr;
    switch (request->cachePolicy()) {
        case NSURLRequestReloadIgnoringLocalCacheData:
        case NSURLRequestReloadIgnoringLocalAndRemoteCacheData:
            return nullptr;
        default:
            break;
    }
    return cachedImageForURL(request->URL());
}

std::shared_ptr<UIImage> NKImageCache::cachedImageForURL(const std::shared_ptr<NSURL>& url) {
    auto key = cacheKey(url);
    return key ? as<UIImage>(objectForKey(key)) : nullptr;
}

void NKImageCache::cacheImageForRequest(const std::shared_ptr<UIImage>& image,
                                        const std::shared_ptr<NSURLRequest>& request) {
    auto key = cacheKey(request);
    // Without an image or a URL there is nothing to file, and the call does nothing.
    if (image && key) setObjectForKey(image, key);
}
