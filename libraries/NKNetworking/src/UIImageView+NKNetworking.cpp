#include "NKNetworking/UIImageView+NKNetworking.h"

#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "NKNetworking/NKImageCache.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

namespace {

// The key of the view's operation in flight.
constexpr char kImageRequestOperationKey = 0;

void setImageRequestOperation(UIImageView& view, const std::shared_ptr<NKImageRequestOperation>& operation) {
    view.setAssociatedObject(&kImageRequestOperationKey, operation);
}

// Forgets the view's operation only when it is still this one: a completion
// that comes after the view has started another load must not drop the new
// operation (the new one would then neither be cancelled by the next load nor
// recognised as the view's own when it ends).
void forgetImageRequestOperation(UIImageView& view, const NKImageRequestOperation* operation) {
    if (imageRequestOperation(view).get() == operation) setImageRequestOperation(view, nullptr);
}

bool isSameURL(const std::shared_ptr<NSURLRequest>& a, const std::shared_ptr<NSURLRequest>& b) {
    return a && b && isEqualObjects(a->URL(), b->URL());
}

// A miss: the placeholder shown, and the view's operation for the request
// started.
void loadImage(UIImageView& view, const std::shared_ptr<NSURLRequest>& request,
               const std::shared_ptr<UIImage>& placeholderImage, NKImageRequestOperation::RequestSuccess success,
               NKImageRequestOperation::RequestFailure failure);

}  // namespace

std::shared_ptr<NSOperationQueue> NKSharedImageRequestOperationQueue() {
    static auto* queue = new std::shared_ptr<NSOperationQueue>(std::make_shared<NSOperationQueue>());
    return *queue;
}

std::shared_ptr<NKImageCache> NKSharedImageCache() {
    static auto* cache = new std::shared_ptr<NKImageCache>(std::make_shared<NKImageCache>());
    return *cache;
}

std::shared_ptr<NKImageRequestOperation> imageRequestOperation(UIImageView& view) {
    return as<NKImageRequestOperation>(view.associatedObject(&kImageRequestOperationKey));
}

void setImageWithURL(UIImageView& view, const std::shared_ptr<NSURL>& url) { setImageWithURL(view, url, nullptr); }

void setImageWithURL(UIImageView& view, const std::shared_ptr<NSURL>& url,
                     const std::shared_ptr<UIImage>& placeholderImage) {
    cancelImageRequestOperation(view);

    // The request below lets the cache answer, and the cache asks only for
    // its URL: a hit needs no request.
    if (auto cached = NKSharedImageCache()->cachedImageForURL(url)) {
        view.setImage(cached);
        return;
    }

    auto request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPShouldHandleCookies(false);
    request->setHTTPShouldUsePipelining(true);
    request->addValueForHTTPHeaderField(NSStr("image/*"), "Accept");
    loadImage(view, request, placeholderImage, nullptr, nullptr);
}

void setImageWithURLRequest(UIImageView& view, const std::shared_ptr<NSURLRequest>& request,
                            const std::shared_ptr<UIImage>& placeholderImage,
                            NKImageRequestOperation::RequestSuccess success,
                            NKImageRequestOperation::RequestFailure failure) {
    cancelImageRequestOperation(view);

    if (auto cached = NKSharedImageCache()->cachedImageForRequest(request)) {
        view.setImage(cached);
        if (success) success(nullptr, nullptr, cached);
        return;
    }

    loadImage(view, request, placeholderImage, std::move(success), std::move(failure));
}

namespace {

void loadImage(UIImageView& view, const std::shared_ptr<NSURLRequest>& request,
               const std::shared_ptr<UIImage>& placeholderImage, NKImageRequestOperation::RequestSuccess success,
               NKImageRequestOperation::RequestFailure failure) {
    view.setImage(placeholderImage);

    // The completions hold the view and the operation weakly: the view owns
    // the operation, and the operation owns its completions.
    std::weak_ptr<UIImageView> weakView = std::static_pointer_cast<UIImageView>(view.self());
    auto weakOperation = std::make_shared<std::weak_ptr<NKImageRequestOperation>>();
    auto operation = NKImageRequestOperation::imageRequestOperationWithRequest(
        request, nullptr,
        [weakView, weakOperation, success](const std::shared_ptr<NSURLRequest>& operationRequest,
                                           const std::shared_ptr<NSHTTPURLResponse>& response,
                                           const std::shared_ptr<UIImage>& image) {
            if (auto strongView = weakView.lock()) {
                auto current = imageRequestOperation(*strongView);
                if (current && isSameURL(current->request(), operationRequest)) {
                    // An answer that decoded to no image keeps the placeholder.
                    if (image) strongView->setImage(image);
                    forgetImageRequestOperation(*strongView, weakOperation->lock().get());
                }
            }
            if (success) success(operationRequest, response, image);
            NKSharedImageCache()->cacheImageForRequest(image, operationRequest);
        },
        [weakView, weakOperation, failure](const std::shared_ptr<NSURLRequest>& operationRequest,
                                           const std::shared_ptr<NSHTTPURLResponse>& response,
                                           const std::shared_ptr<NSError>& error) {
            if (auto strongView = weakView.lock())
                forgetImageRequestOperation(*strongView, weakOperation->lock().get());
            if (failure) failure(operationRequest, response, error);
        });
    *weakOperation = operation;
    setImageRequestOperation(view, operation);
    NKSharedImageRequestOperationQueue()->addOperation(operation);
}

}  // namespace

void cancelImageRequestOperation(UIImageView& view) {
    auto operation = imageRequestOperation(view);
    if (!operation) return;
    operation->cancel();
    setImageRequestOperation(view, nullptr);
}
