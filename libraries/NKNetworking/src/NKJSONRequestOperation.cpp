#include "NKNetworking/NKJSONRequestOperation.h"

#include "Foundation/NSData.h"
#include "Foundation/NSSet.h"
#include "NKClassValues.h"
#include "NKNetworking/NKJSON.h"

namespace {

std::shared_ptr<NSSet> defaultTypes() {
    static auto* types = new std::shared_ptr<NSSet>(NKStringSet({"application/json", "text/json", "text/javascript"}));
    return *types;
}

}  // namespace

NKJSONRequestOperation::NKJSONRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKHTTPRequestOperation(std::move(request)) {}

std::shared_ptr<NKJSONRequestOperation> NKJSONRequestOperation::JSONRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure) {
    auto operation = std::make_shared<NKJSONRequestOperation>(request);
    operation->setCompletionBlockWithSuccess(
        success ? Success([success](const std::shared_ptr<NKHTTPRequestOperation>& op, const id& JSON) {
            success(op->request(), op->HTTPResponse(), JSON);
        })
                : Success(),
        failure ? Failure([failure](const std::shared_ptr<NKHTTPRequestOperation>& op,
                                    const std::shared_ptr<NSError>& error) {
            failure(op->request(), op->HTTPResponse(), error,
                    std::static_pointer_cast<NKJSONRequestOperation>(op)->responseJSON());
        })
                : Failure());
    return operation;
}

std::shared_ptr<NSSet> NKJSONRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, defaultTypes());
}

void NKJSONRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, defaultTypes(), contentTypes);
}

bool NKJSONRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>& request) {
    return NKRequestMatchesClass(request, {"json"}, acceptableContentTypes());
}

id NKJSONRequestOperation::responseJSON() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (!decoded_ && isFinished()) {
        auto body = responseData();
        if (body && body->length() > 0) {
            decoded_ = true;
            responseJSON_ = NKJSONDecode(body, &JSONError_);
        }
    }
    return responseJSON_;
}

std::shared_ptr<NSError> NKJSONRequestOperation::JSONError() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return JSONError_;
}

std::shared_ptr<NSError> NKJSONRequestOperation::error() const {
    if (auto parse = JSONError()) return parse;
    return NKHTTPRequestOperation::error();
}

void NKJSONRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    setCompletionBlock([weak, success = std::move(success), failure = std::move(failure)] {
        auto operation = std::static_pointer_cast<NKJSONRequestOperation>(weak.lock());
        if (!operation || operation->isCancelled()) return;
        if (auto error = operation->error()) return operation->deliverFailure(failure, error);
        dispatch_async(NKProcessingQueue("networking.json-request.processing"), [operation, success, failure] {
            id JSON = operation->responseJSON();
            if (operation->JSONError())
                operation->deliverFailure(failure, operation->error());
            else
                operation->deliverSuccess(success, JSON);
        });
    });
}
