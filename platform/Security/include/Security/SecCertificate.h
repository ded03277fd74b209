// X.509 certificates.
#pragma once

#include "Security/SecBase.h"

class NSData;
class NSString;

class SecCertificate : public NSObject {
public:
    struct Handle;
    explicit SecCertificate(std::shared_ptr<Handle> handle);
    ~SecCertificate() override;

    std::string className() const override { return "SecCertificate"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;
    // The OpenSSL certificate (for the platform's own code).
    const std::shared_ptr<Handle>& handle() const { return handle_; }

protected:
    bool equals(const NSObject& other) const override;

private:
    std::shared_ptr<Handle> handle_;
};

// A certificate from its DER bytes; nil when they are not one.
[[nodiscard]] SecCertificateRef SecCertificateCreateWithData(const std::shared_ptr<NSData>& data);
// The DER bytes.
std::shared_ptr<NSData> SecCertificateCopyData(const SecCertificateRef& certificate);
// A short human-readable name: the subject's common name, else its whole name.
std::shared_ptr<NSString> SecCertificateCopySubjectSummary(const SecCertificateRef& certificate);
