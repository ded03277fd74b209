/*
 * Builds HTTP requests from a base URL, a path and parameters, and runs them as operations in one
 * queue. getPath and postPath go through enqueueRequest, which makes the request, wraps it with
 * its completion in an operation and adds that to the queue. GET parameters go into the URL, those
 * of other methods into a multipart body. A mutex guards the base URL and the creation of the
 * queue, and operations run one at a time.
 */
#include "DistKit/DKKitClient.h"

#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"

namespace {

// Strings are used as they are, other objects by their description, and null becomes empty text.
std::string parameterText(const id& object) {
    if (auto string = as<NSString>(object)) return string->text();
    return object ? object->descriptionText() : std::string();
}

// The dictionary's pairs as texts, in its enumeration order.
std::vector<std::pair<std::string, std::string>> parameterPairs(const std::shared_ptr<NSDictionary>& parameters) {
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!parameters) return pairs;
    parameters->enumerateKeysAndObjects(
        [&](const id& key, const id& value, bool&) { pairs.emplace_back(parameterText(key), parameterText(value)); });
    return pairs;
}

// One part of a multipart body (see dataWithPostValue).
std::shared_ptr<NSData> multipartPart(std::string_view value, const std::string& key, const std::string& contentType,
                                      const std::string& boundary, const std::string* filename) {
    auto part = NSMutableData::data();
    part->appendString("--" + boundary + "\r\n");
    if (filename) {
        part->appendString("Content-Disposition: form-data; name=\"" + key + "\"; filename=\"" + *filename + "\"\r\n");
        part->appendString("Content-Type: " + contentType + "\r\n");
        part->appendString("Content-Transfer-Encoding: binary\r\n\r\n");
    } else {
        part->appendString("Content-Disposition: form-data; name=\"" + key + "\"\r\n");
        part->appendString("Content-Type: " + contentType + "\r\n\r\n");
    }
    part->appendString(value);
    part->appendString("\r\n");
    return part;
}

}  // namespace

DKKitClient::DKKitClient(std::shared_ptr<NSURL> baseURL) : baseURL_(std::move(baseURL)) {}

DKKitClient::~DKKitClient() {
    // Operations waiting in the queue would run against a client that is gone.
    std::shared_ptr<NSOperationQueue> queue;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue = operationQueue_;
    }
    if (queue) (void)cancelOperationsWithPath(std::nullopt, std::nullopt);
}

std::shared_ptr<DKKitClient> DKKitClient::initWithBaseURL(const std::shared_ptr<NSURL>& baseURL) {
    return std::make_shared<DKKitClient>(baseURL);
}

std::shared_ptr<NSURL> DKKitClient::baseURL() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return baseURL_;
}

void DKKitClient::setBaseURL(std::shared_ptr<NSURL> baseURL) {
    std::lock_guard<std::mutex> lock(mutex_);
    baseURL_ = std::move(baseURL);
}

// Creates the queue on first use, under the lock, so two threads asking at once get the same one.
// The limit of 1 makes operations run one after another.
std::shared_ptr<NSOperationQueue> DKKitClient::operationQueue() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!operationQueue_) {
        operationQueue_ = std::make_shared<NSOperationQueue>();
        operationQueue_->setMaxConcurrentOperationCount(1);
    }
    return operationQueue_;
}

std::shared_ptr<NSMutableURLRequest> DKKitClient::requestWithMethod(
    const std::string& method, const std::optional<std::string>& path,
    const std::shared_ptr<NSDictionary>& parameters) const {
    const std::string pathText = path.value_or(std::string());
    auto base = baseURL();
    // Without a base URL the request has no URL, and loading it fails.
    auto url = base ? base->URLByAppendingPathComponent(pathText) : nullptr;
    auto request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod(method);
    // Without parameters the request has neither query, body nor content type, whatever the
    // method.
    if (!parameters || parameters->count() == 0) return request;

    // The comparison is exact, so any other text, "get" included, takes the multipart path below.
    if (method == "GET") {
        const std::string query = queryStringFromParameters(parameters, NSUTF8StringEncoding);
        // A path that already holds a query is continued with "&". For the parameter k=v, the path
        // "a" gets "?k=v" and "a?b=1" gets "&k=v".
        const char* separator = pathText.find('?') == std::string::npos ? "?" : "&";
        // Nothing is escaped: a query the URL syntax refuses leaves the request without a URL.
        request->setURL(url ? NSURL::URLWithString(url->absoluteString()->text() + separator + query) : nullptr);
        return request;
    }

    // The header must name the same boundary that separates the parts, or the server cannot split
    // the body.
    request->setValueForHTTPHeaderField(
        NSString::stringWithFormat(DKKitClientMultipartContentTypeFormat, NSStr(DKKitClientMultipartBoundary)),
        DKKitClientContentTypeHeader);
    auto body = NSMutableData::data();
    for (const auto& [key, value] : parameterPairs(parameters))
        body->appendData(*dataWithPostValue(value, key, DKKitClientMultipartBoundary));
    // The boundary followed by two more dashes ends the body and may be written only once, after
    // the last part.
    body->appendString(std::string("--") + DKKitClientMultipartBoundary + "--\r\n");
    request->setHTTPBody(body);
    return request;
}

// Pairs follow the dictionary's enumeration order: a=1 and then b=2 give "a=1&b=2". An empty or
// null dictionary gives empty text.
std::string DKKitClient::queryStringFromParameters(const std::shared_ptr<NSDictionary>& parameters, NSStringEncoding) {
    std::string query;
    for (const auto& [key, value] : parameterPairs(parameters)) {
        if (!query.empty()) query += '&';
        query += key + "=" + value;
    }
    return query;
}

std::shared_ptr<NSData> DKKitClient::dataWithPostValue(const std::string& value, const std::string& key,
                                                       const std::string& boundary) {
    return multipartPart(value, key, "text", boundary, nullptr);
}

std::shared_ptr<NSData> DKKitClient::dataWithPostValue(const std::shared_ptr<NSData>& value, const std::string& key,
                                                       const std::string& contentType, const std::string& boundary,
                                                       const std::optional<std::string>& filename) {
    // Null data yields a part with an empty value. The filename is passed as a pointer into the
    // argument, which outlives the call.
    return multipartPart(value ? value->view() : std::string_view(), key, contentType, boundary,
                         filename ? &*filename : nullptr);
}

std::shared_ptr<DKHTTPOperation> DKKitClient::operationWithURLRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                      DKHTTPOperation::Completion completion) const {
    auto operation = DKHTTPOperation::operationWithRequest(request);
    operation->setCompletion(std::move(completion));
    return operation;
}

void DKKitClient::enqueueRequest(const std::string& method, const std::optional<std::string>& path,
                                 const std::shared_ptr<NSDictionary>& parameters,
                                 DKHTTPOperation::Completion completion) {
    enqeueHTTPOperation(operationWithURLRequest(requestWithMethod(method, path, parameters), std::move(completion)));
}

void DKKitClient::getPath(const std::optional<std::string>& path, const std::shared_ptr<NSDictionary>& parameters,
                          DKHTTPOperation::Completion completion) {
    enqueueRequest("GET", path, parameters, std::move(completion));
}

void DKKitClient::postPath(const std::optional<std::string>& path, const std::shared_ptr<NSDictionary>& parameters,
                           DKHTTPOperation::Completion completion) {
    enqueueRequest("POST", path, parameters, std::move(completion));
}

void DKKitClient::enqeueHTTPOperation(const std::shared_ptr<DKHTTPOperation>& operation) {
    if (operation) operationQueue()->addOperation(operation);
}

// Each filter applies only when given, so two empty arguments cancel every HTTP operation in the
// queue. The result counts the operations told to cancel.
std::size_t DKKitClient::cancelOperationsWithPath(const std::optional<std::string>& path,
                                                  const std::optional<std::string>& method) {
    std::shared_ptr<NSURL> pathURL;
    // The path goes through requestWithMethod so that it is joined to the base URL just as it was
    // for the queued requests. Whole URLs are compared below, query text included, and the base
    // URL is the one set now.
    if (path) pathURL = requestWithMethod("GET", path, nullptr)->URL();
    std::size_t cancelled = 0;
    for (const auto& queued : operationQueue()->operations()) {
        auto operation = as<DKHTTPOperation>(queued);
        auto request = operation ? operation->URLRequest() : nullptr;
        // Operations of another kind, or without a request, are neither cancelled nor counted.
        if (!request) continue;
        if (method && request->HTTPMethod()->text() != *method) continue;
        if (path && !isEqualObjects(request->URL(), pathURL)) continue;
        operation->cancel();
        ++cancelled;
    }
    return cancelled;
}
