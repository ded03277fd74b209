/*
 * Turns a downloaded body into a UIImage and passes it to typed callbacks. The factory functions
 * wrap those callbacks in the generic success and failure blocks; on completion the response is
 * judged on the processing queue, responseImage() decodes there, and the image travels on to the
 * success queue. The decoded image and its scale share resultMutex_, and the image is kept until
 * the scale changes.
 */
#include "NKNetworking/NKImageRequestOperation.h"

#include "Foundation/NSData.h"
#include "Foundation/NSSet.h"
#include "NKClassValues.h"
#include "UIKit/UIScreen.h"

namespace {

// Allocated once and not freed, so the set outlives other statics at exit.
std::shared_ptr<NSSet> imageDefaultTypes() {
    static auto* types = new std::shared_ptr<NSSet>(
        NKStringSet({"image/tiff", "image/jpeg", "image/gif", "image/png", "image/ico", "image/x-icon", "image/bmp",
                     "image/x-bmp", "image/x-xbitmap", "image/x-win-bitmap"}));
    return *types;
}

constexpr char kProcessingQueue[] = "networking.image-request.processing";

}  // namespace

NKImageRequestOperation::NKImageRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKHTTPRequestOperation(std::move(request)) {
    auto screen = UIScreen::mainScreen();
    // Without a main screen the scale falls back to 1.0, one pixel per point.
    imageScale_ = screen ? screen->scale() : 1.0;
}

std::shared_ptr<NKImageRequestOperation> NKImageRequestOperation::imageRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, ImageSuccess success) {
    // A missing success block is passed on as an empty RequestSuccess instead of being wrapped, as
    // the wrapper would call an empty function.
    return imageRequestOperationWithRequest(
        request, nullptr,
        success ? RequestSuccess(
                      [success](const auto&, const auto&, const std::shared_ptr<UIImage>& image) { success(image); })
                : RequestSuccess(),
        nullptr);
}

std::shared_ptr<NKImageRequestOperation> NKImageRequestOperation::imageRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, ProcessingBlock imageProcessingBlock, RequestSuccess success,
    RequestFailure failure) {
    auto operation = std::make_shared<NKImageRequestOperation>(request);
    Success adapted;
    if (success) {
        adapted = [success, imageProcessingBlock](const std::shared_ptr<NKHTTPRequestOperation>& op, const id& object) {
            auto image = as<UIImage>(object);
            if (!imageProcessingBlock) return success(op->request(), op->HTTPResponse(), image);
            // The image arrives on the success queue, so a processing block sends it back to the
            // processing queue and the result returns to the success queue. That keeps slow image
            // work off the main queue, and op is held until the callback has run.
            dispatch_async(NKProcessingQueue(kProcessingQueue), [op, image, success, imageProcessingBlock] {
                auto processed = imageProcessingBlock(image);
                auto queue = op->successCallbackQueue();
                dispatch_async(queue ? queue : dispatch_get_main_queue(),
                               [op, processed, success] { success(op->request(), op->HTTPResponse(), processed); });
            });
        };
    }
    Failure adaptedFailure;
    if (failure) {
        adaptedFailure = [failure](const std::shared_ptr<NKHTTPRequestOperation>& op,
                                   const std::shared_ptr<NSError>& error) {
            failure(op->request(), op->HTTPResponse(), error);
        };
    }
    operation->setCompletionBlockWithSuccess(std::move(adapted), std::move(adaptedFailure));
    return operation;
}

std::shared_ptr<NSSet> NKImageRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, imageDefaultTypes());
}

void NKImageRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, imageDefaultTypes(), contentTypes);
}

bool NKImageRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>& request) {
    return NKRequestMatchesClass(request, {"tif", "tiff", "jpg", "jpeg", "gif", "png", "ico", "bmp", "cur"},
                                 acceptableContentTypes());
}

std::shared_ptr<UIImage> NKImageRequestOperation::responseImage() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    // Decodes under the lock, so two callers do not decode the same body at once. Before the
    // operation finishes, or with an empty body, the result is null and nothing is remembered, so
    // a later call tries again.
    if (!responseImage_ && isFinished()) {
        auto body = responseData();
        if (body && body->length() > 0) responseImage_ = UIImage::imageWithData(body, imageScale_);
    }
    return responseImage_;
}

double NKImageRequestOperation::imageScale() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return imageScale_;
}

void NKImageRequestOperation::setImageScale(double scale) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    // An unchanged scale keeps the decoded image; a new one drops it, so that the next
    // responseImage() decodes the body at that scale.
    if (scale == imageScale_) return;
    imageScale_ = scale;
    responseImage_.reset();
}

void NKImageRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    setProcessingCompletionBlock(std::move(success), std::move(failure), kProcessingQueue, Judging::BeforeResult,
                                 [](NKHTTPRequestOperation& operation) -> id {
                                     return static_cast<NKImageRequestOperation&>(operation).responseImage();
                                 });
}
