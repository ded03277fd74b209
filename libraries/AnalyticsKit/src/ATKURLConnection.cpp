#include "AnalyticsKit/ATKURLConnection.h"

#include "AnalyticsKit/ATKThread.h"
#include "Foundation/NSRunLoop.h"

namespace {

std::atomic<bool>& dryRunFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

void ATKURLConnection::setDryRun(bool dryRun) { dryRunFlag().store(dryRun); }

bool ATKURLConnection::dryRun() { return dryRunFlag().load(); }

ATKURLConnection::ATKURLConnection(std::shared_ptr<NSURLRequest> request,
                                   std::shared_ptr<NSOperationQueue> completionQueue,
                                   CompletionHandler completionHandler)
    : request_(request ? request->copy() : nullptr),
      completionQueue_(std::move(completionQueue)),
      completionHandler_(std::move(completionHandler)) {}

std::shared_ptr<ATKURLConnection> ATKURLConnection::connectionWithRequest(
    const std::shared_ptr<NSURLRequest>& request, std::shared_ptr<NSOperationQueue> completionQueue,
    CompletionHandler completionHandler) {
    auto connection =
        std::make_shared<ATKURLConnection>(request, std::move(completionQueue), std::move(completionHandler));
    ATKPerformOnWorkerThread([connection] { connection->start(); }, false);
    return connection;
}

void ATKURLConnection::start() {
    if (finished_.load()) {
        return;
    }
    if (dryRun()) {
        finish(std::make_shared<NSHTTPURLResponse>(nullptr, 200, "HTTP/1.1",
                                                   std::vector<std::pair<std::string, std::string>>{}),
               NSData::data(), nullptr);
        return;
    }
    auto self = std::static_pointer_cast<ATKURLConnection>(NSObject::self());
    connection_ = NSURLConnection::connectionWithRequest(request_, self);
    if (!connection_) {
        finish(nullptr, nullptr, nullptr);
    }
}

void ATKURLConnection::cancel() {
    auto self = std::static_pointer_cast<ATKURLConnection>(NSObject::self());
    ATKPerformOnWorkerThread(
        [self] {
            self->data_ = nullptr;
            if (self->connection_) {
                self->connection_->cancel();
            }
            self->finish(nullptr, nullptr, nullptr);
        },
        false);
}

std::optional<std::shared_ptr<NSCachedURLResponse>> ATKURLConnection::connectionWillCacheResponse(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSCachedURLResponse>&) {
    return std::shared_ptr<NSCachedURLResponse>();
}

void ATKURLConnection::connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>&,
                                                    const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    data_ = NSMutableData::data();
}

void ATKURLConnection::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                                const std::shared_ptr<NSData>& data) {
    if (!data_) {
        data_ = NSMutableData::data();
    }
    if (data) {
        data_->appendData(*data);
    }
}

void ATKURLConnection::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) {
    finish(response_, data_, nullptr);
}

void ATKURLConnection::connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                                  const std::shared_ptr<NSError>& error) {
    finish(response_, data_, error);
}

void ATKURLConnection::finish(const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                              const std::shared_ptr<NSError>& error) {
    if (finished_.exchange(true)) {
        return;
    }
    // The load holds this object as its delegate until now; dropping it ends the cycle.
    connection_ = nullptr;
    auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (!handler) {
        return;
    }
    auto queue = completionQueue_ ? completionQueue_ : NSOperationQueue::mainQueue();
    queue->addOperationWithBlock([handler, response, data, error] { handler(response, data, error); });
}
