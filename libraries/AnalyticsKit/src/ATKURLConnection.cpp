/*
 * Loads one request on the worker thread and reports the outcome to a completion handler at most
 * once. connectionWithRequest posts start to that thread, and a finished load, a dry run, a
 * missing request and a cancel all end in finish. The first caller of finish wins through
 * finished_, and the handler then runs on the given operation queue, or on the main queue if there
 * is none.
 */
#include "AnalyticsKit/ATKURLConnection.h"

#include "AnalyticsKit/ATKThread.h"
#include "Foundation/NSRunLoop.h"
#include "FoundationNetworking/NSURLConnectionCollector.h"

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
    // The block holds the connection, so it lives until start has run even if the caller drops the
    // returned pointer.
    ATKPerformOnWorkerThread([connection] { connection->start(); }, false);
    return connection;
}

void ATKURLConnection::start() {
    // A cancel made on the worker thread runs at once and can overtake the queued start; no load
    // may begin after it.
    if (finished_.load()) {
        return;
    }
    // Read when the load is about to start, so a change of the flag after creation still counts.
    // The handler then sees status 200 with empty data, and no network is used.
    if (dryRun()) {
        finish(std::make_shared<NSHTTPURLResponse>(nullptr, 200, "HTTP/1.1",
                                                   std::vector<std::pair<std::string, std::string>>{}),
               NSData::data(), nullptr);
        return;
    }
    if (!request_) {
        finish(nullptr, nullptr, nullptr);
        return;
    }
    auto self = std::static_pointer_cast<ATKURLConnection>(NSObject::self());
    // The completion holds the connection for as long as the collector keeps it, while load_ is a
    // weak reference, so the two do not keep each other alive.
    load_ = NSURLConnectionCollector::collectRequest(
        request_, NSDefaultRunLoopMode,
        [self](const auto& response, const auto& data, const auto& error) { self->finish(response, data, error); });
}

void ATKURLConnection::cancel() {
    auto self = std::static_pointer_cast<ATKURLConnection>(NSObject::self());
    ATKPerformOnWorkerThread(
        [self] {
            // Finishing comes first, so the handler gets three nils and not whatever the cancelled
            // load might report.
            self->finish(nullptr, nullptr, nullptr);
            if (auto load = self->load_.lock()) {
                load->cancel();  // its completion finds this connection finished
            }
        },
        false);
}

void ATKURLConnection::finish(const std::shared_ptr<NSURLResponse>& response, const std::shared_ptr<NSData>& data,
                              const std::shared_ptr<NSError>& error) {
    // exchange tests and sets in one step, so of two racing callers only one goes on.
    if (finished_.exchange(true)) {
        return;
    }
    // Moved out so that the connection lets go of what the handler captured, which may include the
    // connection itself.
    auto handler = std::move(completionHandler_);
    completionHandler_ = nullptr;
    if (!handler) {
        return;
    }
    auto queue = completionQueue_ ? completionQueue_ : NSOperationQueue::mainQueue();
    queue->addOperationWithBlock([handler, response, data, error] { handler(response, data, error); });
}
