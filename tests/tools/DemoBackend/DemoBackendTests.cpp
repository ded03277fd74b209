// The demo apps API against cpp-httplib's own TLS client, so that these tests
// do not depend on the app's URL loading: who gets through the handshake and
// the Basic credential, how path segments are read and what the answers hold.
#include "DemoClient.h"

namespace {

using nlohmann::json;

// Checks who gets through to the demo API and how it reads what they send. Refusals come in
// layers: a wrong certificate gets no HTTP response, a wrong credential a 401, an unknown path or
// broken escape a 404 or 400, and bad input a negative code inside the envelope. The helper get
// makes a new client for each request, so each one goes through its own handshake under the policy
// then in force. Tests also read the backend's request log, which refused handshakes do not reach.
const char* const kCredential = kDemoCredential;

std::unique_ptr<httplib::SSLClient> clientFor(const DemoBackend& backend, const char* identity) {
    return demoClientFor(backend, identity);
}

// A null authorization sends no header at all, which is a different case from a wrong one; a null
// identity offers no certificate.
httplib::Result get(const DemoBackend& backend, const std::string& target, const char* authorization = kCredential,
                    const char* identity = "Certificates-Prod-New") {
    httplib::Headers headers;
    if (authorization) headers.emplace("Authorization", authorization);
    return clientFor(backend, identity)->Get(target, headers);
}

json envelopeOf(const httplib::Result& result) { return demoEnvelopeOf(result); }

// One row of the policy table. The name becomes part of the test's name, so GoogleTest needs it to
// be unique and made of letters, digits and underscores.
struct CertificateCase {
    const char* name;
    DemoClientCertificates policy;
    const char* identity;  // nullptr: none offered
    bool served;
};

class DemoBackendCertificates : public testing::TestWithParam<CertificateCase> {};

TEST_P(DemoBackendCertificates, HandshakeFollowsThePolicy) {
    const auto& c = GetParam();
    DemoBackend backend({.clientCertificates = c.policy});
    auto result = get(backend, "/V1/Config/Echo/x", kCredential, c.identity);
    if (c.served) {
        EXPECT_EQ(envelopeOf(result).value("InputEchoed", ""), "x");
        // ASSERT rather than EXPECT, because the next line reads element 0.
        ASSERT_EQ(backend.requests().size(), 1u);
        EXPECT_NE(backend.requests()[0].clientCertificateSubject.find("Wayminder App Client"), std::string::npos);
    } else {
        // No response and a response other than 200 both pass; the empty log below shows that no
        // request was taken in.
        EXPECT_FALSE(result && result->status == 200);
        EXPECT_TRUE(backend.requests().empty());
    }
}

// The deprecated certificate separates Both from NewOnly. Under None even the new one is refused,
// so that policy shuts out the API's callers altogether.
INSTANTIATE_TEST_SUITE_P(
    Policies, DemoBackendCertificates,
    testing::Values(
        CertificateCase{"BothNew", DemoClientCertificates::Both, "Certificates-Prod-New", true},
        CertificateCase{"BothDeprecated", DemoClientCertificates::Both, "Certificates-Prod-Deprecated", true},
        CertificateCase{"BothWithout", DemoClientCertificates::Both, nullptr, false},
        CertificateCase{"BothForeign", DemoClientCertificates::Both, "untrusted-client", false},
        CertificateCase{"BothForeignApp", DemoClientCertificates::Both, "Certificates-Foreign", false},
        CertificateCase{"NewOnlyNew", DemoClientCertificates::NewOnly, "Certificates-Prod-New", true},
        CertificateCase{"NewOnlyDeprecated", DemoClientCertificates::NewOnly, "Certificates-Prod-Deprecated", false},
        CertificateCase{"NoneNew", DemoClientCertificates::None, "Certificates-Prod-New", false}),
    [](const testing::TestParamInfo<CertificateCase>& info) { return std::string(info.param.name); });

// The image views offer no client certificate: the picture listener serves
// them the pictures (and nothing else), the API's listener still refuses them.
TEST(DemoBackendPictures, ServedWithoutClientCertificateOnTheirOwnListenerOnly) {
    DemoBackend backend;
    httplib::SSLClient pictures("127.0.0.1", backend.pictureServer().port());
    pictures.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
    pictures.enable_server_certificate_verification(true);
    auto banner = pictures.Get("/images/banner1.png");
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->status, 200);
    EXPECT_EQ(banner->get_header_value("Content-Type"), "image/png");
    // The same picture fetched from the API's listener, with certificate and credential, has to be
    // byte for byte equal.
    EXPECT_EQ(banner->body, get(backend, "/images/banner1.png")->body);
    auto api = pictures.Get("/V1/Config/Echo/x", httplib::Headers{{"Authorization", kCredential}});
    ASSERT_TRUE(api);
    EXPECT_EQ(api->status, 404);
    // The picture and the refused API call: a 404 is logged too, while the request to the API's
    // listener is not counted here.
    ASSERT_EQ(backend.pictureServer().requests().size(), 2u);

    // Without a certificate the handshake already fails, so there is no 401 to read for the
    // missing credential.
    EXPECT_FALSE(get(backend, "/images/banner1.png", nullptr, nullptr));
    backend.clearRequests();
    EXPECT_TRUE(backend.pictureServer().requests().empty());
}

TEST(DemoBackendPolicy, ChangesWhileRunningAndIsNamedOnTheCommandLine) {
    DemoBackend backend;
    // A Result is true as soon as any HTTP response arrived, so these lines test the handshake and
    // not the status.
    EXPECT_TRUE(get(backend, "/V1/Config/Echo/x", kCredential, "Certificates-Prod-Deprecated"));
    backend.setClientCertificates(DemoClientCertificates::NewOnly);
    EXPECT_FALSE(get(backend, "/V1/Config/Echo/x", kCredential, "Certificates-Prod-Deprecated"));
    EXPECT_TRUE(get(backend, "/V1/Config/Echo/x", kCredential, "Certificates-Prod-New"));

    EXPECT_EQ(demoClientCertificatesNamed("both"), DemoClientCertificates::Both);
    EXPECT_EQ(demoClientCertificatesNamed("new-only"), DemoClientCertificates::NewOnly);
    EXPECT_EQ(demoClientCertificatesNamed("none"), DemoClientCertificates::None);
    // The names are matched with their case.
    EXPECT_EQ(demoClientCertificatesNamed("New-Only"), std::nullopt);
}

TEST(DemoBackendCredential, AnythingButTheAppsBasicCredentialGets401WithoutEnvelope) {
    DemoBackend backend;
    struct Case {
        const char* authorization;
        int status;
    } cases[] = {
        {nullptr, 401},
        {"Basic Y2FyZ29VaTp3cm9uZw==", 401},  // "cargoUi:wrong"
        {"Bearer Y2FyZ29VaTpUb2gzcnV2YQ==", 401},
        {"Basic Y2FyZ29VaTpUb2gzcnV2YQ==x", 401},
        {kCredential, 200},
        // The redirect rule adds the value beside the one the request already has.
        {"Basic Y2FyZ29VaTp3cm9uZw==, Basic Y2FyZ29VaTpUb2gzcnV2YQ==", 200},
        {"Basic Y2FyZ29VaTpUb2gzcnV2YQ==,Basic Y2FyZ29VaTpUb2gzcnV2YQ==", 200},
    };
    // The whole value has to match: the right token after "Bearer", or with one letter added, gets
    // 401. In a comma-separated list one right credential is enough, with or without a space after
    // the comma.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.authorization ? c.authorization : "(none)");
        auto result = get(backend, "/V1/Config/Echo/x", c.authorization);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        // A 401 carries no envelope, so the word "Result" must not occur in its body.
        if (c.status == 401) {
            EXPECT_EQ(result->body.find("Result"), std::string::npos);
        }
    }
}

TEST(DemoBackendPaths, EverySegmentIsDecodedOnItsOwn) {
    DemoBackend backend;
    struct Case {
        const char* target;
        // The text expected after decoding. "+" stays "+", because turning it into a space belongs
        // to form data and not to paths, and the query is no part of the segment. The UTF-8
        // letters are written as bytes.
        const char* echoed;
    } cases[] = {
        {"/V1/Config/Echo/plain", "plain"},     {"/V1/Config/Echo/a%2Fb", "a/b"},
        {"/V1/Config/Echo/a%3Fb%23c", "a?b#c"}, {"/V1/Config/Echo/van%20Dyke", "van Dyke"},
        {"/V1/Config/Echo/a+b", "a+b"},         {"/V1/Config/Echo/%C3%98stb%C3%B8", "\xC3\x98stb\xC3\xB8"},
        {"/V1/Config/Echo/x?ignored=1", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // "?" is none of the expected texts, so an answer without the field fails too.
        EXPECT_EQ(envelopeOf(get(backend, c.target)).value("InputEchoed", "?"), c.echoed);
    }
    auto log = backend.requests();
    // One log entry for each case, in order, which makes index 1 the "a%2Fb" request. The log
    // keeps the target as it was sent, before decoding.
    ASSERT_EQ(log.size(), std::size(cases));
    EXPECT_EQ(log[1].target, "/V1/Config/Echo/a%2Fb");

    // Not one text: an escaped "/" was decoded as a separator, or nothing was given.
    for (const char* target : {"/V1/Config/Echo/a/b", "/V1/Config/Echo"}) {
        SCOPED_TRACE(target);
        // The endpoint is known but has the wrong number of segments, so the refusal is a negative
        // code in an envelope, not a 404. A missing code reads as 0 and fails.
        EXPECT_LT(envelopeOf(get(backend, target))["Result"].value("Code", 0), 0);
    }
}

TEST(DemoBackendPaths, UnknownEndpointsAndBrokenEscapesAreHTTPErrors) {
    DemoBackend backend;
    // "%zz" has no hex digits and "%4" ends after one, so neither can be decoded: 400. The others
    // are paths that no endpoint has: 404.
    for (auto [target, status] :
         {std::pair{"/V1/Config/Nothing", 404}, std::pair{"/V2/Config/Echo/x", 404}, std::pair{"/V1", 404},
          std::pair{"/V1/Config/Echo/%zz", 400}, std::pair{"/V1/Config/Echo/%4", 400}}) {
        SCOPED_TRACE(target);
        auto result = get(backend, target);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, status);
    }
}

TEST(DemoBackendEcho, PostEchoesTheInputAndRefusesABodyThatIsNoObject) {
    DemoBackend backend;
    auto client = clientFor(backend, "Certificates-Prod-New");
    httplib::Headers headers{{"Authorization", kCredential}};
    struct Case {
        const char* body;
        int code;
        // nullptr means that the answer must not contain the field at all.
        const char* echoed;
    } cases[] = {
        {R"({"input":"hello there","latitude":"1.000000","longitude":"2.000000"})", 0, "hello there"},
        {R"({"input":""})", 0, ""},
        {R"({"input":12})", -1, nullptr},
        {R"({})", -1, nullptr},
        {R"(["input"])", -1, nullptr},
        {R"({"input":)", -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The refused bodies cover a number as input, no input, an array and JSON that breaks off.
        // The extra coordinates in the first case do no harm.
        auto body = envelopeOf(client->Post("/V1/Config/EchoPost", headers, c.body, "application/json"));
        // 99 is none of the expected codes, so an envelope without a code fails.
        EXPECT_EQ(body["Result"].value("Code", 99), c.code);
        if (c.echoed) {
            EXPECT_EQ(body.value("InputEchoed", "?"), c.echoed);
        } else {
            EXPECT_FALSE(body.contains("InputEchoed"));
        }
        if (c.code < 0) {
            EXPECT_FALSE(body["Result"].value("Description", "").empty());
        }
    }
}

TEST(DemoBackendScripting, AScriptedAnswerReplacesTheEndpoint) {
    DemoBackend backend;
    // Set on the server for one exact path, unlike backend.script, which names an endpoint for any
    // segments after it. So ".../y" below still reaches the endpoint.
    backend.server().answer("/V1/Config/Echo/x", TestAnswer().withStatus(500).withBody("broken"));
    auto scripted = get(backend, "/V1/Config/Echo/x");
    ASSERT_TRUE(scripted);
    EXPECT_EQ(scripted->status, 500);
    EXPECT_EQ(scripted->body, "broken");
    EXPECT_EQ(envelopeOf(get(backend, "/V1/Config/Echo/y")).value("InputEchoed", ""), "y");
}

}  // namespace
