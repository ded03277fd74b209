// One analytics request: loaded on "ATKThread", its answer handed to a
// completion handler on a queue; and the class-wide dry-run switch.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSOperationQueue.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"

class NSURLConnectionCollector;

class ATKURLConnection : public NSObject {
public:
    using CompletionHandler =
        std::function<void(const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                           const std::shared_ptr<NSError>& error)>;

    // Copies the request and starts it on "ATKThread". The handler runs once,
    // on the queue: (response, data, nil) when the load finished, with the
    // response of any HTTP status; (response or nil, data, error) when it
    // failed; (nil, nil, nil) after cancel. Redirects are followed and
    // nothing is cached. In dry-run mode nothing is sent: the handler gets an
    // HTTP 200 response without URL or headers, and empty data.
    static std::shared_ptr<ATKURLConnection> connectionWithRequest(const std::shared_ptr<NSURLRequest>& request,
                                                                   std::shared_ptr<NSOperationQueue> completionQueue,
                                                                   CompletionHandler completionHandler);
    ATKURLConnection(std::shared_ptr<NSURLRequest> request, std::shared_ptr<NSOperationQueue> completionQueue,
                     CompletionHandler completionHandler);

    // Drops the data, cancels the load and reports a failure without error.
    void cancel();

    static void setDryRun(bool dryRun);
    static bool dryRun();

    std::shared_ptr<NSURLRequest> request() const { return request_; }

    std::string className() const override { return "ATKURLConnection"; }

private:
    void start();
    // Hands the answer to the queue, once.
    void finish(const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                const std::shared_ptr<NSError>& error);

    std::shared_ptr<NSURLRequest> request_;
    std::shared_ptr<NSOperationQueue> completionQueue_;
    CompletionHandler completionHandler_;
    // On "ATKThread" only. The load holds this object until it ends, not the other way round.
    std::weak_ptr<NSURLConnectionCollector> load_;
    std::atomic<bool> finished_{false};
};
