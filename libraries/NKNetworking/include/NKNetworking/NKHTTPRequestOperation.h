// A URL connection operation that judges the HTTP answer: acceptable status
// codes and content types, the error describing an unacceptable answer,
// resumable downloads by byte range, and success and failure blocks on chosen
// dispatch queues.
//
// - error() is, in this order: a subclass's parse error, the HTTP error
//   (NKNetworkingErrorDomain, NSURLErrorBadServerResponse -1011 for a status
//   outside acceptableStatusCodes, NSURLErrorCannotDecodeContentData -1016 for
//   a body whose MIME type is outside acceptableContentTypes), then the
//   connection's own error. An empty body is never judged by its content type.
// - The success block gets the operation and its response object (here the
//   body bytes; the subclasses give their parsed object); the failure block the
//   operation and error(). Both run on the main queue unless a callback queue is
//   set, and neither runs for a cancelled operation.
// - The class operations (acceptable codes and types, canProcessRequest) are
//   static members that each subclass declares again for itself; the status
//   codes are shared by every HTTP operation class.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/Dispatch.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "NKNetworking/NKURLConnectionOperation.h"

class NSHTTPURLResponse;
class NSIndexSet;
class NSSet;

// The media types of an Accept header: split at commas, parameters dropped,
// blanks stripped, empty elements skipped; nil for a nil header.
std::shared_ptr<NSSet> NKContentTypesFromHTTPHeader(const std::shared_ptr<NSString>& header);

class NKHTTPRequestOperation : public NKURLConnectionOperation {
public:
    using Success =
        std::function<void(const std::shared_ptr<NKHTTPRequestOperation>& operation, const id& responseObject)>;
    using Failure = std::function<void(const std::shared_ptr<NKHTTPRequestOperation>& operation,
                                       const std::shared_ptr<NSError>& error)>;

    static constexpr char kClassName[] = "NKHTTPRequestOperation";

    explicit NKHTTPRequestOperation(std::shared_ptr<NSURLRequest> request);
    static std::shared_ptr<NKHTTPRequestOperation> operationWithRequest(const std::shared_ptr<NSURLRequest>& request);

    // 200 to 299, with what addAcceptableStatusCodes added (for every HTTP operation class).
    static std::shared_ptr<NSIndexSet> acceptableStatusCodes();
    static void addAcceptableStatusCodes(const std::shared_ptr<NSIndexSet>& statusCodes);
    // nil here: every type is acceptable (until types are added).
    static std::shared_ptr<NSSet> acceptableContentTypes();
    static void addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes);
    // True: a plain HTTP operation takes any request.
    static bool canProcessRequest(const std::shared_ptr<NSURLRequest>& request);

    // The answer as HTTP, nil before it or for another kind of answer.
    std::shared_ptr<NSHTTPURLResponse> HTTPResponse() const;
    // False without a response; a non-HTTP response counts as status 200.
    bool hasAcceptableStatusCode() const;
    // False without a response; a response without MIME type counts as "application/octet-stream".
    bool hasAcceptableContentType() const;
    std::shared_ptr<NSError> error() const override;

    // Installs a completion (run once) that calls failure when error() is set
    // and success with the response object otherwise; either may be empty.
    virtual void setCompletionBlockWithSuccess(Success success, Failure failure);

    // Where success and failure blocks run; nil means the main queue.
    dispatch_queue_t successCallbackQueue() const;
    void setSuccessCallbackQueue(dispatch_queue_t queue);
    dispatch_queue_t failureCallbackQueue() const;
    void setFailureCallbackQueue(dispatch_queue_t queue);

    // The complete length of the resource and where this answer starts in it
    // (from "Content-Range" of a 206 answer; -1 when the length is unknown).
    long long totalContentLength() const;
    long long offsetContentLength() const;

    // Reads the range of a 206 answer; any other answer starts the body over.
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override;

    std::string className() const override { return kClassName; }

protected:
    std::shared_ptr<NKURLConnectionOperation> makeOperation(std::shared_ptr<NSURLRequest> request) const override {
        return std::make_shared<NKHTTPRequestOperation>(std::move(request));
    }
    // A pause prepares the resumption: the request asks for the rest with
    // "Range" from the bytes already stored (and "If-Range" with the answer's ETag).
    std::shared_ptr<NSURLRequest> requestForResumption() const override;
    // The class operations of the object's own class.
    virtual std::shared_ptr<NSSet> acceptableContentTypesOfClass() const { return acceptableContentTypes(); }

    // When a response type looks at error(): before its completion goes to the
    // processing queue, on the queue before the result is made, or only after it.
    enum class Judging { BeforeProcessing, BeforeResult, AfterResult };
    // Installs the completion of a response type (run once, nothing for a
    // cancelled operation): on the class's processing queue ("<prefix>.<suffix>")
    // the result is made, then failure gets error() when it is set (also looked
    // at earlier as judging says) and success the result otherwise.
    void setProcessingCompletionBlock(Success success, Failure failure, std::string queueSuffix, Judging judging,
                                      std::function<id(NKHTTPRequestOperation& operation)> result);
    // Runs the block on the queue (the main queue for nil), when there is a block.
    static void deliver(const dispatch_queue_t& queue, std::function<void()> block);
    void deliverSuccess(const Success& success, const id& responseObject);
    void deliverFailure(const Failure& failure, const std::shared_ptr<NSError>& error);
    // This operation as a shared pointer of its class.
    template <class T>
    std::shared_ptr<T> selfAs() {
        return std::static_pointer_cast<T>(self());
    }

private:
    mutable std::shared_ptr<NSError> HTTPError_;  // guarded by fieldsMutex_
    mutable std::mutex fieldsMutex_;
    dispatch_queue_t successCallbackQueue_;
    dispatch_queue_t failureCallbackQueue_;
    long long totalContentLength_ = NSURLResponseUnknownLength;
    long long offsetContentLength_ = 0;
};
