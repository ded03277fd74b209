/*
 * Runs a URL request as an operation that can be started, paused, resumed and cancelled. start()
 * moves the state to executing and hands over to one shared network thread, where an OperationLoad
 * passes the connection's events back; the last event stores the data or the error and moves the
 * state to finished. Three locks are taken in a fixed order: lock_ for state moves, then
 * streamMutex_ for the output stream, then mutex_ for the plain fields. Events from a connection
 * that pause() has dropped are told apart by isCurrentConnection and ignored.
 */
#include "NKNetworking/NKURLConnectionOperation.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>

#include "Foundation/CFStringEncoding.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRecursiveLock.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSRunLoopSource.h"
#include "Foundation/NSStream.h"
#include "Foundation/NSString.h"
#include "Foundation/NSThread.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLAuthenticationChallenge.h"
#include "FoundationNetworking/NSURLCache.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLCredentialStorage.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "NKIdentifiers.h"

const NSNotificationName NKNetworkingOperationDidStartNotification = NKIdentifier("networking.operation.start");
const NSNotificationName NKNetworkingOperationDidFinishNotification = NKIdentifier("networking.operation.finish");

// Keeps a reference, so the lock must outlive the scope. The lock has to be recursive: resume()
// holds it while it calls setState() and start(), which take it again.
NKLockScope::NKLockScope(NSRecursiveLock& lock) : lock_(lock) { lock_.lock(); }
NKLockScope::~NKLockScope() { lock_.unlock(); }

namespace {

// The key path announced for a state.
const char* keyPathForState(NKOperationState state) {
    switch (state) {
        case NKOperationPaused:
            return "isPaused";
        case NKOperationReady:
            return "isReady";
        case NKOperationExecuting:
            return "isExecuting";
        case NKOperationFinished:
            return "isFinished";
        default:
            return "state";
    }
}

// The moves the state machine allows. Ready goes to finished only when
// cancelled; finished is the end; paused only returns to ready. A state
// outside the table may move anywhere.
bool isValidTransition(NKOperationState from, NKOperationState to, bool cancelled) {
    switch (from) {
        case NKOperationReady:
            return to == NKOperationPaused || to == NKOperationExecuting || (to == NKOperationFinished && cancelled);
        case NKOperationExecuting:
            return to == NKOperationPaused || to == NKOperationFinished;
        case NKOperationFinished:
            // This covers finished to finished as well, so a second finish() changes nothing and
            // posts no second notice.
            return false;
        case NKOperationPaused:
            return to == NKOperationReady;
        default:
            return true;
    }
}

// What the process's end needs to stop the network thread: its run loop, the
// source that keeps the loop waiting, and whether the thread has ended.
struct NetworkThreadControl {
    // Guards the fields below and is the mutex that ended is waited on with. The exiting thread
    // sets quitting, the network thread answers with finished.
    std::mutex mutex;
    std::condition_variable ended;
    std::shared_ptr<NSRunLoop> loop;
    std::shared_ptr<NSRunLoopSource> keepAlive;
    bool quitting = false;
    bool finished = false;
};

NetworkThreadControl& networkThreadControl() {
    static auto* control = new NetworkThreadControl();  // never destroyed: the thread may outlive the statics
    return *control;
}

// The network thread's body: its run loop, kept from returning at once by a
// source that is never signalled, so that the idle thread waits instead of
// spinning; it ends when the process ends (quitNetworkRequestThread).
void networkRequestThreadEntryPoint() {
    auto& control = networkThreadControl();
    auto loop = NSRunLoop::currentRunLoop();
    auto keepAlive = std::make_shared<NSRunLoopSource>([] {});
    {
        std::lock_guard<std::mutex> guard(control.mutex);
        control.loop = loop;
        control.keepAlive = keepAlive;
        // Storing the source and testing quitting happen under one lock: either
        // quitNetworkRequestThread finds the source and removes it, or it came first and the
        // source isn't added at all.
        if (!control.quitting) loop->addSource(keepAlive, NSDefaultRunLoopMode);
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(control.mutex);
            if (control.quitting) break;
        }
        // Returns when the loop has no source left, and then quitting is looked at again. The
        // mutex must be free meanwhile, or quitNetworkRequestThread could not set the flag.
        loop->run();
    }
    std::lock_guard<std::mutex> guard(control.mutex);
    control.finished = true;
    control.ended.notify_all();
}

// At the process's end, before the statics the run loop reads (its mode names)
// are destroyed: the keep-alive source goes, the loop runs dry and the thread
// ends. Waits a few seconds at most, so that a stuck load cannot hold the exit.
void quitNetworkRequestThread() {
    auto& control = networkThreadControl();
    std::unique_lock<std::mutex> lock(control.mutex);
    control.quitting = true;
    if (control.loop && control.keepAlive) control.loop->removeSource(control.keepAlive, NSDefaultRunLoopMode);
    auto thread = NKURLConnectionOperation::networkRequestThread();
    // When exit was called on the network thread itself, waiting would use up the whole timeout,
    // as the thread can't end while it stands here.
    if (thread == NSThread::currentThread()) return;
    // The network thread needs this mutex to see quitting. If it ends before the lock is taken
    // again, nothing is missed, because wait_for tests finished before it sleeps.
    lock.unlock();
    performOnThread(thread, [] {}, false, {NSDefaultRunLoopMode});  // wakes the loop
    lock.lock();
    control.ended.wait_for(lock, std::chrono::seconds(5), [&] { return control.finished; });
}

// One load of an operation: the connection's delegate, which passes every event on to the
// operation and hands it the end once (finished, failed, or ended from a call of its own).
class OperationLoad final : public NSURLConnectionCollector {
public:
    explicit OperationLoad(std::shared_ptr<NKURLConnectionOperation> operation)
        : NSURLConnectionCollector([this](const auto&, const auto&, const auto& error) { ended(error); }),
          operation_(std::move(operation)) {}

    std::optional<bool> connectionCanAuthenticateAgainstProtectionSpace(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLProtectionSpace>& space) override {
        return operation_->connectionCanAuthenticateAgainstProtectionSpace(connection, space);
    }
    bool connectionDidReceiveAuthenticationChallenge(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) override {
        return operation_->connectionDidReceiveAuthenticationChallenge(connection, challenge);
    }
    std::optional<std::shared_ptr<NSURLRequest>> connectionWillSendRequest(
        const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLRequest>& request,
        const std::shared_ptr<NSURLResponse>& redirectResponse) override {
        return operation_->connectionWillSendRequest(connection, request, redirectResponse);
    }
    void connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>& connection, long long bytesWritten,
                                   long long totalBytesWritten, long long totalBytesExpectedToWrite) override {
        operation_->connectionDidSendBodyData(connection, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
    }
    // The body goes to the operation's output stream.
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override {
        // isFinished is the load's own here, not the operation's: a response that comes after the
        // load has ended, for instance through a cancel, goes no further.
        if (!isFinished()) operation_->connectionDidReceiveResponse(connection, response);
    }
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const std::shared_ptr<NSData>& data) override {
        if (!isFinished()) operation_->connectionDidReceiveData(connection, data);
    }
    std::optional<std::shared_ptr<NSCachedURLResponse>> connectionWillCacheResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSCachedURLResponse>& cached) override {
        return operation_->connectionWillCacheResponse(connection, cached);
    }

    std::string className() const override { return "NKURLConnectionOperationLoad"; }

private:
    // A null error means the load completed. Both methods check the connection again, so the end
    // of a load that pause() has dropped leaves the operation as it is.
    void ended(const std::shared_ptr<NSError>& error) {
        if (error)
            operation_->connectionDidFailWithError(connection(), error);
        else
            operation_->connectionDidFinishLoading(connection());
    }

    // The load owns the operation, while the operation's load_ is weak. The operation thus lives
    // until its load is gone, and the two don't keep each other alive.
    const std::shared_ptr<NKURLConnectionOperation> operation_;
};

}  // namespace

// The default memory stream is what later yields responseData; with a stream that doesn't write to
// memory, responseData is null after a successful load. A null request raises here because later
// steps use the request without testing it.
NKURLConnectionOperation::NKURLConnectionOperation(std::shared_ptr<NSURLRequest> request)
    : lock_(std::make_shared<NSRecursiveLock>()),
      request_(std::move(request)),
      outputStream_(NSOutputStream::outputStreamToMemory()),
      runLoopModes_{NSRunLoopCommonModes} {
    if (!request_)
        NSException::raise(NSInvalidArgumentException, "-[NKURLConnectionOperation initWithRequest:]: request is nil");
    lock_->setName(NKIdentifier("networking.operation.lock"));
}

std::shared_ptr<NKURLConnectionOperation> NKURLConnectionOperation::operationWithRequest(
    const std::shared_ptr<NSURLRequest>& request) {
    return std::make_shared<NKURLConnectionOperation>(request);
}

NKURLConnectionOperation::~NKURLConnectionOperation() {
    // Covers a stream that no load's end has closed, such as that of an operation let go while
    // paused.
    if (outputStream_) outputStream_->close();
}

// One thread, made at first use, serves all operations. The local static makes concurrent first
// callers wait for a single initialisation, and the pointer is not freed, so
// quitNetworkRequestThread can still use it during exit.
std::shared_ptr<NSThread> NKURLConnectionOperation::networkRequestThread() {
    static auto* thread = [] {
        auto* made = new std::shared_ptr<NSThread>(std::make_shared<NSThread>(networkRequestThreadEntryPoint));
        (*made)->setName("NKNetworking");
        (*made)->start();
        // Registered after the run loop's statics were made, so it runs before they are destroyed.
        std::atexit(quitNetworkRequestThread);
        return made;
    }();
    return *thread;
}

// --- Properties ----------------------------------------------------------------------------------

std::shared_ptr<NSURLRequest> NKURLConnectionOperation::request() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return request_;
}

void NKURLConnectionOperation::replaceRequest(std::shared_ptr<NSURLRequest> request) {
    std::lock_guard<std::mutex> guard(mutex_);
    request_ = std::move(request);
}

std::shared_ptr<NSURLResponse> NKURLConnectionOperation::response() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return response_;
}

void NKURLConnectionOperation::setResponse(std::shared_ptr<NSURLResponse> response) {
    std::lock_guard<std::mutex> guard(mutex_);
    response_ = std::move(response);
}

std::shared_ptr<NSError> NKURLConnectionOperation::error() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return error_;
}

std::shared_ptr<NSData> NKURLConnectionOperation::responseData() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return responseData_;
}

std::shared_ptr<NSString> NKURLConnectionOperation::responseString() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Decoded at the first call that finds both response and data, then kept. A response that
    // names iso-8859-1 is decoded as that; one that names no charset is taken as UTF-8.
    if (!responseString_ && response_ && responseData_) {
        NSStringEncoding encoding = NSUTF8StringEncoding;
        if (auto name = response_->textEncodingName())
            encoding =
                CFStringConvertEncodingToNSStringEncoding(CFStringConvertIANACharSetNameToEncoding(name->text()));
        // A failed decode stays unset, so that a later call tries again.
        responseString_ = NSString::stringWithData(responseData_, encoding);
    }
    return responseString_;
}

std::shared_ptr<NSInputStream> NKURLConnectionOperation::inputStream() const { return request()->HTTPBodyStream(); }

void NKURLConnectionOperation::setInputStream(const std::shared_ptr<NSInputStream>& stream) {
    willChangeValueForKey("inputStream");
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The request is changed on a copy, so one already handed out by request() keeps its old
        // body stream.
        auto changed = request_->mutableCopy();
        changed->setHTTPBodyStream(stream);
        request_ = changed;
    }
    // Announced after the guard ends, because an observer that reads inputStream() takes mutex_
    // again.
    didChangeValueForKey("inputStream");
}

std::shared_ptr<NSOutputStream> NKURLConnectionOperation::outputStream() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return outputStream_;
}

void NKURLConnectionOperation::setOutputStream(const std::shared_ptr<NSOutputStream>& stream) {
    if (outputStream() == stream) return;
    willChangeValueForKey("outputStream");
    {
        // Held from the swap to the close, so that no received chunk is being written to the
        // previous stream when it is closed.
        std::lock_guard<std::mutex> streamGuard(streamMutex_);
        std::shared_ptr<NSOutputStream> previous;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            previous = std::exchange(outputStream_, stream);
        }
        if (previous) previous->close();
    }
    didChangeValueForKey("outputStream");
}

// Unlike setOutputStream, this neither takes streamMutex_ nor closes the old stream. It can
// therefore be called where that mutex is already held, as it is around requestForResumption() in
// pause(); closing the old stream is left to the caller.
void NKURLConnectionOperation::replaceOutputStream(std::shared_ptr<NSOutputStream> stream) {
    willChangeValueForKey("outputStream");
    {
        std::lock_guard<std::mutex> guard(mutex_);
        outputStream_ = std::move(stream);
    }
    didChangeValueForKey("outputStream");
}

std::vector<std::string> NKURLConnectionOperation::runLoopModes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return runLoopModes_;
}

void NKURLConnectionOperation::setRunLoopModes(std::vector<std::string> modes) {
    std::lock_guard<std::mutex> guard(mutex_);
    runLoopModes_ = std::move(modes);
}

// The event methods copy a block out under mutex_ and call it after letting go, so a block may set
// another one or read the operation's properties without blocking on itself. The other block
// setters follow the same rule.
void NKURLConnectionOperation::setUploadProgressBlock(ProgressBlock block) {
    std::lock_guard<std::mutex> guard(mutex_);
    uploadProgress_ = std::move(block);
}

void NKURLConnectionOperation::setDownloadProgressBlock(ProgressBlock block) {
    std::lock_guard<std::mutex> guard(mutex_);
    downloadProgress_ = std::move(block);
}

void NKURLConnectionOperation::setAuthenticationAgainstProtectionSpaceBlock(
    AuthenticationAgainstProtectionSpaceBlock block) {
    std::lock_guard<std::mutex> guard(mutex_);
    authenticationAgainstProtectionSpace_ = std::move(block);
}

void NKURLConnectionOperation::setAuthenticationChallengeBlock(AuthenticationChallengeBlock block) {
    std::lock_guard<std::mutex> guard(mutex_);
    authenticationChallenge_ = std::move(block);
}

void NKURLConnectionOperation::setCacheResponseBlock(CacheResponseBlock block) {
    std::lock_guard<std::mutex> guard(mutex_);
    cacheResponse_ = std::move(block);
}

void NKURLConnectionOperation::setRedirectResponseBlock(RedirectResponseBlock block) {
    std::lock_guard<std::mutex> guard(mutex_);
    redirectResponse_ = std::move(block);
}

// Tells whether an event belongs to the load in progress. After pause() load_ is empty and the
// answer is false; after resume() a new load has another connection, so late events of the old one
// still fail the test. Callers that touch the stream hold streamMutex_ across the test and the
// work, or a pause could come between them.
bool NKURLConnectionOperation::isCurrentConnection(const std::shared_ptr<NSURLConnection>& connection) const {
    std::shared_ptr<NSURLConnectionCollector> load;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        load = load_.lock();
    }
    return connection && load && connection == load->connection();
}

// --- The state machine ---------------------------------------------------------------------------

void NKURLConnectionOperation::setState(NKOperationState state) {
    NKLockScope scope(*lock_);
    NKOperationState old = state_.load();
    // A move that isn't allowed is dropped without a word, so callers can't take the new state for
    // granted.
    if (!isValidTransition(old, state, isCancelled())) return;
    const std::string oldKey = keyPathForState(old);
    const std::string newKey = keyPathForState(state);
    // Both flags change with one store, so both keys are announced around it: ready to executing
    // tells observers of isExecuting and isReady. They run with lock_ held, which the same thread
    // may take again.
    willChangeValueForKey(newKey);
    willChangeValueForKey(oldKey);
    state_.store(state);
    didChangeValueForKey(oldKey);
    didChangeValueForKey(newKey);
    // Posted after the store, so a receiver sees the new state. Moving to paused posts nothing
    // here; pause() sends the finish notice itself when a run is interrupted.
    if (state == NKOperationExecuting)
        NSNotificationCenter::defaultCenter()->postNotificationName(NKNetworkingOperationDidStartNotification, self());
    else if (state == NKOperationFinished)
        NSNotificationCenter::defaultCenter()->postNotificationName(NKNetworkingOperationDidFinishNotification, self());
}

// The base class adds its own conditions, such as unfinished dependencies. Once started, the
// operation is ready again only through resume().
bool NKURLConnectionOperation::isReady() const { return state() == NKOperationReady && NSOperation::isReady(); }

void NKURLConnectionOperation::start() {
    {
        NKLockScope scope(*lock_);
        // Test and move share one lock, so of two threads calling start() together one goes on and
        // the other returns here.
        if (!isReady()) return;
        setState(NKOperationExecuting);
    }
    // Handed over after the lock is let go: operationDidStart takes it first thing, and a network
    // thread woken while this thread still held it would only block on it again. A cancel or pause
    // that comes in between is seen there (cancelled: it finishes; paused: it waits for resume).
    auto self = std::static_pointer_cast<NKURLConnectionOperation>(NSObject::self());
    // The block owns the operation, which therefore survives until the network thread has run it,
    // even if the caller lets go at once.
    performOnThread(
        networkRequestThread(), [self] { self->operationDidStart(); }, false, runLoopModes());
}

void NKURLConnectionOperation::operationDidStart() {
    NKLockScope scope(*lock_);
    // No connection is made, but the start notice is already out, so finish() sends the matching
    // one.
    if (isCancelled()) return finish();
    // Paused before the network thread came to it: resume() starts it again.
    if (!isExecuting()) return;
    auto load = std::make_shared<OperationLoad>(std::static_pointer_cast<NKURLConnectionOperation>(NSObject::self()));
    // lock_ is held until load_ is set below, so pause() can't run between the start of the load
    // and its being recorded, where it would find nothing to stop.
    load->start(request(), runLoopModes());
    std::lock_guard<std::mutex> guard(mutex_);
    load_ = load;
}

void NKURLConnectionOperation::finish() { setState(NKOperationFinished); }

// Marks the operation and leaves the ending to the network thread. One that hasn't been started
// has no load, so cancelConnection finds nothing to do; when it is started later,
// operationDidStart finishes it at once. A second cancel returns early.
void NKURLConnectionOperation::cancel() {
    NKLockScope scope(*lock_);
    if (isFinished() || isCancelled()) return;
    bool paused = isPaused();
    // Must come before resume(): operationDidStart would otherwise see no cancel and open a
    // connection.
    NSOperation::cancel();
    if (paused) {
        // A paused operation has no connection: it starts again and finishes at once, as
        // one cancelled before its start does (its start and finish notices stay paired).
        resume();
        return;
    }
    auto self = std::static_pointer_cast<NKURLConnectionOperation>(NSObject::self());
    performOnThread(
        networkRequestThread(), [self] { self->cancelConnection(); }, false, runLoopModes());
}

void NKURLConnectionOperation::cancelConnection() {
    std::shared_ptr<NSURLConnectionCollector> load;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        load = load_.lock();
    }
    // Ends the load through the same path as a network failure: the error reaches
    // connectionDidFailWithError, which stores it and finishes. Called without mutex_, since that
    // path takes it.
    if (load) load->failWithError(NSURLErrorWithCode(NSURLErrorCancelled, request()->URL()));
}

void NKURLConnectionOperation::pause() {
    if (isPaused() || isFinished() || isCancelled()) return;
    NKLockScope scope(*lock_);
    // Tested again because the state may have changed while this thread waited for the lock; the
    // first test merely spares the wait.
    if (isPaused() || isFinished() || isCancelled()) return;
    if (isExecuting()) {
        std::shared_ptr<NSURLConnectionCollector> load;
        {
            // No byte reaches the stream between the subclass's look at it and the load's end.
            std::lock_guard<std::mutex> streamGuard(streamMutex_);
            // Called before mutex_ is taken, so that it may use the property getters. A null
            // result keeps the request as it is.
            auto resumption = requestForResumption();
            std::lock_guard<std::mutex> guard(mutex_);
            // Emptying load_ is what makes the old connection's later events stale, even before
            // the network thread gets to cancel it.
            load = std::exchange(load_, {}).lock();
            if (resumption) request_ = std::move(resumption);
        }
        // Its end reaches an operation that no longer counts it as its own.
        if (load)
            performOnThread(
                networkRequestThread(), [load] { load->cancel(); }, false, runLoopModes());
        // Keeps notices paired over a pause. A listener that counts goes to 1 at the start, 0 at
        // the pause, 1 at the resume and 0 at the end. An operation paused while ready has sent no
        // start notice, so it sends none here.
        NSNotificationCenter::defaultCenter()->postNotificationName(NKNetworkingOperationDidFinishNotification, self());
    }
    setState(NKOperationPaused);
}

void NKURLConnectionOperation::resume() {
    if (!isPaused()) return;
    NKLockScope scope(*lock_);
    // Paused leads to ready alone, and start() accepts nothing but ready, hence the two steps.
    setState(NKOperationReady);
    start();
}

void NKURLConnectionOperation::setCompletionBlock(std::function<void()> block) {
    NKLockScope scope(*lock_);
    if (!block) return NSOperation::setCompletionBlock(nullptr);
    // The wrapper does not own the operation; it clears itself after its one run.
    std::weak_ptr<NSObject> weak = weak_from_this();
    // A block that captures its own operation forms an ownership cycle; clearing the wrapper after
    // the run breaks it. The qualified call reaches the base setter directly, without wrapping
    // again.
    NSOperation::setCompletionBlock([weak, block = std::move(block)] {
        block();
        if (auto operation = std::static_pointer_cast<NKURLConnectionOperation>(weak.lock()))
            operation->NSOperation::setCompletionBlock(nullptr);
    });
}

// --- Connection events (network thread) ----------------------------------------------------------

std::optional<bool> NKURLConnectionOperation::connectionCanAuthenticateAgainstProtectionSpace(
    const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLProtectionSpace>& space) {
    AuthenticationAgainstProtectionSpaceBlock block;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = authenticationAgainstProtectionSpace_;
    }
    if (block) return block(connection, space);
    std::string method = space->authenticationMethod()->text();
    // Without a block the two certificate-based methods are declined, and others, such as basic or
    // digest, are accepted and come back as a challenge.
    return method != NSURLAuthenticationMethodServerTrust && method != NSURLAuthenticationMethodClientCertificate;
}

bool NKURLConnectionOperation::connectionDidReceiveAuthenticationChallenge(
    const std::shared_ptr<NSURLConnection>& connection,
    const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
    AuthenticationChallengeBlock block;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = authenticationChallenge_;
    }
    if (block) {
        // The block takes over the whole answer: it has to reply through the challenge's sender,
        // as nothing more is sent from here.
        block(connection, challenge);
        return true;
    }
    std::shared_ptr<NSURLCredential> credential;
    // A credential is offered once. After a rejection the count is 1, credential stays null and
    // the load goes on without one instead of repeating the same answer.
    if (challenge->previousFailureCount() == 0) {
        auto url = request()->URL();
        auto user = url ? url->user() : nullptr;
        auto password = url ? url->password() : nullptr;
        auto storage = NSURLCredentialStorage::sharedCredentialStorage();
        // A user and password in the URL are used as they are and not stored. A user alone picks
        // that user's stored credential for the protection space, and without a user the space's
        // default is taken; each of the last two may give null.
        if (user && password) {
            credential =
                NSURLCredential::credentialWithUser(user->text(), password->text(), NSURLCredentialPersistence::None);
        } else if (user) {
            if (auto stored = storage->credentialsForProtectionSpace(challenge->protectionSpace()))
                credential = as<NSURLCredential>(stored->objectForKey(user->text()));
        } else {
            credential = storage->defaultCredentialForProtectionSpace(challenge->protectionSpace());
        }
    }
    if (credential)
        challenge->sender()->useCredential(credential, challenge);
    else
        challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
    return true;
}

std::optional<std::shared_ptr<NSURLRequest>> NKURLConnectionOperation::connectionWillSendRequest(
    const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSURLRequest>& request,
    const std::shared_ptr<NSURLResponse>& redirectResponse) {
    RedirectResponseBlock block;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = redirectResponse_;
    }
    // redirectResponse is null for a request that is about to leave for the first time and set for
    // a redirect. A block may return the request, another one or null; null for a redirect is
    // passed on and doesn't end the load here.
    if (!block) return request;
    auto chosen = block(connection, request, redirectResponse);
    // Refused before it left: the connection ends without a word, so the load ends here.
    if (!chosen && !redirectResponse && isCurrentConnection(connection)) {
        std::shared_ptr<NSURLConnectionCollector> load;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            load = load_.lock();
        }
        if (load) load->failWithError(NSURLErrorWithCode(NSURLErrorCancelled, request->URL()));
    }
    return chosen;
}

void NKURLConnectionOperation::connectionDidSendBodyData(const std::shared_ptr<NSURLConnection>& connection,
                                                         long long bytesWritten, long long totalBytesWritten,
                                                         long long totalBytesExpectedToWrite) {
    if (!isCurrentConnection(connection)) return;
    ProgressBlock block;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = uploadProgress_;
    }
    if (!block) return;
    // The numbers are copied into the block, so each report shows the state at its own event,
    // however late the main queue gets to it.
    dispatch_async(dispatch_get_main_queue(), [block, bytesWritten, totalBytesWritten, totalBytesExpectedToWrite] {
        block(bytesWritten, totalBytesWritten, totalBytesExpectedToWrite);
    });
}

void NKURLConnectionOperation::connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                                            const std::shared_ptr<NSURLResponse>& response) {
    // Covers both the test and the opening, so a pause can't drop the load in between and have its
    // stream opened afterwards.
    std::lock_guard<std::mutex> streamGuard(streamMutex_);
    if (!isCurrentConnection(connection)) return;
    setResponse(response);
    outputStream()->open();
}

void NKURLConnectionOperation::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                                        const std::shared_ptr<NSData>& data) {
    long long length = static_cast<long long>(data->length());
    {
        // pause() holds this mutex while the request for resumption is worked out. A chunk is
        // either counted and handled before that or refused as stale after it, so the resumed
        // request isn't built from a half-handled chunk.
        std::lock_guard<std::mutex> streamGuard(streamMutex_);
        if (!isCurrentConnection(connection)) return;
        totalBytesRead_ += length;
        auto stream = outputStream();
        if (stream->hasSpaceAvailable()) stream->write(data->bytes(), data->length());
    }
    ProgressBlock block;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = downloadProgress_;
    }
    if (!block) return;
    auto self = std::static_pointer_cast<NKURLConnectionOperation>(NSObject::self());
    auto current = response();
    // Without a response there is no length to go by, and the block is told that it is unknown.
    long long expected = current ? current->expectedContentLength() : NSURLResponseUnknownLength;
    // The chunk length is fixed now, but the total is read when the block runs. If chunks of 100
    // and 50 bytes arrive before the main queue gets to them, the first report can already give a
    // total of 150.
    dispatch_async(dispatch_get_main_queue(),
                   [self, block, length, expected] { block(length, self->totalBytesRead(), expected); });
}

std::optional<std::shared_ptr<NSCachedURLResponse>> NKURLConnectionOperation::connectionWillCacheResponse(
    const std::shared_ptr<NSURLConnection>& connection, const std::shared_ptr<NSCachedURLResponse>& cached) {
    CacheResponseBlock block;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        block = cacheResponse_;
    }
    if (block) return block(connection, cached);
    // A null response inside the optional means that nothing is cached, so a cancelled operation
    // leaves no cache entry.
    return isCancelled() ? nullptr : cached;
}

void NKURLConnectionOperation::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) {
    // Under the state lock: a pause either comes first (and this event is stale) or finds it finished.
    NKLockScope scope(*lock_);
    {
        std::lock_guard<std::mutex> streamGuard(streamMutex_);
        if (!isCurrentConnection(connection)) return;
        auto stream = outputStream();
        auto collected = as<NSData>(stream->propertyForKey(NSStreamDataWrittenToMemoryStreamKey));
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Stored before finish(), because observers and the completion block may ask for
            // responseData as soon as the state is announced.
            responseData_ = collected;
        }
        stream->close();
    }
    // Outside streamMutex_: an observer of the finish may call setOutputStream(), which takes that
    // mutex and would block on it for good.
    finish();
    std::lock_guard<std::mutex> guard(mutex_);
    load_.reset();
}

void NKURLConnectionOperation::connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                                          const std::shared_ptr<NSError>& error) {
    // Under the state lock: a pause either comes first (and this event is stale) or finds it finished.
    NKLockScope scope(*lock_);
    {
        std::lock_guard<std::mutex> streamGuard(streamMutex_);
        if (!isCurrentConnection(connection)) return;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // Set before finish(), so whoever hears of the finish can already read the error. No
            // body is collected on this path, even if part of it had arrived.
            error_ = error;
        }
        outputStream()->close();
    }
    finish();
    std::lock_guard<std::mutex> guard(mutex_);
    load_.reset();
}

// --- Copying and description ---------------------------------------------------------------------------------

std::shared_ptr<NKURLConnectionOperation> NKURLConnectionOperation::copy() const {
    // Made before mutex_ is taken, because request() locks it too. The setters below lock the
    // copy's own mutex, not this one. The request and the event blocks are carried over; state,
    // response, output stream and completion block are not set here.
    auto copied = makeOperation(request());
    std::lock_guard<std::mutex> guard(mutex_);
    copied->setUploadProgressBlock(uploadProgress_);
    copied->setDownloadProgressBlock(downloadProgress_);
    copied->setAuthenticationAgainstProtectionSpaceBlock(authenticationAgainstProtectionSpace_);
    copied->setAuthenticationChallengeBlock(authenticationChallenge_);
    copied->setCacheResponseBlock(cacheResponse_);
    copied->setRedirectResponseBlock(redirectResponse_);
    return copied;
}

id NKURLConnectionOperation::valueForKey(const std::string& key) {
    // These two keys are answered here and the rest go to NSOperation; isPaused is among the keys
    // that setState announces.
    if (key == "isPaused") return NSBool(isPaused());
    if (key == "state") return NSNumber::numberWithShort(state());
    return NSOperation::valueForKey(key);
}

std::shared_ptr<NSString> NKURLConnectionOperation::description() const {
    // The parts are read one after another and not under one lock, so for a running operation the
    // state and the response may come from slightly different moments.
    return NSString::stringWithFormat("<%@: %p, state: %@, cancelled: %@ request: %@, response: %@>", className(),
                                      static_cast<const void*>(this), keyPathForState(state()),
                                      isCancelled() ? "YES" : "NO", request(), response());
}
