// The result of a call to the apps API, a download or a failure: a status code
// (0 or positive is success, negative a failure), the message to show and the
// error that describes a failure. Services hand one to their callback with a
// success flag.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "Foundation/NSForward.h"
#include "Foundation/NSObject.h"

class NSError;

// Result codes with a meaning across the app.
inline constexpr int32_t kORBStatusRevalidateUser = -12;
inline constexpr int32_t kORBStatusUserBlocked = -13;
inline constexpr int32_t kORBStatusRenewLogIn = -100;
inline constexpr int32_t kORBStatusMissingEnvelope = -333444;

class ORBBaseObject : public NSObject {
public:
    int32_t statusCode() const { return statusCode_; }
    void setStatusCode(int32_t code) { statusCode_ = code; }
    std::shared_ptr<NSString> message() const { return message_; }
    void setMessage(const std::shared_ptr<NSString>& message) { message_ = message; }
    std::shared_ptr<NSError> error() const { return error_; }
    void setError(const std::shared_ptr<NSError>& error) { error_ = error; }
    // A slot for the HTTP response; nothing fills it so far.
    id response() const { return response_; }
    void setResponse(const id& response) { response_ = response; }

    std::string className() const override { return "ORBBaseObject"; }
    // "\tstatusCode: <code>\n\tdescription: <message>\n\terror: <error>\n"
    std::shared_ptr<NSString> description() const override;

private:
    int32_t statusCode_ = 0;
    std::shared_ptr<NSString> message_;
    std::shared_ptr<NSError> error_;
    id response_;
};

// The callback of a service: a success flag and the result.
using ORBServiceCallBack = std::function<void(bool success, const std::shared_ptr<ORBBaseObject>& result)>;
