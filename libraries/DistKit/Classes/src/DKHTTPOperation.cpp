#include "DistKit/DKHTTPOperation.h"

#include "Foundation/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSThread.h"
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
    auto connection = NSURLConnection::connectionWithRequest(request_, strongSelf());
    if (!connection) {
        // Only a missing request makes no connection: it ends as a failed load
        // instead of leaving the queue waiting for an operation that never ends.
        {
            std::lock_guard<std::mutex> lock(mutex_);
            error_ = NSURLErrorWithCode(NSURLErrorBadURL, nullptr);
        }
        finish();
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    connection_ = connection;
}

void DKHTTPOperation::cancel() {
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = connection_;
    }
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
    std::shared_ptr<NSURLConnection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = connection_;
    }
    // A connection made on the main thread after the cancel took its snapshot.
    if (connection) connection->cancel();
    if (isExecuting()) finish();
}

void DKHTTPOperation::finish() {
    if (finishing_.exchange(true)) return;
    {
        // The connection holds this operation as its delegate until it ends: let it go.
        std::lock_guard<std::mutex> lock(mutex_);
        connection_ = nullptr;
    }
    willChangeValueForKey("isExecuting");
    willChangeValueForKey("isFinished");
    executing_.store(false);
    finished_.store(true);
    didChangeValueForKey("isFinished");
    didChangeValueForKey("isExecuting");
}

void DKHTTPOperation::connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>&,
                                                   const std::shared_ptr<NSURLResponse>& response) {
    std::lock_guard<std::mutex> lock(mutex_);
    data_ = NSMutableData::data();
    response_ = as<NSHTTPURLResponse>(response);
}

void DKHTTPOperation::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                               const std::shared_ptr<NSData>& data) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!data_) data_ = NSMutableData::data();
    if (data) data_->appendData(*data);
}

void DKHTTPOperation::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) { finish(); }

void DKHTTPOperation::connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                                 const std::shared_ptr<NSError>& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = error;
        data_ = nullptr;
    }
    finish();
}
