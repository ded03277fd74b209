// The OpenSSL objects behind the security references, for the platform's own
// code (URL loading hands them to TLS). Not for the app.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "Security/SecCertificate.h"
#include "Security/SecIdentity.h"

// The certificate (owned by the reference; X509_up_ref to keep it).
X509* SecCertificateGetX509(const SecCertificateRef& certificate);
// A reference to the certificate (taking a reference of its own).
SecCertificateRef SecCertificateCreateWithX509(X509* certificate);
// The private key (owned by the reference; EVP_PKEY_up_ref to keep it).
EVP_PKEY* SecKeyGetEVPKey(const SecKeyRef& key);
