// The result of a JSON call: the whole parsed answer and what the service read
// back for its caller (the saved entity, a list of entities, or nil).
#pragma once

#include "DataObjects/ORBBaseObject.h"

class ORBJsonObject : public ORBBaseObject {
public:
    id json() const { return json_; }
    void setJson(const id& json) { json_ = json; }
    id result() const { return result_; }
    void setResult(const id& result) { result_ = result; }

    std::string className() const override { return "ORBJsonObject"; }
    // Status code, message, then "<DATA_PRESENT>" or "<nil>" for the result and
    // the JSON (never their contents), then the error.
    std::shared_ptr<NSString> description() const override;

private:
    id json_;
    id result_;
};
