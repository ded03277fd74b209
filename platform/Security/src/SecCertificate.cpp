/*
 * Wraps OpenSSL X.509 certificates as shared objects that can be compared, hashed, named and
 * converted to and from DER. Both creation functions end in a Handle that owns one X509 reference
 * and frees it, so whatever is passed to a Handle must bring a reference it can give up. Hashing
 * and export use the same DER encoder, and the description and the summary's fallback use the same
 * name printer.
 */
#include "Security/SecCertificate.h"

#include <openssl/bio.h>

#include <cstring>
#include <functional>
#include <string_view>

#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "SecHandles.h"
#include "Security/SecOpenSSL.h"

SecCertificate::SecCertificate(std::shared_ptr<Handle> handle) : handle_(std::move(handle)) {}
SecCertificate::~SecCertificate() = default;

namespace {
// Given a null pointer, i2d_X509 allocates the buffer itself, so it is released here after the
// copy. A failed encoding gives an empty string.
std::string derBytes(X509* certificate) {
    unsigned char* bytes = nullptr;
    int length = i2d_X509(certificate, &bytes);
    if (length <= 0) return {};
    std::string der(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    OPENSSL_free(bytes);
    return der;
}

std::string nameText(X509_NAME* name) {
    BIO* bio = BIO_new(BIO_s_mem());
    X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253);
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    // The data pointer leads into the BIO's own memory, so the text must be copied before
    // BIO_free.
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
}
}  // namespace

std::shared_ptr<NSString> SecCertificate::description() const {
    return NSStr("<SecCertificate " + nameText(X509_get_subject_name(handle_->x509)) + ">");
}

// Hashes the encoding because equals compares content: two objects holding the same certificate
// must land in the same bucket.
std::size_t SecCertificate::hash() const { return std::hash<std::string>()(derBytes(handle_->x509)); }

bool SecCertificate::equals(const NSObject& other) const {
    auto* certificate = dynamic_cast<const SecCertificate*>(&other);
    return certificate && X509_cmp(handle_->x509, certificate->handle_->x509) == 0;
}

SecCertificateRef SecCertificateCreateWithData(const std::shared_ptr<NSData>& data) {
    if (!data || data->length() == 0) return nullptr;
    const unsigned char* bytes = data->bytes();
    X509* certificate = d2i_X509(nullptr, &bytes, static_cast<long>(data->length()));
    if (!certificate) return nullptr;
    // d2i_X509 moves the pointer past what it consumed: a 900-byte certificate in 902 bytes of
    // data stops 2 short of the end and is refused.
    if (bytes != data->bytes() + data->length()) {  // trailing bytes: not one certificate
        X509_free(certificate);
        return nullptr;
    }
    return std::make_shared<SecCertificate>(std::make_shared<SecCertificate::Handle>(certificate));
}

std::shared_ptr<NSData> SecCertificateCopyData(const SecCertificateRef& certificate) {
    if (!certificate) return nullptr;
    std::string der = derBytes(certificate->handle()->x509);
    return NSData::dataWithBytes(der.data(), der.size());
}

std::shared_ptr<NSString> SecCertificateCopySubjectSummary(const SecCertificateRef& certificate) {
    if (!certificate) return nullptr;
    X509_NAME* subject = X509_get_subject_name(certificate->handle()->x509);
    int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index >= 0) {
        ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
        unsigned char* utf8 = nullptr;
        int length = ASN1_STRING_to_UTF8(&utf8, value);
        if (length >= 0) {
            auto text = NSString::stringWithUTF8Bytes(reinterpret_cast<const char*>(utf8), std::size_t(length));
            // The UTF-8 buffer is freed before the result is tested, so falling through to the
            // whole name does not leak it.
            OPENSSL_free(utf8);
            if (text) return text;
        }
    }
    return NSStr(nameText(subject));
}

X509* SecCertificateGetX509(const SecCertificateRef& certificate) {
    return certificate ? certificate->handle()->x509 : nullptr;
}

SecCertificateRef SecCertificateCreateWithX509(X509* certificate) {
    // The Handle will free one reference, so one is added first and the caller keeps its own.
    if (!certificate || !X509_up_ref(certificate)) return nullptr;
    return std::make_shared<SecCertificate>(std::make_shared<SecCertificate::Handle>(certificate));
}
