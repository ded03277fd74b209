#include "DistKit/DKHTTPOperation.h"

#include "Foundation/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"

DKHTTPOperation::DKHTTPOperation(std::shared_ptr<NSURLRequest> request) : request_(std::move(request)) {}

DKHTTPOperation::~DKHTTPOperation() = default;

std::shared_ptr<DKHTTPOperation> DKHTTPOperation::operationWithRequest(const std::shared_ptr<NSURLRequest>& request) {
    return std::make_shared<DKHTTPOperation>(request);
}

std::shared_ptr<DKHTTPOperation> DKHTTPOperation::strongSelf() {
    return std::static_pointer_cast<DKHTTPOperation>(weak_from_this().lock());
}

void DKHTTPOperation::setCompletion(Completion completion) {
    if (!completion) {
        setCompletionBlock(nullptr);
        return;
    }
    std::weak_ptr<DKHTTPOperation> weak = strongSelf();
    setCompletionBlock([weak, completion = std::move(completion)] {
        auto operation = weak.lock();
        if (!operation) return;
        dispatch_async(dispatch_get_main_queue(), [operation, completion] {
            if (!operation->isCancelled()) completion(operation, operation->data(), operation->error());
            operation->setCompletionBlock(nullptr);
        });
    });
}

std::shared_ptr<NSHTTPURLResponse> DKHTTPOperation::response() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return response_;
}

std::shared_ptr<NSData> DKHTTPOperation::data() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return data_;
}

std::shared_ptr<NSError> DKHTTPOperation::error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

void DKHTTPOperation::start() {
    if (isFinished() || isExecuting()) return;
    if (isCancelled()) {
        finish();
        return;
    }
    if (!NSThread::isMainThread()) {
        auto self = strongSelf();
        performOnMainThread([self] { self->startOnMainThread(); }, false);
        return;
    }
    startOnMainThread();
}

void DKHTTPOperation::startOnMainThread() {
    if (isFinished() || isExecuting()) return;
    if (isCancelled()) {
        finish();
        return;
    }
    willChangeValueForKey("isExecuting");
    executing_.store(true);
    didChangeValueForKey("isExecuting");
    if (!request_) {
        // A missing request ends as a failed load instead of leaving the queue waiting for an
        // operation that never ends.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = NSURLErrorWithCode(NSURLErrorBadURL, nullptr);
        }
        finish();
        return;
    }
    auto self = strongSelf();
    auto load = std::make_shared<NSURLConnectionCollector>(
        [self](const auto& response, const auto& data, const auto& error) { self->loadDidEnd(response, data, error); });
    load->setCachesResponse(true);
    load->start(request_, NSDefaultRunLoopMode);
    // Published once started: cancel() reads its connection from any thread.
    std::lock_guard<std::mutex> lock(mutex_);
    load_ = load;
}

void DKHTTPOperation::loadDidEnd(const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                                 const std::shared_ptr<NSError>& error) {
    // The operation's own cancel ends its load too: it keeps nothing of it.
    if (!(error && isCancelled() && error->code() == NSURLErrorCancelled)) {
        std::lock_guard<std::mutex> lock(mutex_);
        response_ = as<NSHTTPURLResponse>(response);
        data_ = error ? nullptr : data;
        error_ = error;
    }
    finish();
}

void DKHTTPOperation::cancel() {
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto load = load_.lock()) connection = load->connection();
    }
    // The transfer stops at once, from any thread; the load itself ends on the main thread.
    if (connection) connection->cancel();
    NSOperation::cancel();
    // A cancelled connection calls its delegate no more, so nothing else would
    // end a running operation, and the client's serial queue would wait for it
    // for ever: a running operation finishes here (without its completion). The
    // rest happens on the main thread, where the operation starts and runs.
    if (NSThread::isMainThread()) {
        stopAfterCancel();
    } else if (auto self = strongSelf()) {
        performOnMainThread([self] { self->stopAfterCancel(); }, false);
    }
}

void DKHTTPOperation::stopAfterCancel() {
    std::shared_ptr<NSURLConnectionCollector> load;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        load = load_.lock();
    }
    // Also a load started on the main thread after the cancel took its look.
    if (load) load->cancel();
    if (isExecuting()) finish();
}

void DKHTTPOperation::finish() {
    if (finishing_.exchange(true)) return;
    willChangeValueForKey("isExecuting");
    willChangeValueForKey("isFinished");
    executing_.store(false);
    finished_.store(true);
    didChangeValueForKey("isFinished");
    didChangeValueForKey("isExecuting");
}
