// PKCS#12 import, certificates and trust evaluation on the test PKI's files.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Security/Security.h"
#include "TestPKI/TestPKI.h"
#include "TestSupport/Environment.h"

namespace {

// Gives the file's bytes as they are, whatever the format, so the import tests can also hand a PEM
// file to the PKCS#12 reader.
std::shared_ptr<NSData> file(const std::string& name) { return NSData::dataWithContentsOfFile(TestPKI::path(name)); }

std::shared_ptr<NSDictionary> passphrase(const std::string& text) {
    return NSDictionary::dictionaryWithPairs({{NSStr(kSecImportExportPassphrase), NSStr(text)}});
}

// The identity's name picks both the file and its passphrase: "client" reads client.p12. The
// checks are EXPECTs because an ASSERT can't be used in a function that returns a value, so
// callers must test the result for null.
std::shared_ptr<NSDictionary> importItem(const std::string& identity) {
    std::shared_ptr<NSArray> items;
    EXPECT_EQ(SecPKCS12Import(file(identity + ".p12"), passphrase(TestPKI::passphrase(identity)), &items),
              errSecSuccess);
    // An array that was not set counts as 0, so a failed import is reported here instead of ending
    // in a null dereference.
    EXPECT_EQ(items ? items->count() : 0, 1u);
    return items ? as<NSDictionary>(items->objectAtIndex(0)) : nullptr;
}

// The certificates of a PEM file (leaf first), made from their DER bytes.
std::vector<SecCertificateRef> certificatesIn(const std::string& name) {
    std::vector<SecCertificateRef> certificates;
    BIO* bio = BIO_new_file(TestPKI::path(name).c_str(), "r");
    // Each call reads the next certificate block, so the vector keeps the file's order. The null
    // at the end of the file ends the loop.
    while (X509* x509 = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        // i2d_X509 allocates the buffer itself when it is given a null pointer. That is why the
        // buffer goes back through OPENSSL_free below.
        unsigned char* der = nullptr;
        int length = i2d_X509(x509, &der);
        auto certificate = SecCertificateCreateWithData(NSData::dataWithBytes(der, static_cast<std::size_t>(length)));
        EXPECT_TRUE(certificate);
        certificates.push_back(certificate);
        OPENSSL_free(der);
        X509_free(x509);
    }
    // The read that ends the loop leaves a "no start line" error in OpenSSL's queue for this
    // thread. It is cleared so that later OpenSSL calls don't take it for their own.
    ERR_clear_error();
    BIO_free(bio);
    return certificates;
}

TEST(SecurityImport, APKCS12FileGivesItsIdentityChainAndTrust) {
    auto item = importItem("client");
    ASSERT_TRUE(item);
    auto identity = as<SecIdentity>(item->objectForKey(std::string_view(kSecImportItemIdentity)));
    ASSERT_TRUE(identity);
    SecCertificateRef certificate;
    ASSERT_EQ(SecIdentityCopyCertificate(identity, &certificate), errSecSuccess);
    EXPECT_EQ(SecCertificateCopySubjectSummary(certificate)->text(), "Wayminder Test Client");
    SecKeyRef key;
    EXPECT_EQ(SecIdentityCopyPrivateKey(identity, &key), errSecSuccess);
    EXPECT_TRUE(key);

    // The chain holds the identity's own certificate first and its issuer second. The trust object
    // below is expected to count the same two.
    auto chain = as<NSArray>(item->objectForKey(std::string_view(kSecImportItemCertChain)));
    ASSERT_EQ(chain->count(), 2u);
    // Compared with isEqual, so the chain may hold a different object for the same certificate.
    EXPECT_TRUE(chain->objectAtIndex(0)->isEqual(certificate));
    EXPECT_EQ(SecCertificateCopySubjectSummary(as<SecCertificate>(chain->objectAtIndex(1)))->text(),
              "Wayminder Test CA");
    EXPECT_EQ(as<NSString>(item->objectForKey(std::string_view(kSecImportItemLabel)))->text(), "Wayminder Test Client");
    auto trust = as<SecTrust>(item->objectForKey(std::string_view(kSecImportItemTrust)));
    ASSERT_TRUE(trust);
    EXPECT_EQ(SecTrustGetCertificateCount(trust), 2);
}

TEST(SecurityImport, BadInputGivesTheStatusCodes) {
    // One array serves all the calls, so the check at the end shows that none of the failures left
    // a result behind.
    std::shared_ptr<NSArray> items;
    EXPECT_EQ(SecPKCS12Import(file("client.p12"), passphrase("wrong"), &items), errSecAuthFailed);
    // Leaving out the options counts as a failed authentication, like a wrong passphrase, and not
    // as a parameter error.
    EXPECT_EQ(SecPKCS12Import(file("client.p12"), nullptr, &items), errSecAuthFailed);
    EXPECT_EQ(SecPKCS12Import(NSData::dataWithString("not a PKCS#12 file"), passphrase("x"), &items), errSecDecode);
    // A readable file of another format gives the same decode error as plain garbage.
    EXPECT_EQ(SecPKCS12Import(file("ca.pem"), passphrase("x"), &items), errSecDecode);
    EXPECT_EQ(SecPKCS12Import(nullptr, passphrase("x"), &items), errSecParam);
    // The place for the result is required: without it the call fails with the parameter error, as
    // it does without data.
    EXPECT_EQ(SecPKCS12Import(file("client.p12"), passphrase("client-passphrase"), nullptr), errSecParam);
    EXPECT_FALSE(items);
}

TEST(SecurityCertificates, DERBytesGoBothWays) {
    auto certificates = certificatesIn("server.pem");
    ASSERT_EQ(certificates.size(), 2u);
    auto der = SecCertificateCopyData(certificates[0]);
    auto again = SecCertificateCreateWithData(der);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isEqual(certificates[0]));
    // Equal objects must have equal hashes, or hashed collections would not find one by the other.
    EXPECT_EQ(again->hash(), certificates[0]->hash());
    EXPECT_FALSE(again->isEqual(certificates[1]));
    EXPECT_EQ(SecCertificateCopySubjectSummary(again)->text(), "127.0.0.1");
    // Creation has no status code to return, so bytes that are no certificate and missing data
    // both show as a null result.
    EXPECT_FALSE(SecCertificateCreateWithData(NSData::dataWithString("garbage")));
    EXPECT_FALSE(SecCertificateCreateWithData(nullptr));
}

struct TrustCase {
    const char* name;
    const char* chain;
    const char* anchors;  // nullptr: the default verify paths
    const char* host;     // nullptr: basic X.509 policy
    // Unspecified is the good outcome: the chain verified and no user setting decided it.
    // RecoverableTrustFailure is the refusal.
    SecTrustResultType expected;
};

// Names the case in test listings (instead of a dump of its bytes).
void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.name; }

class SecurityTrust : public ::testing::TestWithParam<TrustCase> {};

TEST_P(SecurityTrust, Evaluation) {
    const TrustCase& c = GetParam();
    // OpenSSL takes its default verify paths from these two variables. Pointing them at the test
    // CA and at a folder that isn't there keeps the machine's own roots out of the result. Both
    // objects must live until the evaluation is done.
    ScopedEnvironment verifyPath("SSL_CERT_FILE", TestPKI::path("ca.pem").c_str());
    ScopedEnvironment verifyFolder("SSL_CERT_DIR", "/nonexistent");
    auto chain = certificatesIn(c.chain);
    SecTrustRef trust;
    // With a host, the server policy also checks the certificate's name and its use as a server.
    // Without one, only the basic chain rules apply.
    id policy = c.host ? SecPolicyCreateSSL(true, NSStr(c.host)) : SecPolicyCreateBasicX509();
    ASSERT_EQ(SecTrustCreateWithCertificates(NSArray::arrayWithObjects({chain.begin(), chain.end()}), policy, &trust),
              errSecSuccess);
    // Anchors have to be set before the evaluation below. The cases without them rely on the
    // default paths.
    if (c.anchors) {
        auto anchors = certificatesIn(c.anchors);
        ASSERT_EQ(SecTrustSetAnchorCertificates(trust, NSArray::arrayWithObjects({anchors.begin(), anchors.end()})),
                  errSecSuccess);
    }
    // No case expects Invalid, so an evaluation that returned success without writing a result
    // would fail the comparison.
    SecTrustResultType result = kSecTrustResultInvalid;
    // The status says that the evaluation ran, not that the chain is trusted: the refused chains
    // return success here too, and their verdict is in the result.
    ASSERT_EQ(SecTrustEvaluate(trust, &result), errSecSuccess);
    EXPECT_EQ(result, c.expected) << trust->failureReason();
}

// Several rows work as pairs. The untrusted-server.pem chain fails by default and passes with
// other-ca.pem as its anchor, while server.pem passes by default and fails with that same anchor,
// so set anchors replace the defaults. The client chain passes the basic policy but not the server
// one. The names become parts of test names, so they must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Chains, SecurityTrust,
    testing::Values(
        TrustCase{"DefaultPaths", "server.pem", nullptr, "127.0.0.1", kSecTrustResultUnspecified},
        TrustCase{"DefaultPathsByName", "server.pem", nullptr, "localhost", kSecTrustResultUnspecified},
        TrustCase{"WrongHost", "server.pem", nullptr, "elsewhere.invalid", kSecTrustResultRecoverableTrustFailure},
        TrustCase{"WrongHostCertificate", "wrong-host-server.pem", nullptr, "127.0.0.1",
                  kSecTrustResultRecoverableTrustFailure},
        TrustCase{"UnknownAuthority", "untrusted-server.pem", nullptr, "127.0.0.1",
                  kSecTrustResultRecoverableTrustFailure},
        TrustCase{"OwnAnchor", "untrusted-server.pem", "other-ca.pem", "127.0.0.1", kSecTrustResultUnspecified},
        TrustCase{"OwnAnchorReplacesTheDefault", "server.pem", "other-ca.pem", "127.0.0.1",
                  kSecTrustResultRecoverableTrustFailure},
        TrustCase{"ClientChainBasic", "client.pem", nullptr, nullptr, kSecTrustResultUnspecified},
        TrustCase{"ClientAsServer", "client.pem", nullptr, "127.0.0.1", kSecTrustResultRecoverableTrustFailure}),
    [](const testing::TestParamInfo<TrustCase>& info) { return std::string(info.param.name); });

TEST(SecurityTrustArguments, NothingToEvaluateIsAParameterError) {
    SecTrustRef trust;
    // An empty array and an object that is no array are refused alike when the trust is created.
    EXPECT_EQ(SecTrustCreateWithCertificates(NSArray::array(), nullptr, &trust), errSecParam);
    EXPECT_EQ(SecTrustCreateWithCertificates(NSStr("no certificate"), nullptr, &trust), errSecParam);
    SecTrustResultType result;
    EXPECT_EQ(SecTrustEvaluate(nullptr, &result), errSecParam);
    EXPECT_FALSE(SecTrustGetCertificateAtIndex(nullptr, 0));
}

}  // namespace
