// One request of the kit's HTTP client as a concurrent operation that loads
// it through a connection collector (NSURLConnectionCollector).
//
// - start() may be called on any thread (the client's queue calls it on a
//   worker thread); the load starts on the main thread, in the main run
//   loop's default mode, ends there, and the completion is called on the main
//   queue with (operation, data, error). The answer may go to the URL cache.
// - An HTTP error status is no error here: read the status from response().
//   A transport failure leaves error() set and data() nil.
// - A cancelled operation never calls its completion. One cancelled before it
//   runs finishes without opening a connection; one that is running has its
//   connection cancelled and finishes (at once when cancelled on the main
//   thread, else on the main thread's next run-loop pass), so that a serial
//   queue moves on to the next operation.
// - "isExecuting" and "isFinished" are announced by key-value change notices.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "Foundation/NSOperation.h"

class NSData;
class NSError;
class NSHTTPURLResponse;
class NSURLConnectionCollector;
class NSURLRequest;
class NSURLResponse;

class DKHTTPOperation : public NSOperation {
public:
    using Completion = std::function<void(const std::shared_ptr<DKHTTPOperation>& operation,
                                          const std::shared_ptr<NSData>& data, const std::shared_ptr<NSError>& error)>;

    static std::shared_ptr<DKHTTPOperation> operationWithRequest(const std::shared_ptr<NSURLRequest>& request);
    explicit DKHTTPOperation(std::shared_ptr<NSURLRequest> request);
    ~DKHTTPOperation() override;

    // Installs the completion stage as the operation's completion block (an
    // empty function removes it). The stage holds the operation weakly.
    void setCompletion(Completion completion);

    // The request, fixed at creation.
    std::shared_ptr<NSURLRequest> URLRequest() const { return request_; }
    // The HTTP response, once the load has ended with one.
    std::shared_ptr<NSHTTPURLResponse> response() const;
    // The body, once the load has finished; nil before and after a transport failure.
    std::shared_ptr<NSData> data() const;
    // The transport failure; nil on success.
    std::shared_ptr<NSError> error() const;

    void start() override;
    // Stops the load's transfer, then marks the operation cancelled.
    void cancel() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    std::string className() const override { return "DKHTTPOperation"; }

private:
    std::shared_ptr<DKHTTPOperation> strongSelf();
    // On the main thread: starts the load unless cancelled by now.
    void startOnMainThread();
    // On the main thread: keeps the load's answer and finishes.
    void loadDidEnd(const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                    const std::shared_ptr<NSError>& error);
    // On the main thread, after a cancel: ends the load and finishes a running operation.
    void stopAfterCancel();
    // Announces the end (once): not executing, finished.
    void finish();

    const std::shared_ptr<NSURLRequest> request_;
    mutable std::mutex mutex_;  // guards the four below
    // The load while it runs; it holds this operation until it ends, not the other way round.
    std::weak_ptr<NSURLConnectionCollector> load_;
    std::shared_ptr<NSHTTPURLResponse> response_;
    std::shared_ptr<NSData> data_;
    std::shared_ptr<NSError> error_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> finishing_{false};
};
