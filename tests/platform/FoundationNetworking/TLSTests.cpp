// Challenges from the TLS handshake: server trust (default evaluation on the
// verify paths, the delegate accepting or refusing) and client certificates
// under TLS 1.2 and 1.3.
#include <gtest/gtest.h>

#include "Foundation/NSArray.h"
#include "Foundation/NSDictionary.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLCredentialStorage.h"
#include "FoundationNetworking/NSURLError.h"
#include "RecordingDelegate.h"
#include "Security/SecIdentity.h"
#include "Security/SecImportExport.h"
#include "Security/SecTrust.h"
#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"
#include "TestSupport/Environment.h"
#include "TestSupport/TestIdentity.h"

namespace {

// Fixture for loads against a local TLS server whose certificate the client must judge. The trust
// settings live in environment variables held by members, so they are in force before SetUp runs
// and last until after TearDown. Tests build a server, load a URL through a RecordingDelegate and
// compare its data, error and events with what the server saw. The parameterized client
// certificate tests derive from it to get the same trust settings.
class TLS : public ::testing::Test {
protected:
    void SetUp() override { drainMainRunLoop(); }
    void TearDown() override { drainMainRunLoop(); }
    // The test authority is the one trusted authority of the default evaluation.
    ScopedEnvironment trusted{"SSL_CERT_FILE", TestPKI::path("ca.pem").c_str()};
    // OpenSSL also looks up authorities in this directory; pointing it at a missing path keeps the
    // machine's own certificates from changing the results.
    ScopedEnvironment noFolder{"SSL_CERT_DIR", "/nonexistent"};
};

// Runs without delegate answers: one load that must pass, two with a bad server certificate, and
// one where the authority itself is swapped.
TEST_F(TLS, TheDefaultEvaluationTrustsTheVerifyPaths) {
    TestServer server({.tls = true});
    server.answer("/secure", TestAnswer().withBody("secret"));
    auto delegate = std::make_shared<RecordingDelegate>();
    load(requestFor(server.url("/secure")), delegate);
    EXPECT_EQ(delegate->data, "secret");
    // The delegate is asked about the space, then the connection evaluates by itself.
    EXPECT_EQ(delegate->events[1], "can-authenticate NSURLAuthenticationMethodServerTrust");
    // canAuthenticate is unset, so the question got "not implemented" and no challenge followed;
    // the load above passed on the default evaluation alone.
    EXPECT_TRUE(delegate->challenges.empty());

    // An unknown issuer and a certificate for another host are separate checks in the evaluation,
    // yet both must surface as the same error code.
    for (const char* certificate : {"untrusted-server", "wrong-host-server"}) {
        SCOPED_TRACE(certificate);
        TestServer refused({.tls = true, .certificate = certificate});
        refused.answer("/secure", TestAnswer().withBody("secret"));
        auto failing = std::make_shared<RecordingDelegate>();
        load(requestFor(refused.url("/secure")), failing);
        // A fatal check, because the lines below dereference the error.
        ASSERT_TRUE(failing->error);
        EXPECT_EQ(failing->error->code(), NSURLErrorServerCertificateUntrusted);
        EXPECT_EQ(
            as<NSString>(failing->error->userInfo()->objectForKey(std::string_view(NSURLErrorFailingURLStringErrorKey)))
                ->text(),
            refused.url("/secure"));
        // The refusal must come during the handshake, before the HTTP request with its path and
        // headers is sent.
        EXPECT_EQ(refused.requestCount(), 0u);
    }

    // Another authority on the verify path: a new connection to the test server is refused.
    ScopedEnvironment other("SSL_CERT_FILE", TestPKI::path("other-ca.pem").c_str());
    // A second server, so that no connection kept open from the first load can be reused and skip
    // the evaluation. It has no answer registered because the handshake is expected to fail first.
    TestServer fresh({.tls = true});
    auto untrusting = std::make_shared<RecordingDelegate>();
    load(requestFor(fresh.url("/secure")), untrusting);
    ASSERT_TRUE(untrusting->error);
    EXPECT_EQ(untrusting->error->code(), NSURLErrorServerCertificateUntrusted);
}

// One server with an untrusted certificate is loaded once per possible answer. The default
// evaluation would refuse it, so a successful load can only come from the delegate's decision.
TEST_F(TLS, TheDelegateDecidesAboutServerTrust) {
    TestServer server({.tls = true, .certificate = "untrusted-server"});
    server.answer("/secure", TestAnswer().withBody("secret"));
    auto identity = importTestIdentity("client");
    struct Case {
        const char* name;
        std::function<void(const std::shared_ptr<NSURLAuthenticationChallenge>&)> answer;
        long error;  // 0: loaded
    };
    // The accepting case comes first on purpose for what follows: the later cases use the same
    // server and must still be challenged, so an accepted trust may not carry over to the next
    // load.
    std::vector<Case> cases{
        {"trust accepted",
         [](const auto& challenge) {
             auto trust = challenge->protectionSpace()->serverTrust();
             // The trust must hold two certificates, not just the server's own.
             EXPECT_EQ(SecTrustGetCertificateCount(trust), 2);
             // Accepting means handing the challenge's own trust back, wrapped in a credential.
             challenge->sender()->useCredential(NSURLCredential::credentialForTrust(trust), challenge);
         },
         0},
        {"cancelled", [](const auto& challenge) { challenge->sender()->cancelAuthenticationChallenge(challenge); },
         NSURLErrorUserCancelledAuthentication},
        {"without credential",
         [](const auto& challenge) {
             // Declining to decide falls back to the default evaluation, hence the same code as in
             // the test without a delegate answer, and not the cancelled one.
             challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
         },
         NSURLErrorServerCertificateUntrusted},
        {"an identity is no trust",
         [identity](const auto& challenge) {
             // A credential of the wrong kind must not count as acceptance; the outcome is the
             // same as with no credential.
             challenge->sender()->useCredential(
                 NSURLCredential::credentialWithIdentity(identity, nullptr, NSURLCredentialPersistence::Permanent),
                 challenge);
         },
         NSURLErrorServerCertificateUntrusted},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<RecordingDelegate>();
        // Without a true here the delegate would get no challenge, and c.answer would never run.
        delegate->canAuthenticate = [](const auto&) { return true; };
        delegate->onChallenge = c.answer;
        load(requestFor(server.url("/secure")), delegate);
        // Exactly one: a refusal must not lead to a second challenge. It also guards the index
        // below.
        ASSERT_EQ(delegate->challenges.size(), 1u);
        auto space = delegate->challenges[0]->protectionSpace();
        EXPECT_EQ(space->host()->text(), "127.0.0.1");
        EXPECT_EQ(space->port(), server.port());
        EXPECT_EQ(space->protocol()->text(), "https");
        if (c.error == 0) {
            EXPECT_EQ(delegate->data, "secret");
        } else {
            ASSERT_TRUE(delegate->error);
            EXPECT_EQ(delegate->error->code(), c.error);
        }
    }
}

// The handler returns at once and the credential arrives from a second thread, so the load has to
// stay suspended between the challenge and its answer while the run loop keeps going.
TEST_F(TLS, AnAnswerFromAnotherThreadLaterIsWaitedFor) {
    TestServer server({.tls = true, .certificate = "untrusted-server"});
    server.answer("/secure", TestAnswer().withBody("late trust"));
    auto delegate = std::make_shared<RecordingDelegate>();
    delegate->canAuthenticate = [](const auto&) { return true; };
    // Declared outside the handler so that it outlives the callback and can be joined after the
    // load.
    std::thread answering;
    delegate->onChallenge = [&](const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
        // The challenge is captured by value: the shared pointer keeps it alive on the thread,
        // while the handler's reference may be gone by then.
        answering = std::thread([challenge] {
            challenge->sender()->useCredential(
                NSURLCredential::credentialForTrust(challenge->protectionSpace()->serverTrust()), challenge);
        });
    };
    load(requestFor(server.url("/secure")), delegate);
    // A std::thread that is still joinable when destroyed terminates the program, so the join has
    // to precede the end of the test.
    answering.join();
    EXPECT_EQ(delegate->data, "late trust");
}

// One row of the table below: what the server demands, what the client offers, and how the load
// must end.
struct ClientCase {
    const char* name;
    TestClientCertificates policy;
    const char* identity;  // nullptr: the delegate goes on without a certificate
    long error;            // 0: served
};

// Names the case in test listings (instead of a dump of its bytes).
void PrintTo(const ClientCase& c, std::ostream* os) { *os << c.name; }

class TLSClientCertificates : public TLS, public ::testing::WithParamInterface<ClientCase> {};

// Runs each row under both protocol versions and expects the same result. The versions differ in
// timing: in TLS 1.3 the client may finish its side of the handshake before the server has judged
// the certificate, so a rejection can arrive later than in TLS 1.2, but must still be reported
// with its own code.
TEST_P(TLSClientCertificates, RefusalsReachTheCallerWithTheirCode) {
    const ClientCase& c = GetParam();
    // 0x0303 is the protocol number of TLS 1.2 and caps the server there; 0 sets no cap, which the
    // trace labels as TLS 1.3.
    for (int version : {0x0303, 0}) {
        SCOPED_TRACE(version ? "TLS 1.2" : "TLS 1.3");
        TestServer server({.tls = true, .clientCertificates = c.policy, .maxTLSVersion = version});
        server.answer("/client", TestAnswer().withBody("known"));
        SecIdentityRef identity = c.identity ? importTestIdentity(c.identity) : nullptr;
        auto delegate = std::make_shared<RecordingDelegate>();
        // True for every space, so the server trust question becomes a challenge as well and the
        // handler below sees both kinds.
        delegate->canAuthenticate = [](const auto&) { return true; };
        delegate->onChallenge = [identity](const std::shared_ptr<NSURLAuthenticationChallenge>& challenge) {
            auto method = challenge->protectionSpace()->authenticationMethod()->text();
            // Server trust challenges take the else branch even when there is an identity; going
            // on without a credential leaves them to the default evaluation, which accepts this
            // server's certificate.
            if (method == NSURLAuthenticationMethodClientCertificate && identity)
                challenge->sender()->useCredential(
                    NSURLCredential::credentialWithIdentity(identity, nullptr, NSURLCredentialPersistence::Permanent),
                    challenge);
            else
                challenge->sender()->continueWithoutCredentialForAuthenticationChallenge(challenge);
        };
        load(requestFor(server.url("/client")), delegate);
        // The text must match what RecordingDelegate records: "challenge ", the method, a space
        // and the failure count. The 0 asks for a first attempt.
        bool asked = std::any_of(delegate->events.begin(), delegate->events.end(), [](const std::string& event) {
            return event == "challenge NSURLAuthenticationMethodClientCertificate 0";
        });
        // A server that merely requests a certificate must cause the challenge too, not just one
        // that requires it.
        EXPECT_EQ(asked, c.policy != TestClientCertificates::None);
        if (c.error == 0) {
            EXPECT_EQ(delegate->data, "known");
            auto seen = server.waitForRequest(1);
            ASSERT_TRUE(seen);
            // A subject is expected only if the client had an identity and the server asked.
            // NotAsked has the identity "client" but policy None, so its subject must be empty; so
            // must that of RequestedAndMissing, which has no identity.
            EXPECT_EQ(seen->clientCertificateSubject, c.identity && c.policy != TestClientCertificates::None
                                                          ? "CN=Wayminder Test Client,O=Wayminder Tests"
                                                          : "");
        } else {
            // The status printed on failure tells whether the load unexpectedly got an HTTP
            // answer; 0 means there was none.
            ASSERT_TRUE(delegate->error) << delegate->statusCode();
            EXPECT_EQ(delegate->error->code(), c.error);
            // Holds for both versions: a refused client must not get a request counted by the
            // server.
            EXPECT_EQ(server.requestCount(), 0u);
        }
    }
}

// The two Requested rows show the difference that matters: sending nothing is served, while
// sending a certificate from another authority is refused even though none was required. The name
// becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Policies, TLSClientCertificates,
                         testing::Values(ClientCase{"NotAsked", TestClientCertificates::None, "client", 0},
                                         ClientCase{"RequiredAndGiven", TestClientCertificates::Required, "client", 0},
                                         ClientCase{"RequiredFromAnotherAuthority", TestClientCertificates::Required,
                                                    "untrusted-client", NSURLErrorClientCertificateRejected},
                                         ClientCase{"RequiredAndMissing", TestClientCertificates::Required, nullptr,
                                                    NSURLErrorClientCertificateRequired},
                                         ClientCase{"RequestedAndMissing", TestClientCertificates::Requested, nullptr,
                                                    0},
                                         ClientCase{"RequestedFromAnotherAuthority", TestClientCertificates::Requested,
                                                    "untrusted-client", NSURLErrorClientCertificateRejected}),
                         [](const testing::TestParamInfo<ClientCase>& info) { return std::string(info.param.name); });

// The same server is loaded twice. The first load has no identity to offer and fails; the second
// succeeds once a default credential is stored for the server's protection space.
TEST_F(TLS, WithoutADelegateAnswerTheStoredDefaultIdentityIsSent) {
    TestServer server({.tls = true, .clientCertificates = TestClientCertificates::Required});
    server.answer("/client", TestAnswer().withBody("known"));
    auto missing = std::make_shared<RecordingDelegate>();
    // This delegate has no answer functions set, so the client certificate question falls to the
    // default handling, which finds nothing stored.
    load(requestFor(server.url("/client")), missing);
    ASSERT_TRUE(missing->error);
    EXPECT_EQ(missing->error->code(), NSURLErrorClientCertificateRequired);

    // Describes the space the connection will look up: the host, port and protocol of the server's
    // URL and the client certificate method. A mismatch in one of them would leave the credential
    // unfound.
    auto space = std::make_shared<NSURLProtectionSpace>("127.0.0.1", server.port(), NSURLProtectionSpaceHTTPS, "",
                                                        NSURLAuthenticationMethodClientCertificate);
    auto storage = NSURLCredentialStorage::sharedCredentialStorage();
    auto credential = NSURLCredential::credentialWithIdentity(importTestIdentity("client"), nullptr,
                                                              NSURLCredentialPersistence::ForSession);
    storage->setDefaultCredential(credential, space);
    std::shared_ptr<NSError> error;
    // No delegate takes part here, so the identity can only come from the credential storage.
    auto data = NSURLConnection::sendSynchronousRequest(requestFor(server.url("/client")), nullptr, &error);
    // Removed before the checks, because a failing ASSERT leaves the test at once and the shared
    // storage would keep the identity for later tests.
    storage->removeCredential(credential, space);
    // The message is evaluated only when data is null, so error is not dereferenced after a
    // successful load.
    ASSERT_TRUE(data) << error->descriptionText();
    EXPECT_EQ(server.waitForRequest(1)->clientCertificateSubject, "CN=Wayminder Test Client,O=Wayminder Tests");
}

}  // namespace
