/*
 * Judges a finished HTTP exchange and hands the outcome to the caller's success or failure block.
 * A response first passes through connectionDidReceiveResponse, which readies the output stream
 * and records the byte range; on completion error() checks status code and content type, and its
 * result decides which block runs. Subclasses plug their own decoding into the same path through
 * setProcessingCompletionBlock. Accepted status codes are shared by the process behind a mutex of
 * their own, while callback queues, lengths and the HTTP error are guarded by fieldsMutex_.
 */
#include "NKNetworking/NKHTTPRequestOperation.h"

#include <algorithm>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSIndexSet.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSSet.h"
#include "Foundation/NSStream.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "NKClassValues.h"

namespace {

std::mutex& statusCodesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Null until codes are first added, which acceptableStatusCodes() answers with the default range.
// The holder is not freed, so it stays usable while other statics are destroyed at exit. Callers
// hold statusCodesMutex() while they use the reference.
std::shared_ptr<NSIndexSet>& addedStatusCodes() {
    static auto* codes = new std::shared_ptr<NSIndexSet>();
    return *codes;
}

// "200-299", "200,204,300-302": single codes and runs, joined by ",".
std::string describeRanges(const NSIndexSet& codes) {
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    codes.enumerateIndexesUsingBlock([&](std::size_t index, bool&) {
        // Relies on the index set enumerating in ascending order: an index extends the last run
        // only when it follows it directly. For 200, 201, 204 the runs become (200,201) and
        // (204,204), printed as "200-201,204".
        if (!runs.empty() && runs.back().second + 1 == index)
            runs.back().second = index;
        else
            runs.emplace_back(index, index);
    });
    std::string text;
    for (const auto& [first, last] : runs) {
        if (!text.empty()) text += ",";
        text += std::to_string(first);
        if (last != first) text += "-" + std::to_string(last);
    }
    return text;
}

std::string trimmed(std::string_view text) {
    const char* blanks = " \t\r\n";
    auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::shared_ptr<NSString> localized(std::string_view text) {
    return NSBundle::mainBundle()->localizedStringForKey(text, "", "");
}

}  // namespace

// Splits a header such as "text/html;q=0.8, image/png" at its commas and drops each element's
// parameters, giving the set {text/html, image/png}. A null header gives null, while one without a
// usable type gives an empty set.
std::shared_ptr<NSSet> NKContentTypesFromHTTPHeader(const std::shared_ptr<NSString>& header) {
    if (!header) return nullptr;
    auto types = NSMutableSet::set();
    std::string_view text = header->text();
    std::size_t start = 0;
    // start may equal the size: after a trailing comma, as in "a/b,", substr still yields an empty
    // element, no further comma is found, and the loop ends there.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string_view element = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
        element = element.substr(0, element.find(';'));
        std::string type = trimmed(element);
        if (!type.empty()) types->addObject(NSStr(type));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return NSSet::setWithArray(*types->allObjects());
}

NKHTTPRequestOperation::NKHTTPRequestOperation(std::shared_ptr<NSURLRequest> request)
    : NKURLConnectionOperation(std::move(request)) {}

std::shared_ptr<NKHTTPRequestOperation> NKHTTPRequestOperation::operationWithRequest(
    const std::shared_ptr<NSURLRequest>& request) {
    return std::make_shared<NKHTTPRequestOperation>(request);
}

// --- Class operations ----------------------------------------------------------------------------

std::shared_ptr<NSIndexSet> NKHTTPRequestOperation::acceptableStatusCodes() {
    std::lock_guard<std::mutex> lock(statusCodesMutex());
    if (auto added = addedStatusCodes()) return added;
    // The range is given as start and length, so it covers 200 to 299 and leaves 300 out.
    return NSIndexSet::indexSetWithIndexesInRange(200, 100);
}

void NKHTTPRequestOperation::addAcceptableStatusCodes(const std::shared_ptr<NSIndexSet>& statusCodes) {
    // Merges into a copy, so a set already handed out does not change under its reader. After
    // adding 404 to the default, 200-299 and 404 are accepted. The read comes before the lock
    // because it takes the same non-recursive mutex.
    auto merged = acceptableStatusCodes()->mutableCopy();
    if (statusCodes) merged->addIndexes(*statusCodes);
    std::lock_guard<std::mutex> lock(statusCodesMutex());
    addedStatusCodes() = merged->copy();
}

std::shared_ptr<NSSet> NKHTTPRequestOperation::acceptableContentTypes() {
    return NKAcceptableContentTypesOfClass(kClassName, nullptr);
}

void NKHTTPRequestOperation::addAcceptableContentTypes(const std::shared_ptr<NSSet>& contentTypes) {
    NKAddAcceptableContentTypesToClass(kClassName, nullptr, contentTypes);
}

bool NKHTTPRequestOperation::canProcessRequest(const std::shared_ptr<NSURLRequest>&) { return true; }

// --- Judging the answer --------------------------------------------------------------------------

std::shared_ptr<NSHTTPURLResponse> NKHTTPRequestOperation::HTTPResponse() const {
    return as<NSHTTPURLResponse>(response());
}

bool NKHTTPRequestOperation::hasAcceptableStatusCode() const {
    auto answer = response();
    if (!answer) return false;
    auto http = as<NSHTTPURLResponse>(answer);
    // A response that is not HTTP carries no status and counts as 200, which the default range
    // accepts.
    long status = http ? http->statusCode() : 200;
    auto codes = acceptableStatusCodes();
    // A negative status is refused before the cast, which would turn it into a huge index.
    return !codes || (status >= 0 && codes->containsIndex(static_cast<std::size_t>(status)));
}

bool NKHTTPRequestOperation::hasAcceptableContentType() const {
    auto answer = response();
    if (!answer) return false;
    auto types = acceptableContentTypesOfClass();
    // A null set means no restriction; otherwise a response without a MIME type is judged as
    // "application/octet-stream".
    if (!types) return true;
    auto mime = answer->MIMEType();
    return types->containsObject(mime ? mime : NSStr("application/octet-stream"));
}

// Builds the error of an unacceptable response on first demand and keeps it in HTTPError_. An
// acceptable response stores nothing, so it is judged again on the next call and the base class's
// error is returned.
std::shared_ptr<NSError> NKHTTPRequestOperation::error() const {
    auto answer = response();
    std::unique_lock<std::mutex> lock(fieldsMutex_);
    if (answer && !HTTPError_) {
        // Judging calls other methods of the operation, and one that took the non-recursive
        // fieldsMutex_ would deadlock if it were still held. Two threads may build an error at
        // once; the check after relocking keeps the first one stored.
        lock.unlock();
        auto body = responseData();
        bool statusAcceptable = hasAcceptableStatusCode();
        // An empty body has no type to judge, so a 204 answer without content passes whatever its
        // MIME type is.
        bool typeAcceptable = !body || body->length() == 0 || hasAcceptableContentType();
        std::shared_ptr<NSError> built;
        if (!statusAcceptable || !typeAcceptable) {
            auto info = NSMutableDictionary::dictionary();
            auto sent = request();
            if (auto text = responseString()) info->setObjectForKey(text, NSLocalizedRecoverySuggestionErrorKey);
            if (auto url = sent->URL()) info->setObjectForKey(url, NSURLErrorFailingURLErrorKey);
            info->setObjectForKey(sent, NKNetworkingOperationFailingURLRequestErrorKey);
            info->setObjectForKey(answer, NKNetworkingOperationFailingURLResponseErrorKey);
            long code;
            // A bad status wins over a bad content type, as the error has room for one description
            // and code. Untranslated, a 404 against the default range reads "Expected status code
            // in (200-299), got 404".
            if (!statusAcceptable) {
                auto http = as<NSHTTPURLResponse>(answer);
                auto codes = acceptableStatusCodes();
                info->setObjectForKey(
                    NSString::stringWithFormat(localized("Expected status code in (%@), got %d")->text(),
                                               codes ? describeRanges(*codes) : std::string(),
                                               http ? static_cast<int>(http->statusCode()) : 200),
                    NSLocalizedDescriptionKey);
                code = NSURLErrorBadServerResponse;
            } else {
                info->setObjectForKey(NSString::stringWithFormat(localized("Expected content type %@, got %@")->text(),
                                                                 acceptableContentTypesOfClass(), answer->MIMEType()),
                                      NSLocalizedDescriptionKey);
                code = NSURLErrorCannotDecodeContentData;
            }
            built = NSError::errorWithDomain(NKNetworkingErrorDomain, code, info->copy());
        }
        lock.lock();
        if (!HTTPError_) HTTPError_ = built;
    }
    if (HTTPError_) return HTTPError_;
    lock.unlock();
    return NKURLConnectionOperation::error();
}

// --- Completion ----------------------------------------------------------------------------------

void NKHTTPRequestOperation::deliver(const dispatch_queue_t& queue, std::function<void()> block) {
    dispatch_async(queue ? queue : dispatch_get_main_queue(), std::move(block));
}

void NKHTTPRequestOperation::deliverSuccess(const Success& success, const id& responseObject) {
    if (!success) return;
    // The block owns the operation, so it stays alive until the callback has run even if everyone
    // else has let go of it.
    auto operation = selfAs<NKHTTPRequestOperation>();
    deliver(successCallbackQueue(), [success, operation, responseObject] { success(operation, responseObject); });
}

void NKHTTPRequestOperation::deliverFailure(const Failure& failure, const std::shared_ptr<NSError>& error) {
    if (!failure) return;
    auto operation = selfAs<NKHTTPRequestOperation>();
    deliver(failureCallbackQueue(), [failure, operation, error] { failure(operation, error); });
}

void NKHTTPRequestOperation::setCompletionBlockWithSuccess(Success success, Failure failure) {
    // The operation keeps this block, so a strong reference inside it would form a cycle.
    // weak_from_this() needs a shared_ptr owner already in place; called from a constructor it
    // would be empty and neither callback would run.
    std::weak_ptr<NSObject> weak = weak_from_this();
    setCompletionBlock([weak, success = std::move(success), failure = std::move(failure)] {
        auto operation = std::static_pointer_cast<NKHTTPRequestOperation>(weak.lock());
        if (!operation || operation->isCancelled()) return;
        if (auto error = operation->error())
            operation->deliverFailure(failure, error);
        else
            operation->deliverSuccess(success, operation->responseData());
    });
}

// Shared by subclasses that decode the body: result runs on the processing queue and its object
// goes to success. judging picks where error() is asked first: BeforeProcessing asks before the
// work is queued, BeforeResult once it runs on that queue. An operation already cancelled when the
// block starts gets neither callback.
void NKHTTPRequestOperation::setProcessingCompletionBlock(Success success, Failure failure, std::string queueSuffix,
                                                          Judging judging,
                                                          std::function<id(NKHTTPRequestOperation&)> result) {
    std::weak_ptr<NSObject> weak = weak_from_this();
    setCompletionBlock([weak, success = std::move(success), failure = std::move(failure),
                        queueSuffix = std::move(queueSuffix), judging, result = std::move(result)] {
        auto operation = std::static_pointer_cast<NKHTTPRequestOperation>(weak.lock());
        if (!operation || operation->isCancelled()) return;
        if (judging == Judging::BeforeProcessing)
            if (auto error = operation->error()) return operation->deliverFailure(failure, error);
        dispatch_async(NKProcessingQueue(queueSuffix), [operation, success, failure, judging, result] {
            if (judging == Judging::BeforeResult)
                if (auto error = operation->error()) return operation->deliverFailure(failure, error);
            id object = result(*operation);
            // Asked once more because running result can itself bring up an error; the object is
            // then dropped.
            if (auto error = operation->error()) return operation->deliverFailure(failure, error);
            operation->deliverSuccess(success, object);
        });
    });
}

dispatch_queue_t NKHTTPRequestOperation::successCallbackQueue() const {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return successCallbackQueue_;
}

void NKHTTPRequestOperation::setSuccessCallbackQueue(dispatch_queue_t queue) {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    successCallbackQueue_ = std::move(queue);
}

dispatch_queue_t NKHTTPRequestOperation::failureCallbackQueue() const {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return failureCallbackQueue_;
}

void NKHTTPRequestOperation::setFailureCallbackQueue(dispatch_queue_t queue) {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    failureCallbackQueue_ = std::move(queue);
}

// --- Ranges --------------------------------------------------------------------------------------

long long NKHTTPRequestOperation::totalContentLength() const {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return totalContentLength_;
}

long long NKHTTPRequestOperation::offsetContentLength() const {
    std::lock_guard<std::mutex> lock(fieldsMutex_);
    return offsetContentLength_;
}

// Asks the server for the bytes after those already written. With 1500 bytes in the file or memory
// stream the header is "Range: bytes=1500-"; a stream that reports neither position nor data gives
// "bytes=0-". The copy leaves the operation's own request as it is.
std::shared_ptr<NSURLRequest> NKHTTPRequestOperation::requestForResumption() const {
    auto stream = outputStream();
    unsigned long long offset = 0;
    if (auto position = as<NSNumber>(stream->propertyForKey(NSStreamFileCurrentOffsetKey)))
        offset = position->unsignedLongLongValue();
    else if (auto collected = as<NSData>(stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey)))
        offset = collected->length();
    auto resumed = request()->mutableCopy();
    // With If-Range the server sends the partial content only if the entity still has this tag,
    // and otherwise the whole of it, which connectionDidReceiveResponse then writes from the
    // start.
    if (auto http = HTTPResponse())
        if (auto tag = http->valueForHTTPHeaderField("ETag")) resumed->setValueForHTTPHeaderField(tag, "If-Range");
    resumed->setValueForHTTPHeaderField(NSString::stringWithFormat("bytes=%llu-", offset), "Range");
    return resumed;
}

void NKHTTPRequestOperation::connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                                          const std::shared_ptr<NSURLResponse>& response) {
    std::lock_guard<std::mutex> streamGuard(streamMutex());
    // A response from a connection that is no longer current is dropped before it can touch the
    // stored response or the stream.
    if (!isCurrentConnection(connection)) return;
    setResponse(response);
    long long total = response->expectedContentLength();
    long long offset = 0;
    auto http = as<NSHTTPURLResponse>(response);
    auto stream = outputStream();
    if (http && http->statusCode() == 206) {
        auto range = http->valueForHTTPHeaderField("Content-Range");
        if (range && range->hasPrefix("bytes")) {
            // "bytes 100-199/1000": the first byte's position and the complete length.
            std::vector<std::string> pieces{""};
            for (char c : range->text()) {
                if (c == ' ' || c == '-' || c == '/')
                    pieces.emplace_back();
                else
                    pieces.back() += c;
            }
            if (pieces.size() == 4) {
                offset = NSStr(pieces[1])->longLongValue();
                total = NSStr(pieces[3])->longLongValue();
                if (total == 0) total = NSURLResponseUnknownLength;
            }
        }
    } else if (stream->propertyForKey(NSStreamFileCurrentOffsetKey)) {
        // A whole answer: the file is written again from its start. Its offset was just read, so the file
        // seeks and going back to 0 cannot fail.
        static_cast<void>(stream->setPropertyForKey(NSNumber::numberWithLongLong(0), NSStreamFileCurrentOffsetKey));
    } else if (auto collected = as<NSData>(stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey));
               collected && collected->length() > 0) {
        // Data collected from an earlier answer would end up in front of the new one, so the
        // filled memory stream is replaced. stream must point at the new one, as it is opened
        // below.
        auto fresh = NSOutputStream::outputStreamToMemory();
        stream->close();
        replaceOutputStream(fresh);
        stream = fresh;
    }
    {
        std::lock_guard<std::mutex> lock(fieldsMutex_);
        offsetContentLength_ = std::max(offset, 0LL);
        totalContentLength_ = total;
    }
    stream->open();
}
