#include "NKNetworking/NKPropertyListRequestOperation.h"

#include "Foundation/NSData.h"
#include "Foundation/NSSet.h"
#include "NKClassValues.h"

namespace {

std::shared_ptr<NSSet> defaultTypes() {
    static auto* types = new std::shared_ptr<NSSet>(NKStringSet({"application/x-plist"}));
    return *types;
}

}  // namespace

NKPropertyListRequestOperation::NKPropertyListRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKHTTPRequestOperation(std::move(request)) {}

std::shared_ptr<NKPropertyListRequestOperation> NKPropertyListRequestOperation::propertyListRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure) {
    auto operation = std::make_shared<NKPropertyListRequestOperation>(request);
    operation->setCompletionBlockWithSuccess(
        success ? Success([success](const std::shared_ptr<NKHTTPRequestOperation>& op, const id& list) {
            success(op->request(), op->HTTPResponse(), list);
        })
                : Success(),
        failure ? Failure([failure](const std::shared_ptr<NKHTTPRequestOperation>& op,
                                    const std::shared_ptr<NSError>& error) {
            failure(op->request(), op->HTTPResponse(), error,
                    std::static_pointer_cast<NKPropertyListRequestOperation>(op)->responsePropertyList());
        })
                : Failure());
    return operation;
}

std::shared_ptr<NSSet> NKPropertyListRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, defaultTypes());
}

void NKPropertyListRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, defaultTypes(), contentTypes);
}

bool NKPropertyListRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>& request) {
    return NKRequestMatchesClass(request, {"plist"}, acceptableContentTypes());
}

id NKPropertyListRequestOperation::responsePropertyList() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (!read_ && isFinished()) {
        auto body = responseData();
        if (body && body->length() > 0) {
            read_ = true;
            responsePropertyList_ =
                NSPropertyListSerialization::propertyListWithData(body, readOptions_, &format_, &propertyListError_);
        }
    }
    return responsePropertyList_;
}

std::shared_ptr<NSError> NKPropertyListRequestOperation::propertyListError() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return propertyListError_;
}

std::shared_ptr<NSError> NKPropertyListRequestOperation::error() const {
    if (auto parse = propertyListError()) return parse;
    return NKHTTPRequestOperation::error();
}

NSPropertyListReadOptions NKPropertyListRequestOperation::propertyListReadOptions() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return readOptions_;
}

void NKPropertyListRequestOperation::setPropertyListReadOptions(NSPropertyListReadOptions options) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    readOptions_ = options;
}

NSPropertyListFormat NKPropertyListRequestOperation::propertyListFormat() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return format_;
}

void NKPropertyListRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    setCompletionBlock([weak, success = std::move(success), failure = std::move(failure)] {
        auto operation = std::static_pointer_cast<NKPropertyListRequestOperation>(weak.lock());
        if (!operation || operation->isCancelled()) return;
        if (auto error = operation->error()) return operation->deliverFailure(failure, error);
        dispatch_async(NKProcessingQueue("networking.property-list-request.processing"), [operation, success, failure] {
            id list = operation->responsePropertyList();
            if (operation->propertyListError())
                operation->deliverFailure(failure, operation->error());
            else
                operation->deliverSuccess(success, list);
        });
    });
}
