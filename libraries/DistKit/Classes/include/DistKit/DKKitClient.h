// The kit's small HTTP client: requests against one base URL (the distribution
// service's API root), parameters as a query string or a multipart form body,
// and a serial queue of DKHTTPOperation objects whose completions run on the
// main queue. The multipart part builders are used on their own too.
//
// Requests may be built on any thread. Destroying a client cancels every
// operation still in its queue.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "DistKit/DKHTTPOperation.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"

class NSData;
class NSDictionary;
class NSMutableURLRequest;
class NSOperationQueue;
class NSURL;
class NSURLRequest;

// The boundary of every multipart body the kit sends.
inline constexpr const char* DKKitClientMultipartBoundary = "----FOO";
// The request header that names a multipart body's type (spelled so), and its
// value's format with the boundary in place of %@.
inline constexpr const char* DKKitClientContentTypeHeader = "Content-type";
inline constexpr const char* DKKitClientMultipartContentTypeFormat = "multipart/form-data; boundary=%@";

class DKKitClient : public NSObject {
public:
    explicit DKKitClient(std::shared_ptr<NSURL> baseURL);
    ~DKKitClient() override;

    // initWithBaseURL:
    static std::shared_ptr<DKKitClient> initWithBaseURL(const std::shared_ptr<NSURL>& baseURL);

    // Every request path is appended to it as a path component.
    std::shared_ptr<NSURL> baseURL() const;
    void setBaseURL(std::shared_ptr<NSURL> baseURL);
    // Made on first use; runs one operation at a time.
    std::shared_ptr<NSOperationQueue> operationQueue();

    // A request for the base URL with the path appended (an absent path counts
    // as empty), with the method set. Parameters (nil or empty: none) go into
    // the query of a "GET" (after "?", or "&" when the path holds a "?"), and
    // into a multipart form body with every other method. Values are strings;
    // any other value is sent as its description.
    std::shared_ptr<NSMutableURLRequest> requestWithMethod(const std::string& method,
                                                           const std::optional<std::string>& path,
                                                           const std::shared_ptr<NSDictionary>& parameters) const;

    // "key=value" pairs in the dictionary's order joined by "&", keys and values
    // as their descriptions, nothing escaped. The encoding is not used. Nil or
    // empty: "".
    static std::string queryStringFromParameters(const std::shared_ptr<NSDictionary>& parameters,
                                                 NSStringEncoding encoding = NSUTF8StringEncoding);

    // One part of a multipart body: the value as UTF-8, content type "text", no file name.
    static std::shared_ptr<NSData> dataWithPostValue(const std::string& value, const std::string& key,
                                                     const std::string& boundary);
    // One part of a multipart body: the boundary line, the disposition (with
    // the file name when there is one), the content type (and, with a file
    // name, "Content-Transfer-Encoding: binary"), an empty line, the value's
    // bytes unchanged (nil: none) and CR LF.
    static std::shared_ptr<NSData> dataWithPostValue(const std::shared_ptr<NSData>& value, const std::string& key,
                                                     const std::string& contentType, const std::string& boundary,
                                                     const std::optional<std::string>& filename);

    // A new operation for the request with the completion set; not queued.
    std::shared_ptr<DKHTTPOperation> operationWithURLRequest(const std::shared_ptr<NSURLRequest>& request,
                                                             DKHTTPOperation::Completion completion) const;
    // Build the request ("GET" or "POST"), wrap it in an operation and queue it.
    void getPath(const std::optional<std::string>& path, const std::shared_ptr<NSDictionary>& parameters,
                 DKHTTPOperation::Completion completion);
    void postPath(const std::optional<std::string>& path, const std::shared_ptr<NSDictionary>& parameters,
                  DKHTTPOperation::Completion completion);
    // Adds the operation to the queue (the name is spelled so); nil is ignored.
    void enqeueHTTPOperation(const std::shared_ptr<DKHTTPOperation>& operation);

    // Cancels the queued operations whose request has the method (absent: any)
    // and the URL of a parameterless "GET" for the path (absent: any URL);
    // answers how many were cancelled.
    std::size_t cancelOperationsWithPath(const std::optional<std::string>& path,
                                         const std::optional<std::string>& method);

    std::string className() const override { return "DKKitClient"; }

private:
    void enqueueRequest(const std::string& method, const std::optional<std::string>& path,
                        const std::shared_ptr<NSDictionary>& parameters, DKHTTPOperation::Completion completion);

    mutable std::mutex mutex_;  // guards the two below
    std::shared_ptr<NSURL> baseURL_;
    std::shared_ptr<NSOperationQueue> operationQueue_;
};
