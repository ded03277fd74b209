// Loading remote images into image views (main thread only, like the views).
//
// Every view has at most one image operation in flight, attached to the view
// and owned by it; a new load cancels it. All views share one operation queue
// and one image cache, each made on first use. A cached image is shown at once;
// otherwise the placeholder is shown (nil clears the view) until the operation
// ends. A completion whose view has moved on to another URL leaves the view
// alone, but its image still enters the cache. Completions run on the main queue.
#pragma once

#include <memory>

#include "NKNetworking/NKImageRequestOperation.h"

class NKImageCache;
class NSOperationQueue;
class NSURL;
class NSURLRequest;
class UIImage;
class UIImageView;

// The queue every image view's operations run on (default concurrency).
std::shared_ptr<NSOperationQueue> NKSharedImageRequestOperationQueue();
// The cache every image view reads and fills.
std::shared_ptr<NKImageCache> NKSharedImageCache();

// The view's operation in flight; nil when none is.
std::shared_ptr<NKImageRequestOperation> imageRequestOperation(UIImageView& view);

// A GET of url without cookies, with HTTP pipelining and "Accept: image/*".
void setImageWithURL(UIImageView& view, const std::shared_ptr<NSURL>& url);
void setImageWithURL(UIImageView& view, const std::shared_ptr<NSURL>& url,
                     const std::shared_ptr<UIImage>& placeholderImage);
// A cache hit shows the image and calls success at once, with no request and
// no response; a miss shows the placeholder and calls success or failure on
// the main queue when the operation ends. An answer that decodes to no image
// reaches success with nil and keeps the placeholder.
void setImageWithURLRequest(UIImageView& view, const std::shared_ptr<NSURLRequest>& request,
                            const std::shared_ptr<UIImage>& placeholderImage,
                            NKImageRequestOperation::RequestSuccess success,
                            NKImageRequestOperation::RequestFailure failure);
// Cancels the view's operation in flight and forgets it.
void cancelImageRequestOperation(UIImageView& view);
