// The transport of tag hits: a reachability watcher for the probe host, one
// asynchronous GET per operation, and the serial queue that runs them while
// following whether the network is reachable.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "AnalyticsKit/ATKReachabilityChecker.h"
#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSOperation.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"
#include "SystemConfiguration/SCNetworkReachability.h"

class NSURLConnectionCollector;

// Watches one host; reports arrive on the main run loop.
class TKNetReachability : public NSObject {
public:
    explicit TKNetReachability(const std::shared_ptr<NSString>& host);
    ~TKNetReachability() override;

    // False when already started or when the target cannot be made or scheduled
    // (then nothing is kept).
    bool start();
    void stop();

    // Stores the status and tells statusChange, unless it equals the current one.
    void setReachabilityStatus(int status);
    int reachabilityStatus() const { return status_.load(); }
    // Set before start; called on the thread that reports (the main thread).
    void setStatusChange(std::function<void(int status)> block) { statusChange_ = std::move(block); }
    std::shared_ptr<NSString> host() const { return host_; }

    // 0 before the first report, 1 not reachable, 2 reachable, 3 reachable
    // over the cellular network (ATKReachabilityStatus).
    static int statusForFlags(SCNetworkReachabilityFlags flags);

    std::string className() const override { return "TKNetReachability"; }

private:
    std::shared_ptr<NSString> host_;
    SCNetworkReachabilityRef target_;
    std::atomic<int> status_{kATKReachabilityUnknown};
    std::function<void(int)> statusChange_;
};

// One GET request as a concurrent operation. start() may run on any thread; the
// connection, its callbacks and the completion live on "TKThread". The
// completion runs once, also for a request that cannot be loaded (no URL, a
// scheme other than http and https): that one ends without response, status 0.
class TKNetOperation : public NSOperation {
public:
    using Completion = std::function<void(const std::shared_ptr<TKNetOperation>& operation)>;

    static std::shared_ptr<TKNetOperation> operationWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                Completion completion);
    TKNetOperation(std::shared_ptr<NSURLRequest> request, Completion completion);

    void start() override;
    // Stops the load on "TKThread", drops what came and finishes.
    void cancel() override;
    bool isConcurrent() const override { return true; }
    bool isExecuting() const override { return executing_.load(); }
    bool isFinished() const override { return finished_.load(); }

    // Read these on "TKThread" (in the completion).
    std::shared_ptr<NSURLRequest> request() const { return request_; }
    std::shared_ptr<NSURLResponse> response() const { return response_; }
    std::shared_ptr<NSData> data() const { return data_; }
    std::shared_ptr<NSError> error() const { return error_; }
    // The HTTP status of the response; 0 without one.
    long statusCode() const;

    std::string className() const override { return "TKNetOperation"; }

private:
    void load();
    // On "TKThread": drops the connection, announces the end and calls the completion once.
    void finish();

    const std::shared_ptr<NSURLRequest> request_;
    Completion completion_;  // on "TKThread" after creation
    // The load holds this operation until it ends, not the other way round.
    std::weak_ptr<NSURLConnectionCollector> load_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSData> data_;
    std::shared_ptr<NSError> error_;
    std::atomic<bool> executing_{false};
    std::atomic<bool> finished_{false};
};

// The serial request queue of tag hits, which follows the probe host's reachability.
class TKNetworking : public NSObject {
public:
    TKNetworking();
    ~TKNetworking() override;

    // A queue watching the host of the secure analytics endpoint (the
    // collector's address, ATKHitFormatHttpsUrl), its watcher started.
    static std::shared_ptr<TKNetworking> networking();

    // Queues a GET of the URL; the returned operation is already in the queue.
    std::shared_ptr<TKNetOperation> sendURL(const std::shared_ptr<NSURL>& url, TKNetOperation::Completion completion);
    // GET without any cache, with the tag User-Agent (TKDispatchUtil).
    static std::shared_ptr<NSURLRequest> requestWithURL(const std::shared_ptr<NSURL>& url);

    // Starts true; observable ("isReachable"), announced on every assignment.
    bool isReachable() const { return reachable_.load(); }
    void setReachable(bool reachable);
    std::shared_ptr<TKNetReachability> reachability() const { return reachability_; }

    id valueForKey(const std::string& key) override;
    std::string className() const override { return "TKNetworking"; }

private:
    std::shared_ptr<NSOperationQueue> queue_;
    std::atomic<bool> reachable_{true};
    std::shared_ptr<TKNetReachability> reachability_;
};
