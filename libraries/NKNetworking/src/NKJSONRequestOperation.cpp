/*
 * Parses a finished response body as JSON and hands the object to the callbacks. Completion goes
 * through the shared processing block: the response is judged first, then responseJSON() parses on
 * the processing queue and records any parse error, which error() reports ahead of the HTTP one.
 * The parsed object and its error share resultMutex_.
 */
#include "NKNetworking/NKJSONRequestOperation.h"

#include "Foundation/NSData.h"
#include "Foundation/NSSet.h"
#include "NKClassValues.h"
#include "NKNetworking/NKJSON.h"
#include "NKRequestBlocks.h"

namespace {

std::shared_ptr<NSSet> jsonDefaultTypes() {
    static auto* types = new std::shared_ptr<NSSet>(NKStringSet({"application/json", "text/json", "text/javascript"}));
    return *types;
}

}  // namespace

NKJSONRequestOperation::NKJSONRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKHTTPRequestOperation(std::move(request)) {}

std::shared_ptr<NKJSONRequestOperation> NKJSONRequestOperation::JSONRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure) {
    auto operation = std::make_shared<NKJSONRequestOperation>(request);
    // Set after make_shared, since the completion block takes a weak reference that needs an
    // existing owner.
    operation->setCompletionBlockWithSuccess(
        NKAdaptRequestSuccess<NSObject>(std::move(success)),
        NKAdaptRequestFailure(std::move(failure), &NKJSONRequestOperation::responseJSON));
    return operation;
}

std::shared_ptr<NSSet> NKJSONRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, jsonDefaultTypes());
}

void NKJSONRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, jsonDefaultTypes(), contentTypes);
}

bool NKJSONRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>& request) {
    return NKRequestMatchesClass(request, {"json"}, acceptableContentTypes());
}

id NKJSONRequestOperation::responseJSON() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (!decoded_ && isFinished()) {
        auto body = responseData();
        if (body && body->length() > 0) {
            // Set before parsing so a body that fails is not parsed again: later calls return the
            // stored result and the error stays in JSONError_. An unfinished operation or an empty
            // body leaves the flag clear.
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
    // A parse error appears only once responseJSON() has run, so before that the HTTP judgement
    // answers alone.
    if (auto parse = JSONError()) return parse;
    return NKHTTPRequestOperation::error();
}

void NKJSONRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    // Judging before processing spares the parser a body whose status or type was refused.
    setProcessingCompletionBlock(std::move(success), std::move(failure), "networking.json-request.processing",
                                 Judging::BeforeProcessing, [](NKHTTPRequestOperation& operation) {
                                     return static_cast<NKJSONRequestOperation&>(operation).responseJSON();
                                 });
}
