// Trust evaluation: whether a certificate chain leads to a trusted authority
// under a policy. The anchors are OpenSSL's default verify paths (which honour
// SSL_CERT_FILE and SSL_CERT_DIR, read at each evaluation) unless the caller
// sets its own.
#pragma once

#include <string>
#include <vector>

#include "Security/SecBase.h"

class NSArray;
class NSString;

using SecTrustResultType = uint32_t;
enum : SecTrustResultType {
    kSecTrustResultInvalid = 0,
    kSecTrustResultProceed = 1,
    kSecTrustResultDeny = 3,
    kSecTrustResultUnspecified = 4,              // trusted through an anchor
    kSecTrustResultRecoverableTrustFailure = 5,  // not trusted (unknown authority, expired, wrong host)
    kSecTrustResultFatalTrustFailure = 6,
    kSecTrustResultOtherError = 7,
};

class SecPolicy : public NSObject {
public:
    enum class Kind { BasicX509, SSLServer, SSLClient };
    SecPolicy(Kind kind, std::string hostName) : kind_(kind), hostName_(std::move(hostName)) {}
    std::string className() const override { return "SecPolicy"; }
    Kind kind() const { return kind_; }
    const std::string& hostName() const { return hostName_; }

private:
    Kind kind_;
    std::string hostName_;
};

// Checks a chain for X.509 validity alone.
SecPolicyRef SecPolicyCreateBasicX509();
// Checks a TLS peer: a server certificate for hostName (a DNS name or an IP
// address; nil checks no name) when server is true, a client certificate otherwise.
SecPolicyRef SecPolicyCreateSSL(bool server, const std::shared_ptr<NSString>& hostName);

class SecTrust : public NSObject {
public:
    SecTrust(std::vector<SecCertificateRef> certificates, std::vector<SecPolicyRef> policies);
    std::string className() const override { return "SecTrust"; }

    const std::vector<SecCertificateRef>& certificates() const { return certificates_; }
    const std::vector<SecPolicyRef>& policies() const { return policies_; }
    // Why the last evaluation failed, in OpenSSL's words; empty after success.
    const std::string& failureReason() const { return failureReason_; }

private:
    friend OSStatus SecTrustSetAnchorCertificates(const SecTrustRef&, const std::shared_ptr<NSArray>&);
    friend OSStatus SecTrustSetAnchorCertificatesOnly(const SecTrustRef&, bool);
    friend OSStatus SecTrustEvaluate(const SecTrustRef&, SecTrustResultType*);

    std::vector<SecCertificateRef> certificates_;
    std::vector<SecPolicyRef> policies_;
    std::vector<SecCertificateRef> anchors_;
    bool hasAnchors_ = false;
    bool anchorsOnly_ = true;
    std::string failureReason_;
};

// A trust for the certificates (one SecCertificate or an array, the leaf first)
// under the policies (one SecPolicy, an array, or nil for basic X.509).
OSStatus SecTrustCreateWithCertificates(const id& certificates, const id& policies, SecTrustRef* trust);
// Replaces the default anchors by these (an array of certificates); from then on
// only they are trusted unless SecTrustSetAnchorCertificatesOnly(trust, false).
OSStatus SecTrustSetAnchorCertificates(const SecTrustRef& trust, const std::shared_ptr<NSArray>& anchors);
OSStatus SecTrustSetAnchorCertificatesOnly(const SecTrustRef& trust, bool anchorsOnly);
// Evaluates the chain now. errSecSuccess with the result in *result, or
// errSecParam when there is nothing to evaluate.
OSStatus SecTrustEvaluate(const SecTrustRef& trust, SecTrustResultType* result);
long SecTrustGetCertificateCount(const SecTrustRef& trust);
SecCertificateRef SecTrustGetCertificateAtIndex(const SecTrustRef& trust, long index);
