// The OpenSSL objects behind certificate and key references.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "Security/SecCertificate.h"
#include "Security/SecIdentity.h"

struct SecCertificate::Handle {
    explicit Handle(X509* certificate) : x509(certificate) {}  // takes the reference given
    ~Handle() { X509_free(x509); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    X509* x509;
};

struct SecKey::Handle {
    explicit Handle(EVP_PKEY* key) : pkey(key) {}  // takes the reference given
    ~Handle() { EVP_PKEY_free(pkey); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    EVP_PKEY* pkey;
};
