/*
 * Gathers a URL connection's response and body in memory and hands them to a single completion
 * callback. Starting schedules the connection on the calling thread's run loop with the collector
 * as its delegate, and the delegate callbacks then fill the shared response and data fields.
 * Finish, failure and cancellation all converge on end(), whose finished_ flag makes later events
 * no-ops, so the completion runs at most once.
 */
#include "FoundationNetworking/NSURLConnectionCollector.h"

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSRunLoop.h"
#include "FoundationNetworking/NSURLCache.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLRequest.h"

NSURLConnectionCollector::NSURLConnectionCollector(Completion completion) : completion_(std::move(completion)) {}

std::shared_ptr<NSURLConnectionCollector> NSURLConnectionCollector::collectRequest(
    const std::shared_ptr<NSURLRequest>& request, const std::string& mode, Completion completion) {
    auto collector = std::make_shared<NSURLConnectionCollector>(std::move(completion));
    collector->start(request, mode);
    return collector;
}

void NSURLConnectionCollector::start(const std::shared_ptr<NSURLRequest>& request, const std::string& mode) {
    start(request, std::vector<std::string>{mode});
}

void NSURLConnectionCollector::start(const std::shared_ptr<NSURLRequest>& request,
                                     const std::vector<std::string>& modes) {
    // A collector is single use: a second start is ignored, and so is a start after cancel(),
    // which sets finished_ even if nothing was started.
    if (started_ || finished_) return;
    started_ = true;
    auto self = std::static_pointer_cast<NSURLConnectionCollector>(NSObject::self());
    auto loop = NSRunLoop::currentRunLoop();
    if (!request) {
        // The bad-URL error is delivered from the run loop, so start() returns before the
        // completion runs. The captured self keeps the collector alive until then.
        loop->performBlock(modes.empty() ? std::vector<std::string>{NSDefaultRunLoopMode} : modes, [self] {
            self->end(nullptr, nullptr, NSURLErrorWithCode(NSURLErrorBadURL, nullptr), false);
        });
        return;
    }
    connection_ = NSURLConnection::connectionWithRequest(request, self, false);
    for (const auto& mode : modes) connection_->scheduleInRunLoop(loop, mode);
    connection_->start();
}

void NSURLConnectionCollector::cancel() {
    if (finished_) return;
    // Cancelling discards any partial response and body, whereas failWithError() passes on what
    // has arrived so far.
    end(nullptr, nullptr,
        NSURLErrorWithCode(NSURLErrorCancelled, connection_ ? connection_->currentRequest()->URL() : nullptr), true);
}

void NSURLConnectionCollector::failWithError(const std::shared_ptr<NSError>& error) {
    if (finished_) return;
    end(response_, data_, error, true);
}

void NSURLConnectionCollector::end(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> data,
                                   std::shared_ptr<NSError> error, bool stopConnection) {
    if (finished_) return;
    finished_ = true;
    // Cancelled on its own thread, the connection calls this delegate no more.
    if (stopConnection && connection_) connection_->cancel();
    // State is cleared before the call, so a completion that re-enters cancel() finds the
    // collector already finished. The by-value parameters keep the response and data alive
    // meanwhile.
    auto completion = std::move(completion_);
    completion_ = nullptr;
    response_ = nullptr;
    data_ = nullptr;
    if (completion) completion(response, data, error);
}

std::optional<std::shared_ptr<NSCachedURLResponse>> NSURLConnectionCollector::connectionWillCacheResponse(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSCachedURLResponse>& cached) {
    // Refusal is an optional holding a null pointer, not an empty optional.
    return cachesResponse_ && !finished_ ? cached : std::shared_ptr<NSCachedURLResponse>();
}

void NSURLConnectionCollector::connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>&,
                                                            const std::shared_ptr<NSURLResponse>& response) {
    if (finished_) return;
    response_ = response;
    // Each response restarts the body: 3 bytes, a new response, then 5 bytes leaves 5.
    data_ = NSMutableData::data();
}

void NSURLConnectionCollector::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                                        const std::shared_ptr<NSData>& data) {
    if (finished_) return;
    if (!data_) data_ = NSMutableData::data();
    if (data) data_->appendData(*data);
}

void NSURLConnectionCollector::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) {
    // A successful load without data yields an empty object, while a failure may pass null data.
    auto body = data_ ? std::shared_ptr<NSData>(data_) : NSData::data();
    end(response_, body, nullptr, false);
}

void NSURLConnectionCollector::connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                                          const std::shared_ptr<NSError>& error) {
    end(response_, data_, error, false);
}
