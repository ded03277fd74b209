// Makes the test certificate authorities, server certificates and client
// identities listed in TestPKI/TestPKI.h into the folder given as argument.
// Keys are EC P-256 (fast to make); certificates are valid from a day ago for
// ten years. Run by the build; exits non-zero with a message on any failure.
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "TestPKI/TestPKI.h"

namespace {

// Builds test certificate hierarchies from the TestPKI tables and writes them as PEM and PKCS#12
// files. main makes the self-signed authorities first and keeps them in a map, because server,
// client and signing rows are then signed by the authority they name. makeCertificate does the
// X.509 work for every kind, and the write functions serialise its result. Failures travel as
// exceptions to main, so files written before one stay in the folder. Keys, certificates and open
// files are held by unique_ptr with this deleter, which releases them on those paths too.
struct Free {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(PKCS12* p) const { PKCS12_free(p); }
    void operator()(X509_EXTENSION* p) const { X509_EXTENSION_free(p); }
    void operator()(FILE* p) const { std::fclose(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Free>;
using Certificate = std::unique_ptr<X509, Free>;

// Takes the oldest entry from OpenSSL's error queue, so it suits failed OpenSSL calls; create()
// reports through errno instead.
[[noreturn]] void fail(const std::string& what) {
    char detail[256] = "";
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    throw std::runtime_error(what + ": " + detail);
}

Key makeKey() {
    Key key(EVP_EC_gen("P-256"));
    if (!key) fail("making a key");
    return key;
}

// `value` is in OpenSSL's configuration syntax. The context supplies the certificates from which
// "hash" and "keyid" are computed. X509_add_ext stores a copy, so the local extension is still
// freed here.
void addExtension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, Free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    if (!extension || !X509_add_ext(certificate, extension.get(), -1)) fail(std::string("extension ") + value);
}

// What a certificate is for.
enum class Use { Authority, Server, Client, Signing };

// A certificate for `key` named `commonName`, signed by issuerKey (self-signed
// when issuer is null).
Certificate makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, Use use,
                            const char* alternativeNames) {
    Certificate certificate(X509_new());
    if (!certificate) fail("making a certificate");
    // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(certificate.get(), 2);
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1) fail("serial number");
    // Keeps the number below 2^127, so its DER form needs no leading zero byte: a first byte of
    // 0xF3 becomes 0x73.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate.get()));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -24L * 3600);
    // Offsets are seconds from now. This one is 3650 days, 315,360,000 seconds, which still fits a
    // 32-bit long.
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 10L * 365 * 24 * 3600);
    X509_set_pubkey(certificate.get(), key);
    X509_NAME* name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Wayminder Tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    // A self-signed certificate is its own issuer, so its subject name must be complete before it
    // is copied as the issuer name below.
    X509* signer = issuer ? issuer : certificate.get();
    X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));
    // Must follow X509_set_pubkey, whose key it hashes, and precede the authority identifier: for
    // a self-signed certificate that one is read from this very extension, and "always" makes a
    // missing one an error.
    addExtension(certificate.get(), signer, NID_subject_key_identifier, "hash");
    addExtension(certificate.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (use == Use::Authority) {
        // CA:TRUE together with keyCertSign is what lets a verifier accept this certificate as the
        // issuer of others.
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else if (use == Use::Signing) {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature");
    } else {
        addExtension(certificate.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(certificate.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        // Limits the certificate to one side of TLS, so a client identity is not accepted as a
        // server's certificate, nor the reverse.
        addExtension(certificate.get(), signer, NID_ext_key_usage, use == Use::Client ? "clientAuth" : "serverAuth");
    }
    if (alternativeNames) addExtension(certificate.get(), signer, NID_subject_alt_name, alternativeNames);
    // Signing comes last because the signature covers all the fields and extensions set above.
    // Authorities pass no issuerKey and are signed with their own key.
    if (!X509_sign(certificate.get(), issuerKey ? issuerKey : key, EVP_sha256())) fail("signing");
    return certificate;
}

// Replaces an existing file, but does not create the folder. Binary mode keeps the DER bytes of a
// PKCS#12 file unchanged.
std::unique_ptr<FILE, Free> create(const std::string& path) {
    std::unique_ptr<FILE, Free> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
    return file;
}

// The certificate goes before its authority, the order TLS programs expect in a chain file. A null
// authority leaves a single certificate.
void writeCertificates(const std::string& path, X509* certificate, X509* authority) {
    auto file = create(path);
    if (!PEM_write_X509(file.get(), certificate)) fail("writing " + path);
    if (authority && !PEM_write_X509(file.get(), authority)) fail("writing " + path);
}

// No cipher is given, so the key is written unencrypted and can be read without a passphrase.
void writeKey(const std::string& path, EVP_PKEY* key) {
    auto file = create(path);
    if (!PEM_write_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr)) fail("writing " + path);
}

struct Issued {
    Key key;
    Certificate certificate;
};

// A key and certificate signed by `signer`, written as "<name>.pem" (with the
// authority's certificate), "<name>-key.pem" and "<name>.p12".
void writeIdentity(const std::string& folder, Issued& signer, const char* name, const char* commonName,
                   const char* passphrase, Use use) {
    Key key = makeKey();
    Certificate certificate =
        makeCertificate(key.get(), commonName, signer.certificate.get(), signer.key.get(), use, nullptr);
    writeCertificates(folder + "/" + name + ".pem", certificate.get(), signer.certificate.get());
    writeKey(folder + "/" + name + "-key.pem", key.get());
    STACK_OF(X509)* chain = sk_X509_new_null();
    sk_X509_push(chain, signer.certificate.get());
    // commonName becomes the entry's friendly name; the zeros select the library's default
    // algorithms and iteration counts.
    std::unique_ptr<PKCS12, Free> pkcs12(
        PKCS12_create(passphrase, commonName, key.get(), certificate.get(), chain, 0, 0, 0, 0, 0));
    // Frees the list alone; the authority's certificate in it still belongs to `signer`.
    sk_X509_free(chain);
    if (!pkcs12) fail(std::string("PKCS#12 of ") + name);
    auto file = create(folder + "/" + name + ".p12");
    if (!i2d_PKCS12_fp(file.get(), pkcs12.get())) fail(std::string("writing PKCS#12 of ") + name);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    try {
        std::map<std::string, Issued> authorities;
        for (const auto& authority : TestPKI::kAuthorities) {
            // The key has to exist before the certificate that is made from it, so the certificate
            // starts empty.
            Issued issued{makeKey(), nullptr};
            issued.certificate =
                makeCertificate(issued.key.get(), authority.commonName, nullptr, nullptr, Use::Authority, nullptr);
            writeCertificates(folder + "/" + authority.name + ".pem", issued.certificate.get(), nullptr);
            writeKey(folder + "/" + authority.name + "-key.pem", issued.key.get());
            // Comes after the writes, since moving leaves `issued` without its key and
            // certificate.
            authorities.emplace(authority.name, std::move(issued));
        }
        // Returns a reference into the map, which keeps ownership. A row naming an authority
        // absent from kAuthorities ends the run with exit status 1.
        auto issuer = [&](const char* name) -> Issued& {
            auto found = authorities.find(name);
            if (found == authorities.end()) throw std::runtime_error(std::string("unknown authority ") + name);
            return found->second;
        };
        for (const auto& server : TestPKI::kServerCertificates) {
            Issued& signer = issuer(server.authority);
            Key key = makeKey();
            Certificate certificate = makeCertificate(key.get(), server.commonName, signer.certificate.get(),
                                                      signer.key.get(), Use::Server, server.alternativeNames);
            writeCertificates(folder + "/" + server.name + ".pem", certificate.get(), signer.certificate.get());
            writeKey(folder + "/" + server.name + "-key.pem", key.get());
        }
        for (const auto& client : TestPKI::kClientIdentities)
            writeIdentity(folder, issuer(client.authority), client.name, client.commonName, client.passphrase,
                          Use::Client);
        for (const auto& signing : TestPKI::kSigningIdentities)
            writeIdentity(folder, issuer(signing.authority), signing.name, signing.commonName, signing.passphrase,
                          Use::Signing);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "TestPKI: %s\n", error.what());
        return 1;
    }
    return 0;
}
