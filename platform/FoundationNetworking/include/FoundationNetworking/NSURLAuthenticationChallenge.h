// An authentication challenge and the object that takes its answer.
#pragma once

#include "Foundation/NSObject.h"

class NSError;
class NSURLAuthenticationChallenge;
class NSURLCredential;
class NSURLProtectionSpace;
class NSURLResponse;

// Takes the answer to a challenge. Each challenge is answered once; later
// answers are ignored. Answers may come from any thread, at once or later.
class NSURLAuthenticationChallengeSender {
public:
    virtual ~NSURLAuthenticationChallengeSender() = default;
    virtual void useCredential(const std::shared_ptr<NSURLCredential>& credential,
                               const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
    virtual void continueWithoutCredentialForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
    virtual void cancelAuthenticationChallenge(const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
    virtual void performDefaultHandlingForAuthenticationChallenge(
        const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) = 0;
};

class NSURLAuthenticationChallenge : public NSObject {
public:
    NSURLAuthenticationChallenge(std::shared_ptr<NSURLProtectionSpace> space,
                                 std::shared_ptr<NSURLCredential> proposedCredential, long previousFailureCount,
                                 std::shared_ptr<NSURLResponse> failureResponse, std::shared_ptr<NSError> error,
                                 std::shared_ptr<NSURLAuthenticationChallengeSender> sender);

    std::shared_ptr<NSURLProtectionSpace> protectionSpace() const { return space_; }
    std::shared_ptr<NSURLCredential> proposedCredential() const { return proposedCredential_; }
    // How often this request has been refused in this space before.
    long previousFailureCount() const { return previousFailureCount_; }
    // The answer that asked for authentication (HTTP methods); nil for TLS challenges.
    std::shared_ptr<NSURLResponse> failureResponse() const { return failureResponse_; }
    std::shared_ptr<NSError> error() const { return error_; }
    std::shared_ptr<NSURLAuthenticationChallengeSender> sender() const { return sender_; }

    std::string className() const override { return "NSURLAuthenticationChallenge"; }

private:
    std::shared_ptr<NSURLProtectionSpace> space_;
    std::shared_ptr<NSURLCredential> proposedCredential_;
    long previousFailureCount_;
    std::shared_ptr<NSURLResponse> failureResponse_;
    std::shared_ptr<NSError> error_;
    std::shared_ptr<NSURLAuthenticationChallengeSender> sender_;
};
