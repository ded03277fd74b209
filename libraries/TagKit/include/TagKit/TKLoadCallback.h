// What the loads of a container's resource report, and the result of one
// read of the disk cache.
#pragma once

#include <memory>

#include <google/protobuf/message.h>

#include "Foundation/NSObject.h"

// Load failure codes. Disk side: 1 no saved copy (or the container is in
// preview), 2 the saved copy is unreadable or incomplete. Network side: 1 no
// connection or the connection failed, 2 an HTTP status other than 200 and
// 404, 3 a 404, a body that does not parse, or an answer without a resource
// for a container that never had one.
enum TKLoadFailure : int {
    kTKLoadFailureNotAvailable = 1,
    kTKLoadFailureIOError = 2,
    kTKLoadFailureServerError = 3,
};

// Hears one side (disk or network) of a container's loads.
class TKLoadCallback {
public:
    virtual ~TKLoadCallback() = default;
    // A load has begun.
    virtual void startLoad() = 0;
    // The loaded message: a TKPResourceWithMetadata from the disk cache, a
    // TKPSupplementedResource from the container server.
    virtual void onSuccess(const std::shared_ptr<const google::protobuf::Message>& message) = 0;
    // A load failure code (above).
    virtual void onFailure(int failure) = 0;
};

// The record read from the disk cache, or the load failure code of the read.
class TKTypeOrFailure : public NSObject {
public:
    explicit TKTypeOrFailure(std::shared_ptr<const google::protobuf::Message> type) : type_(std::move(type)) {}
    explicit TKTypeOrFailure(int failure) : failure_(failure) {}

    // Nil for a failure.
    const std::shared_ptr<const google::protobuf::Message>& type() const { return type_; }
    // 0 when there is a type.
    int failure() const { return failure_; }

    std::string className() const override { return "TKTypeOrFailure"; }

private:
    std::shared_ptr<const google::protobuf::Message> type_;
    int failure_ = 0;
};
