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
    auto loop = NSRunLoop::currentRunLoop();
    if (!request) {
        loop->performBlock({mode}, [collector] {
            collector->complete(nullptr, nullptr, NSURLErrorWithCode(NSURLErrorBadURL, nullptr));
        });
        return collector;
    }
    collector->connection_ = NSURLConnection::connectionWithRequest(request, collector, false);
    collector->connection_->scheduleInRunLoop(loop, mode);
    collector->connection_->start();
    return collector;
}

void NSURLConnectionCollector::cancel() {
    if (!completion_) return;
    if (connection_) connection_->cancel();
    complete(nullptr, nullptr,
             NSURLErrorWithCode(NSURLErrorCancelled, connection_ ? connection_->currentRequest()->URL() : nullptr));
}

void NSURLConnectionCollector::complete(std::shared_ptr<NSURLResponse> response, std::shared_ptr<NSData> data,
                                        std::shared_ptr<NSError> error) {
    auto completion = std::move(completion_);
    completion_ = nullptr;
    response_ = nullptr;
    data_ = nullptr;
    if (completion) completion(response, data, error);
}

std::optional<std::shared_ptr<NSCachedURLResponse>> NSURLConnectionCollector::connectionWillCacheResponse(
    const std::shared_ptr<NSURLConnection>&, const std::shared_ptr<NSCachedURLResponse>&) {
    return std::shared_ptr<NSCachedURLResponse>();
}

void NSURLConnectionCollector::connectionDidReceiveResponse(const std::shared_ptr<NSURLConnection>&,
                                                            const std::shared_ptr<NSURLResponse>& response) {
    response_ = response;
    data_ = NSMutableData::data();
}

void NSURLConnectionCollector::connectionDidReceiveData(const std::shared_ptr<NSURLConnection>&,
                                                        const std::shared_ptr<NSData>& data) {
    if (!data_) data_ = NSMutableData::data();
    if (data) data_->appendData(*data);
}

void NSURLConnectionCollector::connectionDidFinishLoading(const std::shared_ptr<NSURLConnection>&) {
    auto body = data_ ? std::shared_ptr<NSData>(data_) : NSData::data();
    complete(response_, body, nullptr);
}

void NSURLConnectionCollector::connectionDidFailWithError(const std::shared_ptr<NSURLConnection>&,
                                                          const std::shared_ptr<NSError>& error) {
    complete(response_, data_, error);
}
