// An HTTP operation whose answer is a property list ("application/x-plist",
// or a request for ".plist"), read on its processing queue with the given
// read options; the format found is kept.
#pragma once

#include <functional>
#include <memory>

#include "Foundation/NSPropertyListSerialization.h"
#include "NKNetworking/NKHTTPRequestOperation.h"

class NKPropertyListRequestOperation : public NKHTTPRequestOperation {
public:
    using RequestSuccess =
        std::function<void(const std::shared_ptr<NSURLRequest>& request,
                           const std::shared_ptr<NSHTTPURLResponse>& response, const id& propertyList)>;
    using RequestFailure = std::function<void(const std::shared_ptr<NSURLRequest>& request,
                                              const std::shared_ptr<NSHTTPURLResponse>& response,
                                              const std::shared_ptr<NSError>& error, const id& propertyList)>;

    static constexpr char kClassName[] = "NKPropertyListRequestOperation";

    explicit NKPropertyListRequestOperation(std::shared_ptr<NSURLRequest> request);
    static std::shared_ptr<NKPropertyListRequestOperation> propertyListRequestOperationWithRequest(
        const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure);

    static std::shared_ptr<NSSet> acceptableContentTypes();
    static void addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes);
    static bool canProcessRequest(const std::shared_ptr<NSURLRequest>& request);

    // The list the body holds, once the operation has finished with a body; read once.
    id responsePropertyList() const;
    std::shared_ptr<NSError> propertyListError() const;
    std::shared_ptr<NSError> error() const override;
    NSPropertyListReadOptions propertyListReadOptions() const;
    void setPropertyListReadOptions(NSPropertyListReadOptions options);
    // The format found by the read (0 before it).
    NSPropertyListFormat propertyListFormat() const;

    void setCompletionBlockWithSuccess(Success success, Failure failure) override;
    std::string className() const override { return kClassName; }

protected:
    std::shared_ptr<NKURLConnectionOperation> makeOperation(std::shared_ptr<NSURLRequest> request) const override {
        return std::make_shared<NKPropertyListRequestOperation>(std::move(request));
    }
    std::shared_ptr<NSSet> acceptableContentTypesOfClass() const override { return acceptableContentTypes(); }

private:
    mutable std::mutex resultMutex_;
    NSPropertyListReadOptions readOptions_ = 0;
    mutable bool read_ = false;
    mutable id responsePropertyList_;
    mutable NSPropertyListFormat format_ = static_cast<NSPropertyListFormat>(0);
    mutable std::shared_ptr<NSError> propertyListError_;
};
