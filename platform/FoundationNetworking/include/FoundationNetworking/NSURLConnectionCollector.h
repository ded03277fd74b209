// Loads one request over an NSURLConnection and collects its answer: the
// response, every chunk of the body and the error, handed to one completion
// exactly once, on the thread whose run loop started it. Nothing is cached.
//
// The completion gets
// - (response, body, nil) when the load finished: every HTTP status is an
//   answer, and an answer without a body has empty data;
// - (response or nil, the bytes that came or nil, error) when it failed;
// - (nil, nil, NSURLErrorCancelled) after cancel(), when it had not run yet.
//
// While the load runs, the connection's run loop holds the connection and the
// connection its collector: nobody has to keep the collector.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSObject.h"
#include "FoundationNetworking/NSURLConnection.h"

class NSMutableData;

class NSURLConnectionCollector final : public NSObject, public NSURLConnectionDelegate {
public:
    using Completion = std::function<void(const std::shared_ptr<NSURLResponse>& response,
                                          const std::shared_ptr<NSData>& data, const std::shared_ptr<NSError>& error)>;

    // Starts loading the request in the current run loop, in `mode` (NSRunLoopCommonModes for all
    // the common ones). A nil request fails with NSURLErrorBadURL, reported on the run loop as well.
    static std::shared_ptr<NSURLConnectionCollector> collectRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                    const std::string& mode, Completion completion);

    // On the thread that started the load (also from inside the completion): ends the load; the
    // completion, unless it has run, runs now with NSURLErrorCancelled.
    void cancel();

    // The connection; nil for a nil request.
    std::shared_ptr<NSURLConnection> connection() const { return connection_; }

    explicit NSURLConnectionCollector(Completion completion);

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
    // Runs the completion once.
    void complete(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> data,
                  std::shared_ptr<NSError> error);

    Completion completion_;
    std::shared_ptr<NSURLConnection> connection_;
    std::shared_ptr<NSURLResponse> response_;
    std::shared_ptr<NSMutableData> data_;
};
