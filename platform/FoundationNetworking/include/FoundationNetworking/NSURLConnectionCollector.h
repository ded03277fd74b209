// Loads one request over an NSURLConnection and collects its answer: the
// response, every chunk of the body and the error, handed to one completion
// exactly once, on the thread whose run loop started it.
//
// The completion gets
// - (response, body, nil) when the load finished: every HTTP status is an
//   answer, and an answer without a body has empty data;
// - (response or nil, the bytes that came or nil, error) when it failed, also
//   through failWithError;
// - (nil, nil, NSURLErrorCancelled) after cancel(), when it had not run yet.
// It runs once whatever happens: the connection's end or failure, a cancel or
// failWithError from any delegate call or from the completion itself (which
// then change nothing). No delegate event counts after it.
//
// Nothing is cached unless setCachesResponse(true) lets the connection store
// the answer it proposes (GET answers with status 200, see NSURLCache.h).
//
// It is also the base of delegates that need more of the connection:
// redirects, authentication challenges, upload progress. A subclass overrides
// those delegate methods and leaves the body to the base; one that overrides
// connectionDidReceiveResponse or connectionDidReceiveData calls the base's
// method, unless it keeps the body elsewhere (the completion then gets empty
// data).
//
// While the load runs, the connection's run loop holds the connection and the
// connection its collector: nobody has to keep the collector.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "FoundationNetworking/NSURLConnection.h"

class NSMutableData;

class NSURLConnectionCollector : public NSObject, public NSURLConnectionDelegate {
public:
    using Completion = std::function<void(const std::shared_ptr<NSURLResponse>& response,
                                          const std::shared_ptr<NSData>& data, const std::shared_ptr<NSError>& error)>;

    // A collector, started at once in the current run loop in `mode` (see start).
    static std::shared_ptr<NSURLConnectionCollector> collectRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                    const std::string& mode, Completion completion);

    explicit NSURLConnectionCollector(Completion completion);

    // Before start: whether the connection may cache the answer it proposes. False by default.
    void setCachesResponse(bool caches) { cachesResponse_ = caches; }
    bool cachesResponse() const { return cachesResponse_; }

    // Starts loading the request in the current run loop, in `mode` (NSRunLoopCommonModes for all the
    // common ones); only the first call counts. A nil request fails with NSURLErrorBadURL, reported on
    // the run loop as well.
    void start(const std::shared_ptr<NSURLRequest>& request, const std::string& mode);
    // The same in several modes; with none, the connection starts in the default mode.
    void start(const std::shared_ptr<NSURLRequest>& request, const std::vector<std::string>& modes);

    // On the thread that started the load (also from inside a delegate call or the completion): ends
    // the load; the completion, unless it has run, runs now with NSURLErrorCancelled.
    void cancel();
    // The same, but the completion gets the response and the bytes that came so far and `error`.
    void failWithError(const std::shared_ptr<NSError>& error);

    // Whether the completion has run (or is running).
    bool isFinished() const { return finished_; }
    // The connection; nil before start and for a nil request.
    std::shared_ptr<NSURLConnection> connection() const { return connection_; }

    std::optional<std::shared_ptr<NSCachedURLResponse>> connectionWillCacheResponse(
        const std::shared_ptr<NSURLConnection>& connection,
        const std::shared_ptr<NSCachedURLResponse>& cached) override;
    void connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>& connection,
                                      const std::shared_ptr<NSURLResponse>& response) override;
    void connectionDidReceiveData(const std::shared_ptr<NSURLConnection>& connection,
                                  const std::shared_ptr<NSData>& data) override;
    void connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>& connection) override;
    void connectionDidFailWithError(const std::shared_ptr<NSURLConnection>& connection,
                                    const std::shared_ptr<NSError>& error) override;

    std::string className() const override { return "NSURLConnectionCollector"; }

private:
    // Ends the connection (when it is not the one ending) and runs the completion once.
    void end(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> data, std::shared_ptr<NSError> error,
             bool stopConnection);

    Completion completion_;
    bool cachesResponse_ = false;
    bool started_ = false;
    bool finished_ = false;
    std::shared_ptr<NSURLConnection> connection_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSMutableData> data_;
};
