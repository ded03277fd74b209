// An HTTP operation whose answer is JSON: it accepts "application/json",
// "text/json" and "text/javascript" (and takes requests for ".json" or that
// accept one of these types), and decodes the body on its processing queue.
//
// The success block gets the decoded object (nil for an empty body); a body
// that is no JSON ends in the failure block with the decoder's error.
#pragma once

#include <functional>
#include <memory>

#include "NKNetworking/NKHTTPRequestOperation.h"

class NKJSONRequestOperation : public NKHTTPRequestOperation {
public:
    using RequestSuccess = std::function<void(const std::shared_ptr<NSURLRequest>& request,
                                              const std::shared_ptr<NSHTTPURLResponse>& response, const id& JSON)>;
    using RequestFailure = std::function<void(const std::shared_ptr<NSURLRequest>& request,
                                              const std::shared_ptr<NSHTTPURLResponse>& response,
                                              const std::shared_ptr<NSError>& error, const id& JSON)>;

    static constexpr char kClassName[] = "NKJSONRequestOperation";

    explicit NKJSONRequestOperation(std::shared_ptr<NSURLRequest> request);
    // An operation whose completion calls success or failure (either may be empty) on the main queue.
    static std::shared_ptr<NKJSONRequestOperation> JSONRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure);

    static std::shared_ptr<NSSet> acceptableContentTypes();
    static void addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes);
    static bool canProcessRequest(const std::shared_ptr<NSURLRequest>& request);

    // The decoded body, once the operation has finished with a body; decoded once.
    id responseJSON() const;
    std::shared_ptr<NSError> JSONError() const;
    std::shared_ptr<NSError> error() const override;

    void setCompletionBlockWithSuccess(Success success, Failure failure) override;
    std::string className() const override { return kClassName; }

protected:
    std::shared_ptr<NKURLConnectionOperation> makeOperation(std::shared_ptr<NSURLRequest> request) const override {
        return std::make_shared<NKJSONRequestOperation>(std::move(request));
    }
    std::shared_ptr<NSSet> acceptableContentTypesOfClass() const override { return acceptableContentTypes(); }

private:
    mutable std::mutex resultMutex_;
    mutable bool decoded_ = false;
    mutable id responseJSON_;
    mutable std::shared_ptr<NSError> JSONError_;
};
