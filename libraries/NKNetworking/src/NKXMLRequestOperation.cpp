/*
 * Sets up HTTP operations whose result is an NSXMLParser over the received body, handed over
 * unstarted so that the caller sets a delegate and parses. The completion path goes through
 * setCompletionBlockWithSuccess, whose processing step calls responseXMLParser, and that getter
 * builds the parser on demand. The parser and the XML error are shared state, read and written
 * here under resultMutex_.
 */
#include "NKNetworking/NKXMLRequestOperation.h"

#include "Foundation/NSData.h"
#include "Foundation/NSSet.h"
#include "NKClassValues.h"
#include "NKRequestBlocks.h"

namespace {

std::shared_ptr<NSSet> xmlDefaultTypes() {
    // Allocated once and never freed, so the set stays usable even while other statics are being
    // destroyed at exit.
    static auto* types = new std::shared_ptr<NSSet>(NKStringSet({"application/xml", "text/xml"}));
    return *types;
}

}  // namespace

NKXMLRequestOperation::NKXMLRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKHTTPRequestOperation(std::move(request)) {}

std::shared_ptr<NKXMLRequestOperation> NKXMLRequestOperation::XMLParserRequestOperationWithRequest(
    const std::shared_ptr<NSURLRequest>& request, RequestSuccess success, RequestFailure failure) {
    auto operation = std::make_shared<NKXMLRequestOperation>(request);
    operation->setCompletionBlockWithSuccess(
        NKAdaptRequestSuccess<NSXMLParser>(std::move(success)),
        NKAdaptRequestFailure(std::move(failure), &NKXMLRequestOperation::responseXMLParser));
    return operation;
}

std::shared_ptr<NSSet> NKXMLRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, xmlDefaultTypes());
}

void NKXMLRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, xmlDefaultTypes(), contentTypes);
}

bool NKXMLRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>& request) {
    return NKRequestMatchesClass(request, {"xml"}, acceptableContentTypes());
}

// Builds the parser at the first call after the operation has finished, then returns that same
// object. An earlier call, or an empty body, yields null and stores nothing, so a later call tries
// again.
std::shared_ptr<NSXMLParser> NKXMLRequestOperation::responseXMLParser() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (!responseXMLParser_ && isFinished()) {
        auto body = responseData();
        if (body && body->length() > 0) responseXMLParser_ = NSXMLParser::parserWithData(body);
    }
    return responseXMLParser_;
}

std::shared_ptr<NSError> NKXMLRequestOperation::XMLError() const {
    std::lock_guard<std::mutex> lock(resultMutex_);
    return XMLError_;
}

std::shared_ptr<NSError> NKXMLRequestOperation::error() const {
    // XMLError() takes and releases resultMutex_ itself, so the lock is not held when the base
    // class is asked. An XML error hides any base error.
    if (auto parse = XMLError()) return parse;
    return NKHTTPRequestOperation::error();
}

void NKXMLRequestOperation::cancel() {
    NKHTTPRequestOperation::cancel();
    std::lock_guard<std::mutex> lock(resultMutex_);
    // Only a parser already built is detached from its delegate; cancelling does not create one.
    if (responseXMLParser_) responseXMLParser_->setDelegate(nullptr);
}

void NKXMLRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    setProcessingCompletionBlock(std::move(success), std::move(failure), "networking.xml-request.processing",
                                 Judging::AfterResult, [](NKHTTPRequestOperation& operation) -> id {
                                     return static_cast<NKXMLRequestOperation&>(operation).responseXMLParser();
                                 });
}
