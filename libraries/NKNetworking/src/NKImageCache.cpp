#include "NKNetworking/NKImageCache.h"

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "UIKit/UIImage.h"

namespace {

// The key of a request: its URL's absolute string; nil without a URL.
std::shared_ptr<NSString> cacheKey(const std::shared_ptr<NSURLRequest>& request) {
    if (!request || !request->URL()) return nullptr;
    return request->URL()->absoluteString();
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
    auto key = cacheKey(request);
    return key ? as<UIImage>(objectForKey(key)) : nullptr;
}

void NKImageCache::cacheImageForRequest(const std::shared_ptr<UIImage>& image,
                                        const std::shared_ptr<NSURLRequest>& request) {
    auto key = cacheKey(request);
    if (image && key) setObjectForKey(image, key);
}
