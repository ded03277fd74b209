/*
 * Ties a certificate to its private key and the rest of its chain, all held through shared
 * references. The accessors hand out those same references, while the OpenSSL key is only lent and
 * lives as long as its SecKey's handle.
 */
#include "Security/SecIdentity.h"

#include "Foundation/NSString.h"
#include "SecHandles.h"
#include "Security/SecCertificate.h"
#include "Security/SecOpenSSL.h"

SecKey::SecKey(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
SecKey::~SecKey() = default;

EVP_PKEY* SecKeyGetEVPKey(const SecKeyRef& key) { return key ? key->handle()->pkey : nullptr; }

SecIdentity::SecIdentity(SecCertificateRef certificate, SecKeyRef key, std::vector<SecCertificateRef> intermediates)
    : certificate_(std::move(certificate)), key_(std::move(key)), intermediates_(std::move(intermediates)) {}

std::shared_ptr<NSString> SecIdentity::description() const {
    auto summary = SecCertificateCopySubjectSummary(certificate_);
    return NSStr("<SecIdentity " + (summary ? summary->text() : std::string()) + ">");
}

OSStatus SecIdentityCopyCertificate(const SecIdentityRef& identity, SecCertificateRef* certificate) {
    // Both pointers are checked before anything is written, so on errSecParam the caller's
    // variable keeps its former value.
    if (!identity || !certificate) return errSecParam;
    *certificate = identity->certificate();
    return errSecSuccess;
}

OSStatus SecIdentityCopyPrivateKey(const SecIdentityRef& identity, SecKeyRef* key) {
    if (!identity || !key) return errSecParam;
    *key = identity->privateKey();
    return errSecSuccess;
}
