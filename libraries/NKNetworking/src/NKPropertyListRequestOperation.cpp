/*
 * Loads a request and reads its body as a property list. Parsing waits until responsePropertyList
 * is called on a finished operation; the object, its format and any parse error are then kept
 * under resultMutex_. The completion blocks take their result from that same method, and error()
 * puts a parse error before the errors of the base class.
 */
#include "NKNetworking/NKPropertyListRequestOperation.h"

#include "Foundation/NSData.h"
#include "Foundation/NSSet.h"
#include "NKClassValues.h"
#include "NKRequestBlocks.h"

namespace {

std::shared_ptr<NSSet> propertyListDefaultTypes() {
    // Allocated once and not freed, so the set stays usable while other statics are destroyed at
    // exit.
    static auto* types = new std::shared_ptr<NSSet>(NKStringSet({"application/x-plist"}));
    return *types;
}

}  // namespace

NKPropertyListRequestOperation::NKPropertyListRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKHTTPRequestOperation(std::move(request)) {}

std::shared_ptr<NKPropertyListRequestOperation> NKPropertyListRequestOperation::propertyListRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure) {
    auto operation = std::make_shared<NKPropertyListRequestOperation>(request);
    // The failure block gets its last argument from responsePropertyList, so it may be null when
    // there was no body or it couldn't be parsed.
    operation->setCompletionBlockWithSuccess(
        NKAdaptRequestSuccess<NSObject>(std::move(success)),
        NKAdaptRequestFailure(std::move(failure), &NKPropertyListRequestOperation::responsePropertyList));
    return operation;
}

std::shared_ptr<NSSet> NKPropertyListRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, propertyListDefaultTypes());
}

void NKPropertyListRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, propertyListDefaultTypes(), contentTypes);
}

bool NKPropertyListRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>& request) {
    return NKRequestMatchesClass(request, {"plist"}, acceptableContentTypes());
}

id NKPropertyListRequestOperation::responsePropertyList() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    // A call before the end, or with an empty body, leaves read_ false, so a later call looks
    // again. Once a body has been parsed read_ stays set even if that failed, and the same bytes
    // aren't parsed twice.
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
    // propertyListError doesn't parse by itself, so a malformed body shows up here once
    // responsePropertyList has run.
    if (auto parse = propertyListError()) return parse;
    return NKHTTPRequestOperation::error();
}

NSPropertyListReadOptions NKPropertyListRequestOperation::propertyListReadOptions() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return readOptions_;
}

void NKPropertyListRequestOperation::setPropertyListReadOptions(NSPropertyListReadOptions options) {
    std::lock_guard<std::mutex> lock(resultMutex_);
    // Counts until the body is parsed; after that the kept result is returned whatever the options
    // are.
    readOptions_ = options;
}

NSPropertyListFormat NKPropertyListRequestOperation::propertyListFormat() const {
    // Filled in by the parse, so the value describes the body only after responsePropertyList has
    // read one.
    std::lock_guard<std::mutex> lock(resultMutex_);
    return format_;
}

void NKPropertyListRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    setProcessingCompletionBlock(
        std::move(success), std::move(failure), "networking.property-list-request.processing",
        Judging::BeforeProcessing, [](NKHTTPRequestOperation& operation) {
            // The cast relies on the block being run with an operation of this type, such as the
            // one it was set on.
            return static_cast<NKPropertyListRequestOperation&>(operation).responsePropertyList();
        });
}
