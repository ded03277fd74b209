// One request of the kit's HTTP client as a concurrent operation that is the
// delegate of its own URL connection.
//
// - start() may be called on any thread (the client's queue calls it on a
//   worker thread); the connection is made on the main thread, its callbacks
//   arrive on the main run loop, and the completion is called on the main
//   queue with (operation, data, error).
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
#include "FoundationNetworking/NSURLConnection.h"

class NSData;
class NSError;
class NSHTTPURLResponse;
class NSMutableData;
class NSURLRequest;

class DKHTTPOperation : public NSOperation, public NSURLConnectionDelegate {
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
    // The HTTP response, once one has arrived.
    std::shared_ptr<NSHTTPURLResponse> response() const;
    // The body received so far; nil before the response and after a transport failure.
    std::shared_ptr<NSData> data() const;
    // The transport failure; nil on success.
    std::shared_ptr<NSError> error() const;

    void start() override;
    // Cancels the connection, then marks the operation cancelled.
    void cancel() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    // NSURLConnectionDelegate, on the main thread.
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const std::shared_ptr<NSData>& data) override;
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                    const std::shared_ptr<NSError>& error) override;

    std::string className() const override { return "DKHTTPOperation"; }

private:
    std::shared_ptr<DKHTTPOperation> strongSelf();
    // On the main thread: opens the connection unless cancelled by now.
    void startOnMainThread();
    // On the main thread, after a cancel: stops the connection and finishes a running operation.
    void stopAfterCancel();
    // Announces the end (once): not executing, finished.
    void finish();

    const std::shared_ptr<NSURLRequest> request_;
    mutable std::mutex mutex_;  // guards the four below
    std::shared_ptr<NSURLConnection> connection_;
    std::shared_ptr<NSHTTPURLResponse> response_;
    std::shared_ptr<NSMutableData> data_;
    std::shared_ptr<NSError> error_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> finishing_{false};
};
