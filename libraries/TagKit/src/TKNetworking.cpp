/*
 * Sends tag requests one at a time over an operation queue and tracks whether the endpoint's host
 * can be reached. A URL becomes a GET request, the request becomes an operation, and the operation
 * does its loading on the thread given by TKDispatchUtil, ending in one call of its completion.
 * Reachability callbacks arrive on the main run loop and end up in the observable "isReachable"
 * key. Operation, watcher and networking object must all be owned by shared pointers, because
 * their callbacks take strong or weak references to them.
 */
#include "TagKit/TKNetworking.h"

#include "AnalyticsKit/ATKReachabilityChecker.h"
#include "AnalyticsKit/ATKRequestBuilder.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSThread.h"
#include "FoundationNetworking/NSURLConnection.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"
#include "TagKit/TKDispatchUtil.h"

// ---- TKNetReachability ----

TKNetReachability::TKNetReachability(const std::shared_ptr<NSString>& host) : host_(host ? host->copy() : nullptr) {}

TKNetReachability::~TKNetReachability() { stop(); }

int TKNetReachability::statusForFlags(SCNetworkReachabilityFlags flags) {
    // The tracker's checker reads the flags the same way.
    return ATKReachabilityChecker::statusForFlags(flags);
}

bool TKNetReachability::start() {
    // A watcher that is already running, or one made without a host, reports false and is left as
    // it was.
    if (target_ || !host_) {
        return false;
    }
    auto target = SCNetworkReachabilityCreateWithName(host_->text());
    if (!target) {
        return false;
    }
    // The target is stored before the callback is installed so that stop() can undo a
    // half-finished start.
    target_ = target;
    auto self = std::static_pointer_cast<TKNetReachability>(NSObject::self());
    // The callback holds the watcher weakly and does nothing once the watcher is gone.
    std::weak_ptr<TKNetReachability> weak = self;
    SCNetworkReachabilityContext context;
    context.infoOwner = self;
    const bool installed = SCNetworkReachabilitySetCallback(
        target,
        [weak](const SCNetworkReachabilityRef&, SCNetworkReachabilityFlags flags, void*) {
            if (auto watcher = weak.lock()) {
                watcher->setReachabilityStatus(statusForFlags(flags));
            }
        },
        &context);
    if (!installed ||
        !SCNetworkReachabilityScheduleWithRunLoop(target, NSRunLoop::mainRunLoop(), NSRunLoopCommonModes)) {
        stop();
        return false;
    }
    return true;
}

void TKNetReachability::stop() {
    if (!target_) {
        return;
    }
    (void)SCNetworkReachabilityUnscheduleFromRunLoop(target_, NSRunLoop::mainRunLoop(),
                                                     NSRunLoopCommonModes);  // may not have been scheduled
    (void)SCNetworkReachabilitySetCallback(target_, nullptr, nullptr);       // removing cannot fail
    target_ = nullptr;
}

void TKNetReachability::setReachabilityStatus(int status) {
    // exchange() stores the new status and returns the old one in a single step, so a repeated
    // status does not reach the listener.
    if (status_.exchange(status) == status) {
        return;
    }
    if (statusChange_) {
        statusChange_(status);
    }
}

// ---- TKNetOperation ----

TKNetOperation::TKNetOperation(std::shared_ptr<NSURLRequest> request, Completion completion)
    : request_(std::move(request)), completion_(std::move(completion)) {}

std::shared_ptr<TKNetOperation> TKNetOperation::operationWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                     Completion completion) {
    return std::make_shared<TKNetOperation>(request, std::move(completion));
}

long TKNetOperation::statusCode() const {
    // Yields 0 when there is no response yet, or when the response is not an HTTP one.
    auto http = std::dynamic_pointer_cast<NSHTTPURLResponse>(response_);
    return http ? http->statusCode() : 0;
}

void TKNetOperation::start() {
    // The change notices around the flag let observers of the operation, such as a queue, see the
    // new state.
    willChangeValueForKey("isExecuting");
    executing_.store(true);
    didChangeValueForKey("isExecuting");
    auto self = std::static_pointer_cast<TKNetOperation>(NSObject::self());
    // Always posted, also from "TKThread": the caller finishes its own work first.
    performOnThread(
        TKDispatchUtil::thread(), [self] { self->load(); }, false);
}

void TKNetOperation::load() {
    // A cancel() posted earlier to the same thread may already have finished the operation.
    if (finished_.load()) {
        return;
    }
    // A request that cannot be loaded still goes through finish(), so the completion runs, with no
    // response and a status code of 0.
    if (isCancelled() || !request_ || !request_->URL() || !NSURLConnection::canHandleRequest(request_)) {
        finish();
        return;
    }
    // The callback's strong reference keeps the operation alive until the load reports back.
    auto self = std::static_pointer_cast<TKNetOperation>(NSObject::self());
    load_ = NSURLConnectionCollector::collectRequest(request_, NSRunLoopCommonModes,
                                                     [self](const auto& response, const auto& data, const auto& error) {
                                                         if (self->finished_.load()) {
                                                             return;  // cancelled
                                                         }
                                                         self->response_ = response;
                                                         self->data_ = data;
                                                         self->error_ = error;
                                                         self->finish();
                                                     });
}

void TKNetOperation::cancel() {
    NSOperation::cancel();
    // The clean-up is posted to the loading thread, where load() also runs, so the response fields
    // are not changed from the cancelling thread.
    auto self = std::static_pointer_cast<TKNetOperation>(NSObject::self());
    performOnThread(
        TKDispatchUtil::thread(),
        [self] {
            self->data_ = nullptr;
            self->response_ = nullptr;
            // Finishing comes before cancelling the connection, so the completion sees the cleared
            // fields and a late result is dropped.
            self->finish();
            if (auto load = self->load_.lock()) {
                load->cancel();  // its completion finds the operation finished
            }
        },
        false);
}

void TKNetOperation::finish() {
    // An operation cancelled before it started skips this block but still runs its completion. If
    // it is started afterwards, load() sees the cancellation and sets the finished flag then.
    if (executing_.load()) {
        willChangeValueForKey("isExecuting");
        willChangeValueForKey("isFinished");
        executing_.store(false);
        finished_.store(true);
        didChangeValueForKey("isFinished");
        didChangeValueForKey("isExecuting");
    }
    if (completion_) {
        // The completion is moved out and cleared before the call, so a second finish(), even one
        // made from inside it, does not run it again. This also releases whatever it captured.
        auto completion = std::move(completion_);
        completion_ = nullptr;
        completion(std::static_pointer_cast<TKNetOperation>(NSObject::self()));
    }
}

// ---- TKNetworking ----

TKNetworking::TKNetworking() : queue_(std::make_shared<NSOperationQueue>()) {
    // A limit of one keeps requests from overlapping.
    queue_->setMaxConcurrentOperationCount(1);
}

TKNetworking::~TKNetworking() {
    if (reachability_) {
        reachability_->stop();
    }
}

// Objects are wired up here and not in the constructor, because the weak reference needs a shared
// pointer that already exists.
std::shared_ptr<TKNetworking> TKNetworking::networking() {
    auto networking = std::make_shared<TKNetworking>();
    auto endpoint = NSURL::URLWithString(ATKHitFormatHttpsUrl());
    // If the endpoint yields no host, the watcher gets nullptr and its start() returns false.
    networking->reachability_ = std::make_shared<TKNetReachability>(endpoint ? endpoint->host() : nullptr);
    std::weak_ptr<TKNetworking> weak = networking;
    networking->reachability_->setStatusChange([weak](int status) {
        if (auto self = weak.lock()) {
            self->setReachable(status != kATKReachabilityNotReachable);
        }
    });
    // Without a watcher the queue stays reachable: requests then fail on their own.
    (void)networking->reachability_->start();
    return networking;
}

void TKNetworking::setReachable(bool reachable) {
    willChangeValueForKey("isReachable");
    reachable_.store(reachable);
    didChangeValueForKey("isReachable");
}

// Answers reads by key with the atomic flag wrapped as a number; other keys go to the base class.
id TKNetworking::valueForKey(const std::string& key) {
    if (key == "isReachable") {
        return NSNumber::numberWithBool(isReachable());
    }
    return NSObject::valueForKey(key);
}

std::shared_ptr<NSURLRequest> TKNetworking::requestWithURL(const std::shared_ptr<NSURL>& url) {
    auto request = NSMutableURLRequest::requestWithURL(url);
    request->setHTTPMethod("GET");
    // Caches are bypassed so that a request goes out to the server and is not answered from a
    // stored copy.
    request->setCachePolicy(NSURLRequestReloadIgnoringLocalAndRemoteCacheData);
    request->setValueForHTTPHeaderField(TKDispatchUtil::userAgentString(), "User-Agent");
    return request;
}

// The operation is returned after it has been queued, so the caller can cancel it while it waits
// or loads.
std::shared_ptr<TKNetOperation> TKNetworking::sendURL(const std::shared_ptr<NSURL>& url,
                                                      TKNetOperation::Completion completion) {
    auto operation = TKNetOperation::operationWithRequest(requestWithURL(url), std::move(completion));
    queue_->addOperation(operation);
    return operation;
}
