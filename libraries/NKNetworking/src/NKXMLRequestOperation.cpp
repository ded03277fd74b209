#include "NKNetworking/NKXMLRequestOperation.h"

#include "Foundation/NSData.h"
#include "Foundation/NSSet.h"
#include "NKClassValues.h"

namespace {

std::shared_ptr<NSSet> defaultTypes() {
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
        success ? Success([success](const std::shared_ptr<NKHTTPRequestOperation>& op, const id& parser) {
            success(op->request(), op->HTTPResponse(), as<NSXMLParser>(parser));
        })
                : Success(),
        failure ? Failure([failure](const std::shared_ptr<NKHTTPRequestOperation>& op,
                                    const std::shared_ptr<NSError>& error) {
            failure(op->request(), op->HTTPResponse(), error,
                    std::static_pointer_cast<NKXMLRequestOperation>(op)->responseXMLParser());
        })
                : Failure());
    return operation;
}

std::shared_ptr<NSSet> NKXMLRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, defaultTypes());
}

void NKXMLRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, defaultTypes(), contentTypes);
}

bool NKXMLRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>& request) {
    return NKRequestMatchesClass(request, {"xml"}, acceptableContentTypes());
}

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
    if (auto parse = XMLError()) return parse;
    return NKHTTPRequestOperation::error();
}

void NKXMLRequestOperation::cancel() {
    NKHTTPRequestOperation::cancel();
    std::lock_guard<std::mutex> lock(resultMutex_);
    if (responseXMLParser_) responseXMLParser_->setDelegate(nullptr);
}

void NKXMLRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    setCompletionBlock([weak, success = std::move(success), failure = std::move(failure)] {
        auto operation = std::static_pointer_cast<NKXMLRequestOperation>(weak.lock());
        if (!operation || operation->isCancelled()) return;
        dispatch_async(NKProcessingQueue("networking.xml-request.processing"), [operation, success, failure] {
            auto parser = operation->responseXMLParser();
            if (auto error = operation->error()) return operation->deliverFailure(failure, error);
            operation->deliverSuccess(success, parser);
        });
    });
}
