// Loading a container's resource from the container server: one
// TKResourceLoader per request, and the timer-driven scheduler that makes them.
//
// Every timer of the scheduler runs on the main run loop, whichever thread
// asks for the load: a timer on the run loop of a worker thread that never
// runs would never fire, and, having replaced the pending one, would end the
// refresh cycle. The request is started from the timer, so the connection's
// delegate calls, and with them the load callback, arrive on the main run loop
// too, where the disk cache's results arrive.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURL.h"
#include "TagKit/TKLoadCallback.h"

class NSError;
class NSURLConnectionCollector;
class NSURLResponse;

// One request to the container server: GET <server address><path and query>
// &v=<client version>[&pv=<fingerprint>]. A 200 answer is parsed as a
// tkp::TKPSupplementedResource and passed to onSuccess; every other outcome is
// one warning line and onFailure with a load failure code (TKLoadCallback.h).
class TKResourceLoader : public NSObject {
public:
    // The client version tag sent as "v": "i65606237".
    static std::shared_ptr<NSString> sdkVersion();
    // The container service's base address without a trailing "/":
    // WAYMINDER_CONTAINER_URL when set, else https://127.0.0.1:8448 (read once).
    static std::shared_ptr<NSString> defaultCtfeServerAddress();
    // The query value of a fingerprint: URL-safe text unchanged, every other
    // byte percent-encoded (UTF-8), so that no fingerprint makes the request
    // address invalid.
    static std::string escapedPreviousVersion(const std::string& fingerprint);

    explicit TKResourceLoader(std::shared_ptr<NSString> containerId);
    static std::shared_ptr<TKResourceLoader> loaderWithContainerId(std::shared_ptr<NSString> containerId);

    std::shared_ptr<NSString> containerId() const { return containerId_; }
    std::shared_ptr<TKLoadCallback> callback() const { return callback_; }
    void setCallback(std::shared_ptr<TKLoadCallback> callback) { callback_ = std::move(callback); }
    std::shared_ptr<NSString> ctfeServerAddress() const { return ctfeServerAddress_; }
    void setCtfeServerAddress(const std::shared_ptr<NSString>& address);
    std::shared_ptr<NSString> ctfeUrlPathAndQuery() const { return ctfeUrlPathAndQuery_; }
    // nil restores the default path and query ("/r?id=" + the container id).
    void setCtfeUrlPathAndQuery(const std::shared_ptr<NSString>& pathAndQuery);
    std::shared_ptr<NSString> defaultCtfeUrlPathAndQuery() const { return defaultCtfeUrlPathAndQuery_; }
    std::shared_ptr<NSString> previousVersion() const { return previousVersion_; }
    void setPreviousVersion(const std::shared_ptr<NSString>& version);
    long statusCode() const { return statusCode_; }

    // The request address as text (see the class comment); the "pv" pair only
    // when previousVersion holds more than white space.
    std::shared_ptr<NSString> ctfeUrl() const;

    // Starts the request on the calling thread's run loop (default mode):
    // startLoad, or onFailure 1 when no request can be made. The load keeps
    // the loader alive until it ends; the answer may go to the URL cache.
    void loadResourceAsync();

    // Tests only: the time-out of the requests made from now on (seconds; 0
    // restores the platform's default of 60 s), so that a stalled server is
    // judged in a moment.
    static void setRequestTimeoutForTesting(double seconds);

    std::string className() const override { return "TKResourceLoader"; }

private:
    std::shared_ptr<NSString> containerId_;
    std::shared_ptr<TKLoadCallback> callback_;
    std::shared_ptr<NSString> ctfeServerAddress_;
    std::shared_ptr<NSString> ctfeUrlPathAndQuery_;
    std::shared_ptr<NSString> defaultCtfeUrlPathAndQuery_;
    std::shared_ptr<NSString> previousVersion_;
    long statusCode_ = 0;

    // The load's end: a failure, or the answer judged by its status.
    void loadDidFail(const std::shared_ptr<NSError>& error);
    void loadDidFinish(const std::shared_ptr<NSData>& data);
};

// Times a container's network loads: each loadAfterDelay replaces the pending
// timer with one on the main run loop; when it fires, a new TKResourceLoader
// asks the server. Callable from any thread.
class TKResourceLoaderScheduler : public NSObject {
public:
    explicit TKResourceLoaderScheduler(std::shared_ptr<NSString> containerId);
    static std::shared_ptr<TKResourceLoaderScheduler> schedulerWithContainerId(std::shared_ptr<NSString> containerId);

    std::shared_ptr<NSString> containerId() const { return containerId_; }
    std::shared_ptr<TKLoadCallback> loadCallback() const;
    void setLoadCallback(std::shared_ptr<TKLoadCallback> callback);
    std::shared_ptr<NSString> ctfeServerAddress() const;
    void setCtfeServerAddress(const std::shared_ptr<NSString>& address);
    std::shared_ptr<NSString> ctfeUrlPathAndQuery() const;
    void setCtfeUrlPathAndQuery(const std::shared_ptr<NSString>& pathAndQuery);
    std::shared_ptr<NSString> previousVersion() const;
    // The pending timer; nil when none is pending.
    std::shared_ptr<NSTimer> timer() const;

    // Replaces the pending load with one after `milliseconds` (negative counts
    // as 0), sent with `previousVersion` (nil: none). Nothing once closed.
    void loadAfterDelay(double milliseconds, const std::shared_ptr<NSString>& previousVersion);
    // The timer's action: makes a loader with the current settings and starts
    // it. Raises "IllegalStateException" without a load callback.
    void requestResource();
    // Cancels the pending load for good. A request already under way still ends.
    void close();

    std::string className() const override { return "TKResourceLoaderScheduler"; }

private:
    // Under mutex_.
    void scheduleTimerWithDelay(double milliseconds);
    void cancelTimer();
    // The pending timer's action: requestResource, unless the timer was
    // replaced or the scheduler closed meanwhile.
    void timerFired(const std::shared_ptr<NSTimer>& timer);

    const std::shared_ptr<NSString> containerId_;
    mutable std::mutex mutex_;  // the scheduler's lock, a leaf: held only around its fields, the log and the timer
    std::shared_ptr<TKLoadCallback> loadCallback_;
    std::shared_ptr<NSString> ctfeServerAddress_;
    std::shared_ptr<NSString> ctfeUrlPathAndQuery_;
    std::shared_ptr<NSString> previousVersion_;
    std::shared_ptr<NSTimer> timer_;
    bool closed_ = false;
};
