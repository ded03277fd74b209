// Identities: a certificate with its private key, and the certificates that
// lead from it to its authority.
#pragma once

#include <vector>

#include "Security/SecBase.h"

class SecKey : public NSObject {
public:
    struct Handle;
    explicit SecKey(std::shared_ptr<Handle> handle);
    ~SecKey() override;
    std::string className() const override { return "SecKey"; }
    const std::shared_ptr<Handle>& handle() const { return handle_; }

private:
    std::shared_ptr<Handle> handle_;
};

class SecIdentity : public NSObject {
public:
    SecIdentity(SecCertificateRef certificate, SecKeyRef key, std::vector<SecCertificateRef> intermediates);
    std::string className() const override { return "SecIdentity"; }
    std::shared_ptr<NSString> description() const override;

    const SecCertificateRef& certificate() const { return certificate_; }
    const SecKeyRef& privateKey() const { return key_; }
    // The certificates after the identity's own in its chain (the authority's).
    const std::vector<SecCertificateRef>& intermediates() const { return intermediates_; }

private:
    SecCertificateRef certificate_;
    SecKeyRef key_;
    std::vector<SecCertificateRef> intermediates_;
};

OSStatus SecIdentityCopyCertificate(const SecIdentityRef& identity, SecCertificateRef* certificate);
OSStatus SecIdentityCopyPrivateKey(const SecIdentityRef& identity, SecKeyRef* key);
