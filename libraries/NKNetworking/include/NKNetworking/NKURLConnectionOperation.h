// The unit of network work: a concurrent operation that sends one URL request
// over an NSURLConnection, streams the answer into an output stream and ends
// with the response bytes or an error.
//
// - Each load (one per start or resume) is a connection collector
//   (NSURLConnectionCollector) that passes the connection's events to the
//   operation's delegate methods below and ends exactly once; the body goes
//   to the output stream, not into the collector. While it runs, the load
//   holds the operation, not the other way round.
//
// - Every connection of every operation runs on one network thread for the
//   process (networkRequestThread), which lives on its run loop; callers put
//   operations on ordinary operation queues, or start them themselves.
// - The state machine (ready, executing, paused, finished) is observable by
//   key-value observation of "isReady", "isExecuting", "isFinished" and
//   "isPaused", and every move to executing or finished is announced by
//   NKNetworkingOperationDidStartNotification or ...DidFinishNotification,
//   posted on the thread that makes the move (the starting thread for start,
//   usually the network thread for finish, the pausing thread for pause).
//   Moves the state table does not allow are ignored.
// - The decision blocks (protection space, challenge, redirect, caching) run on
//   the network thread; the progress blocks run on the main queue.
// - cancel() ends a running load with an NSURLErrorDomain error
//   NSURLErrorCancelled (-999) carrying the request's URL; an operation
//   cancelled before its connection exists finishes without error.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSNotification.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSStringConstant.h"
#include "FoundationNetworking/NSURLConnection.h"

class NSCachedURLResponse;
class NSData;
class NSError;
class NSInputStream;
class NSOutputStream;
class NSRecursiveLock;
class NSString;
class NSThread;
class NSURLAuthenticationChallenge;
class NSURLConnectionCollector;
class NSURLProtectionSpace;
class NSURLRequest;
class NSURLResponse;

// The error domain of answers the HTTP layer refuses (codes -1011 and -1016).
inline constexpr NSStringConstant NKNetworkingErrorDomain{"NKNetworkingErrorDomain"};
// User-info keys of those errors: the request and the response.
inline constexpr NSStringConstant NKNetworkingOperationFailingURLRequestErrorKey{
    "NKNetworkingOperationFailingURLRequestErrorKey"};
inline constexpr NSStringConstant NKNetworkingOperationFailingURLResponseErrorKey{
    "NKNetworkingOperationFailingURLResponseErrorKey"};
// Posted with the operation as object when it starts executing and when it
// finishes (a pause counts as a finish).
extern const NSNotificationName NKNetworkingOperationDidStartNotification;
extern const NSNotificationName NKNetworkingOperationDidFinishNotification;

using NKOperationState = int16_t;
enum : NKOperationState {
    NKOperationPaused = -1,
    NKOperationReady = 1,
    NKOperationExecuting = 2,
    NKOperationFinished = 3,
};

class NKURLConnectionOperation : public NSOperation, public NSURLConnectionDelegate {
public:
    // (bytes in this step, total so far, total expected); the expected total is
    // -1 when unknown.
    using ProgressBlock = std::function<void(long long bytes, long long totalBytes, long long totalBytesExpected)>;
    using AuthenticationAgainstProtectionSpaceBlock = std::function<bool(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLProtectionSpace>& space)>;
    using AuthenticationChallengeBlock =
        std::function<void(const std::shared_ptr<NSURLConnection>& connection,
                           const std::shared_ptr<NSURLAuthenticationChallenge>& challenge)>;
    using CacheResponseBlock = std::function<std::shared_ptr<NSCachedURLResponse>(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSCachedURLResponse>& cached)>;
    // Called with the request about to leave (redirectResponse nil) and with
    // every redirect; returns the request to send, or nil to refuse it.
    using RedirectResponseBlock = std::function<std::shared_ptr<NSURLRequest>(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse)>;

    // A ready operation for the request (initWithRequest:), collecting the
    // answer in memory. Raises NSInvalidArgumentException for a nil request.
    explicit NKURLConnectionOperation(std::shared_ptr<NSURLRequest> request);
    static std::shared_ptr<NKURLConnectionOperation> operationWithRequest(const std::shared_ptr<NSURLRequest>& request);
    ~NKURLConnectionOperation() override;

    // The process's network thread, made and started on the first call.
    static std::shared_ptr<NSThread> networkRequestThread();

    // The request sent; replaced (never changed in place) by setInputStream and by a pause.
    std::shared_ptr<NSURLRequest> request() const;
    // The answer, from its first response on.
    std::shared_ptr<NSURLResponse> response() const;
    // The connection's failure or the cancellation; subclasses put their own
    // judgement of the answer first.
    virtual std::shared_ptr<NSError> error() const;
    // The whole body, once loading has finished into the memory stream (nil
    // with another output stream).
    std::shared_ptr<NSData> responseData() const;
    // The body as text in the encoding the answer names (UTF-8 when it names
    // none); nil while there is no body or when it does not decode.
    std::shared_ptr<NSString> responseString() const;

    // The request's body stream; setting one replaces the request by a copy with it.
    std::shared_ptr<NSInputStream> inputStream() const;
    void setInputStream(const std::shared_ptr<NSInputStream>& stream);
    // Where the body goes (by default a memory stream); a new stream closes the old one.
    std::shared_ptr<NSOutputStream> outputStream() const;
    void setOutputStream(const std::shared_ptr<NSOutputStream>& stream);

    // The network thread's run-loop modes the connection runs in (by default the common modes).
    std::vector<std::string> runLoopModes() const;
    void setRunLoopModes(std::vector<std::string> modes);

    long long totalBytesRead() const { return totalBytesRead_.load(); }
    NKOperationState state() const { return state_.load(); }
    // The lock that guards the state; named "<prefix>.networking.operation.lock".
    const std::shared_ptr<NSRecursiveLock>& lock() const { return lock_; }

    // Starts the load on the network thread when the operation is ready.
    void start() override;
    // Cancels once, unless finished; see above for the error it ends with.
    void cancel() override;
    // Stops a running load (its connection is cancelled, the finish
    // notification posted) and parks the operation; resume() starts it again.
    virtual void pause();
    virtual void resume();

    bool isPaused() const { return state() == NKOperationPaused; }
    // Ready in the state machine and in the base sense (dependencies finished).
    bool isReady() const override;
    bool isExecuting() const override { return state() == NKOperationExecuting; }
    bool isFinished() const override { return state() == NKOperationFinished; }
    bool isConcurrent() const override { return true; }

    // The block runs once and is then cleared, with what it holds; nil clears it.
    void setCompletionBlock(std::function<void()> block) override;

    void setUploadProgressBlock(ProgressBlock block);
    void setDownloadProgressBlock(ProgressBlock block);
    void setAuthenticationAgainstProtectionSpaceBlock(AuthenticationAgainstProtectionSpaceBlock block);
    void setAuthenticationChallengeBlock(AuthenticationChallengeBlock block);
    void setCacheResponseBlock(CacheResponseBlock block);
    void setRedirectResponseBlock(RedirectResponseBlock block);

    // The connection's events, passed on by the load (on the network thread). Without a
    // protection-space block, server-trust and client-certificate spaces get
    // the connection's default handling and all others come to the challenge
    // logic: the challenge block alone, or on the first attempt the URL's user
    // and password, the stored credential of the URL's user, or the space's
    // default credential; otherwise (and on later attempts) no credential.
    std::optional<bool> connectionCanAuthenticateAgainstProtectionSpace(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLProtectionSpace>& space) override;
    bool connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override;
    // A redirect block that refuses the first request (no redirect response)
    // ends the operation with NSURLErrorCancelled, as the load never starts.
    std::optional<std::shared_ptr<NSURLRequest>> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse) override;
    void connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>& connection, long long bytesWritten,
                                   long long totalBytesWritten, long long totalBytesExpectedToWrite) override;
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const std::shared_ptr<NSData>& data) override;
    std::optional<std::shared_ptr<NSCachedURLResponse>> connectionWillCacheResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSCachedURLResponse>& cached) override;
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                    const std::shared_ptr<NSError>& error) override;

    // A new operation of the same class for the same request with the same six
    // blocks; state, answer and data are not copied.
    std::shared_ptr<NKURLConnectionOperation> copy() const;

    // "isPaused" and "state" besides the operation keys.
    id valueForKey(const std::string& key) override;
    std::string className() const override { return "NKURLConnectionOperation"; }
    // "<Class: 0x...>, state: isReady, cancelled: NO request: ..., response: ...>"
    std::shared_ptr<NSString> description() const override;

protected:
    // A ready operation of the object's own class for the request (for copy()).
    virtual std::shared_ptr<NKURLConnectionOperation> makeOperation(std::shared_ptr<NSURLRequest> request) const {
        return std::make_shared<NKURLConnectionOperation>(std::move(request));
    }
    // Moves the state machine (see the table in the source) and announces the move.
    void setState(NKOperationState state);
    // Network thread: makes and starts the connection, or finishes a cancelled operation.
    virtual void operationDidStart();
    void finish();
    // Network thread: cancels the connection and fails with NSURLErrorCancelled.
    virtual void cancelConnection();

    // For subclasses that take over the response handling.
    void setResponse(std::shared_ptr<NSURLResponse> response);
    void replaceRequest(std::shared_ptr<NSURLRequest> request);
    // Whether the event comes from the operation's current connection (a
    // paused operation's old connection may still have events on their way).
    bool isCurrentConnection(const std::shared_ptr<NSURLConnection>& connection) const;
    // Held around every use of the output stream (writes come from the network
    // thread, pauses and new streams from any thread). Taken before the other locks.
    std::mutex& streamMutex() const { return streamMutex_; }
    // Puts another stream in place with the stream mutex already held (the old one is left as it is).
    void replaceOutputStream(std::shared_ptr<NSOutputStream> stream);
    // Called by pause() on a running operation, with the stream mutex held and
    // before the connection goes: the request to resume with, or nil to keep the request.
    virtual std::shared_ptr<NSURLRequest> requestForResumption() const { return nullptr; }

private:
    mutable std::mutex streamMutex_;
    std::shared_ptr<NSRecursiveLock> lock_;
    std::atomic<NKOperationState> state_{NKOperationReady};
    std::atomic<long long> totalBytesRead_{0};

    mutable std::mutex mutex_;  // guards what follows
    std::shared_ptr<NSURLRequest> request_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSError> error_;
    std::shared_ptr<NSData> responseData_;
    mutable std::shared_ptr<NSString> responseString_;
    std::shared_ptr<NSOutputStream> outputStream_;
    std::weak_ptr<NSURLConnectionCollector> load_;  // the current load
    std::vector<std::string> runLoopModes_;
    ProgressBlock uploadProgress_;
    ProgressBlock downloadProgress_;
    AuthenticationAgainstProtectionSpaceBlock authenticationAgainstProtectionSpace_;
    AuthenticationChallengeBlock authenticationChallenge_;
    CacheResponseBlock cacheResponse_;
    RedirectResponseBlock redirectResponse_;
};
