// Operations against a TLS server on 127.0.0.1 that trusts the test
// authority: the default server-trust handling, and a client certificate
// given through the challenge block to a server that demands one.
#include <gtest/gtest.h>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSError.h"
#include "FoundationNetworking/NSURLAuthenticationChallenge.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLError.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "Loading.h"
#include "NKNetworking/NKHTTPRequestOperation.h"
#include "Security/SecIdentity.h"
#include "Security/SecImportExport.h"
#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"
#include "TestSupport/TestIdentity.h"

namespace {

// Runs request operations against a local TLS server to check which server certificates are
// accepted when no block is set, and how the two authentication blocks supply or withhold a client
// certificate. The fixture points the trust settings at the test authority before a test body
// starts, and drains the main run loop before and after it so that leftover work stays out of the
// next test. Each round builds its own server and operation, sets any blocks before the start, and
// runs the loop until the operation finishes.
class OperationTLS : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
    ScopedEnvironment trusted{"SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()};
    // OpenSSL also looks for authorities in this folder, so naming one that does not exist leaves
    // the file above as the only source of trust.
    ScopedEnvironment noFolder{"SSL_CERT_DIR", "/nonexistent"};
};

TEST_F(OperationTLS, WithoutBlocksTheServerIsJudgedByTheDefaultTrust) {
    struct Case {
        const char* certificate;
        long code;  // 0: loaded
    };
    for (const Case& c : {Case{"server", 0}, Case{"untrusted-server", NSURLErrorServerCertificateUntrusted}}) {
        SCOPED_TRACE(c.certificate);
        TestServer server({.tls = true, .certificate = c.certificate});
        server.answer("/secure", TestAnswer().withBody("secret"));
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(server.url("/secure")));
        operation->start();
        runUntilFinished(operation);
        if (c.code == 0) {
            EXPECT_FALSE(operation->error());
            EXPECT_EQ(operation->responseString()->text(), "secret");
        } else {
            // Fatal, because the next line dereferences the error.
            ASSERT_TRUE(operation->error());
            EXPECT_EQ(operation->error()->code(), c.code);
        }
    }
}

TEST_F(OperationTLS, TheChallengeBlockAnswersAServerThatDemandsAClientCertificate) {
    // The cast is needed: the braced list must have one element type, and a bare nullptr would not
    // match const char*.
    for (const char* identityName : {"client", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(identityName ? identityName : "none");
        // A server of its own each time: a connection that showed a certificate may be kept for later loads.
        TestServer server({.tls = true, .clientCertificates = TestClientCertificates::Required});
        server.answer("/client", TestAnswer().withBody("known"));
        SecIdentityRef identity = identityName ? importTestIdentity(identityName) : nullptr;
        auto operation = std::make_shared<NKHTTPRequestOperation>(requestFor(server.url("/client")));
        std::vector<std::string> methods;
        operation->setAuthenticationAgainstProtectionSpaceBlock(
            [&](const auto&, const std::shared_ptr<NSURLProtectionSpace>& space) {
                methods.push_back(space->authenticationMethod()->text());
                // The challenge block below never looks at the method, so this answer is what
                // limits it to client certificates; a server-trust space gets false.
                return space->authenticationMethod()->text() == NSURLAuthenticationMethodClientCertificate;
            });
        operation->setAuthenticationChallengeBlock(
            [identity](const auto&, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
                if (identity)
                    challenge->sender()->useCredential(
                        NSURLCredential::credentialWithIdentity(identity, nullptr, NSURLCredentialPersistence::None),
                        challenge);
                else
                    challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
            });
        operation->start();
        runUntilFinished(operation);
        // Searched rather than compared whole, since the block may be asked about other methods
        // too. It must be asked in both rounds, with or without an identity.
        EXPECT_NE(std::find(methods.begin(), methods.end(), NSURLAuthenticationMethodClientCertificate), methods.end());
        if (identity) {
            EXPECT_FALSE(operation->error());
            EXPECT_EQ(operation->responseString()->text(), "known");
            auto seen = server.waitForRequest(1);
            ASSERT_TRUE(seen);
            // The subject as the server saw it proves that the certificate really travelled, which
            // a successful load alone would not show.
            EXPECT_EQ(seen->clientCertificateSubject, "CN=Wayminder Test Client,O=Wayminder Tests");
        } else {
            ASSERT_TRUE(operation->error());
            EXPECT_EQ(operation->error()->code(), NSURLErrorClientCertificateRequired);
        }
    }
}

}  // namespace
