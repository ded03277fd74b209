// How a container's resource arrives: the load callback that the disk cache
// and the container server report to, the container callback that hears how
// each refresh of a container went, and the codes both carry.
#pragma once

#include <cstdint>
#include <memory>

#include <google/protobuf/message.h>

#include "Foundation/NSObject.h"

class TKContainer;

// Load failure codes (TKLoadCallback::onFailure).
//   disk:    1 no saved copy, or the container is being previewed;
//            2 the saved copy is unreadable or incomplete.
//   network: 1 no connection was made, or the connection failed;
//            2 an HTTP status other than 200 and 404;
//            3 status 404, a body that does not parse, or an answer the
//              container cannot use (no resource ever loaded, a resource
//              that expansion rejects).
enum : long {
    kTKLoadFailureNotAvailable = 1,
    kTKLoadFailureIOError = 2,
    kTKLoadFailureServerError = 3,
};

// Refresh types (the source of a refresh).
enum : int {
    kTKRefreshTypeSaved = 0,
    kTKRefreshTypeNetwork = 1,
};

// Refresh failure codes (TKContainerCallback::containerRefreshFailure).
enum : int {
    kTKRefreshFailureNoSavedResource = 0,
    kTKRefreshFailureIOError = 1,
    kTKRefreshFailureNetworkError = 2,
    kTKRefreshFailureServerError = 3,  // an HTTP status error
    kTKRefreshFailureServerAndCacheError = 4,
    kTKRefreshFailureUnknownError = 5,
};

// Receives the outcome of one load. The disk side passes a
// tkp::TKPResourceWithMetadata to onSuccess, the network side a
// tkp::TKPSupplementedResource; the message is the receiver's to keep.
class TKLoadCallback {
public:
    virtual ~TKLoadCallback() = default;
    virtual void startLoad() = 0;
    virtual void onSuccess(const std::shared_ptr<google::protobuf::Message>& message) = 0;
    virtual void onFailure(long failure) = 0;
};

// Hears how the refreshes of a container go (the opener's waiters). Called on
// the thread that delivers the load's result, outside the container's lock.
class TKContainerCallback {
public:
    virtual ~TKContainerCallback() = default;
    virtual void containerRefreshBegin(const std::shared_ptr<TKContainer>& container, int refreshType) = 0;
    virtual void containerRefreshSuccess(const std::shared_ptr<TKContainer>& container, int refreshType) = 0;
    virtual void containerRefreshFailure(const std::shared_ptr<TKContainer>& container, int failure,
                                         int refreshType) = 0;
};

// The result of a disk read: a record, or a load failure code.
class TKTypeOrFailure : public NSObject {
public:
    static std::shared_ptr<TKTypeOrFailure> typeOrFailureWithType(std::shared_ptr<google::protobuf::Message> type);
    static std::shared_ptr<TKTypeOrFailure> typeOrFailureWithFailure(long failure);
    TKTypeOrFailure(std::shared_ptr<google::protobuf::Message> type, long failure)
        : type_(std::move(type)), failure_(failure) {}

    // nil for a failure.
    const std::shared_ptr<google::protobuf::Message>& type() const { return type_; }
    // 0 for a record.
    long failure() const { return failure_; }

    std::string className() const override { return "TKTypeOrFailure"; }

private:
    const std::shared_ptr<google::protobuf::Message> type_;
    const long failure_;
};
