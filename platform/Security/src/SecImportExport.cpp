/*
 * Unpacks PKCS#12 bytes into one dictionary with an identity, its chain, a trust and, where
 * present, a label and a key id. The bytes are decoded first, then the passphrase is checked, then
 * the key and certificates are extracted. Each OpenSSL object ends either in a reference that owns
 * it or at the common release at the end, and the caller's array is set only on success.
 */
#include "Security/SecImportExport.h"

#include <openssl/err.h>
#include <openssl/pkcs12.h>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "SecHandles.h"
#include "Security/SecOpenSSL.h"
#include "Security/SecTrust.h"

OSStatus SecPKCS12Import(const std::shared_ptr<NSData>& pkcs12, const std::shared_ptr<NSDictionary>& options,
                         std::shared_ptr<NSArray>* items) {
    if (!pkcs12 || !items) return errSecParam;
    std::string passphrase;
    if (options) {
        if (auto text = as<NSString>(options->objectForKey(std::string_view(kSecImportExportPassphrase))))
            passphrase = text->text();
    }
    const unsigned char* bytes = pkcs12->bytes();
    PKCS12* file = d2i_PKCS12(nullptr, &bytes, static_cast<long>(pkcs12->length()));
    if (!file) {
        ERR_clear_error();
        return errSecDecode;
    }
    OSStatus status = errSecSuccess;
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* authorities = nullptr;
    // Checking the MAC separately, before parsing, is what tells a wrong passphrase
    // (errSecAuthFailed) from content that cannot be used (errSecDecode).
    if (!PKCS12_verify_mac(file, passphrase.c_str(), static_cast<int>(passphrase.size()))) {
        status = errSecAuthFailed;
    } else if (!PKCS12_parse(file, passphrase.c_str(), &key, &certificate, &authorities) || !key || !certificate) {
        status = errSecDecode;
    }
    if (status == errSecSuccess) {
        int labelLength = 0;
        // The label and key id pointers belong to the certificate; they stay valid below because
        // certificateRef keeps it alive.
        unsigned char* label = X509_alias_get0(certificate, &labelLength);
        int keyIDLength = 0;
        unsigned char* keyID = X509_keyid_get0(certificate, &keyIDLength);
        auto certificateRef = std::make_shared<SecCertificate>(std::make_shared<SecCertificate::Handle>(certificate));
        // The Handle now owns the certificate, and clearing the pointer turns the release at the
        // end into a no-op. The key is treated alike.
        certificate = nullptr;
        auto keyRef = std::make_shared<SecKey>(std::make_shared<SecKey::Handle>(key));
        key = nullptr;
        std::vector<SecCertificateRef> intermediates;
        // Each intermediate takes its own reference, so the stack can still be freed whole below.
        // With two authorities the chain holds three certificates, the identity's first.
        for (int i = 0; authorities && i < sk_X509_num(authorities); ++i)
            intermediates.push_back(SecCertificateCreateWithX509(sk_X509_value(authorities, i)));
        std::vector<id> chain{certificateRef};
        for (const auto& intermediate : intermediates) chain.push_back(intermediate);
        auto chainArray = NSArray::arrayWithObjects(chain);
        SecTrustRef trust;
        SecTrustCreateWithCertificates(chainArray, SecPolicyCreateBasicX509(), &trust);
        // Moving the intermediates empties the vector, so the chain has to be built before this.
        auto identity = std::make_shared<SecIdentity>(certificateRef, keyRef, std::move(intermediates));
        auto item = NSMutableDictionary::dictionary();
        item->setObjectForKey(identity, kSecImportItemIdentity);
        item->setObjectForKey(chainArray, kSecImportItemCertChain);
        item->setObjectForKey(trust, kSecImportItemTrust);
        if (label && labelLength > 0)
            if (auto text =
                    NSString::stringWithUTF8Bytes(reinterpret_cast<const char*>(label), std::size_t(labelLength)))
                item->setObjectForKey(text, kSecImportItemLabel);
        if (keyID && keyIDLength > 0)
            item->setObjectForKey(NSData::dataWithBytes(keyID, std::size_t(keyIDLength)), kSecImportItemKeyID);
        *items = NSArray::arrayWithObjects({item});
    }
    // Reached on success and failure alike; these free functions accept the null pointers left by
    // a handover or a failed step.
    EVP_PKEY_free(key);
    X509_free(certificate);
    sk_X509_pop_free(authorities, X509_free);
    PKCS12_free(file);
    ERR_clear_error();
    return status;
}
