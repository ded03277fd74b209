// An HTTP operation whose answer is an image (TIFF, JPEG, GIF, PNG, ICO, BMP,
// X bitmap), decoded on its processing queue at imageScale (by default the
// main screen's scale).
#pragma once

#include <functional>
#include <memory>

#include "NKNetworking/NKHTTPRequestOperation.h"
#include "UIKit/UIImage.h"

class NKImageRequestOperation : public NKHTTPRequestOperation {
public:
    using ImageSuccess = std::function<void(const std::shared_ptr<UIImage>& image)>;
    using ProcessingBlock = std::function<std::shared_ptr<UIImage>(const std::shared_ptr<UIImage>& image)>;
    using RequestSuccess =
        std::function<void(const std::shared_ptr<NSURLRequest>& request,
                           const std::shared_ptr<NSHTTPURLResponse>& response, const std::shared_ptr<UIImage>& image)>;
    using RequestFailure =
        std::function<void(const std::shared_ptr<NSURLRequest>& request,
                           const std::shared_ptr<NSHTTPURLResponse>& response, const std::shared_ptr<NSError>& error)>;

    static constexpr char kClassName[] = "NKImageRequestOperation";

    explicit NKImageRequestOperation(std::shared_ptr<NSURLRequest> request);
    static std::shared_ptr<NKImageRequestOperation> imageRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, ImageSuccess success);
    // With a processing block, the image goes through it on the processing
    // queue before success sees it (on the main queue).
    static std::shared_ptr<NKImageRequestOperation> imageRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, ProcessingBlock imageProcessingBlock, RequestSuccess success,
        RequestFailure failure);

    static std::shared_ptr<NSSet> acceptableContentTypes();
    static void addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes);
    static bool canProcessRequest(const std::shared_ptr<NSURLRequest>& request);

    // The decoded body, once the operation has finished with a body; nil for
    // bytes that are no image. Decoded once per scale.
    std::shared_ptr<UIImage> responseImage() const;
    double imageScale() const;
    // A different scale drops the decoded image.
    void setImageScale(double scale);

    void setCompletionBlockWithSuccess(Success success, Failure failure) override;
    std::string className() const override { return kClassName; }

protected:
    std::shared_ptr<NKURLConnectionOperation> makeOperation(std::shared_ptr<NSURLRequest> request) const override {
        return std::make_shared<NKImageRequestOperation>(std::move(request));
    }
    std::shared_ptr<NSSet> acceptableContentTypesOfClass() const override { return acceptableContentTypes(); }

private:
    mutable std::mutex resultMutex_;
    double imageScale_;
    mutable std::shared_ptr<UIImage> responseImage_;
};
