/*
 * Rebuilds GIO's certificate chain as Security's certificates, leaf first, and has SecTrust
 * evaluate it under the SSL server policy for the host. A step that fails answers false, so the
 * engine's refusal stands.
 */
#include "UIWebViewTrust.h"

#include <vector>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSString.h"
#include "Security/SecCertificate.h"
#include "Security/SecTrust.h"

namespace UIWebViewTrust {

bool serverTrusted(GTlsCertificate* certificate, GTlsCertificateFlags errors, const std::string& host) {
    constexpr auto kUnclearable = static_cast<GTlsCertificateFlags>(
        G_TLS_CERTIFICATE_REVOKED | G_TLS_CERTIFICATE_INSECURE | G_TLS_CERTIFICATE_GENERIC_ERROR);
    // Other flags, such as an unknown authority, are left to the evaluation below.
    if (!certificate || host.empty() || (errors & kUnclearable)) return false;
    std::vector<id> chain;
    // At most a few links: a chain that loops back on itself ends here.
    for (GTlsCertificate* link = certificate; link && chain.size() < 16; link = g_tls_certificate_get_issuer(link)) {
        GByteArray* der = nullptr;
        g_object_get(link, "certificate", &der, nullptr);
        if (!der) return false;
        auto parsed = SecCertificateCreateWithData(NSData::dataWithBytes(der->data, der->len));
        // g_object_get handed over a reference; it is dropped before the check so that both paths
        // release it.
        g_byte_array_unref(der);
        if (!parsed) return false;
        chain.push_back(parsed);
    }
    SecTrustRef trust;
    if (SecTrustCreateWithCertificates(NSArray::arrayWithObjects(std::move(chain)),
                                       SecPolicyCreateSSL(true, NSString::stringWithText(host)),
                                       &trust) != errSecSuccess)
        return false;
    SecTrustResultType result = kSecTrustResultInvalid;
    // Success of the call only says that the evaluation ran; the verdict is in result, where
    // Unspecified means trusted without an explicit user setting.
    return SecTrustEvaluate(trust, &result) == errSecSuccess &&
           (result == kSecTrustResultUnspecified || result == kSecTrustResultProceed);
}

}  // namespace UIWebViewTrust
