// The result of a download: the raw answer body.
#pragma once

#include "DataObjects/ORBBaseObject.h"

class NSData;

class ORBBinaryObject : public ORBBaseObject {
public:
    std::shared_ptr<NSData> data() const { return data_; }
    void setData(const std::shared_ptr<NSData>& data) { data_ = data; }

    std::string className() const override { return "ORBBinaryObject"; }
    // Status code, message, "data length: <bytes>" (0 without data), then the error.
    std::shared_ptr<NSString> description() const override;

private:
    std::shared_ptr<NSData> data_;
};
