// The test server against cpp-httplib's client: scripted answers, the request
// log, held answers, broken answers and the TLS client-certificate policies.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "TestPKI/TestPKI.h"
#include "TestServer/TestServer.h"

namespace {

std::string gzip(const std::string& text) {
    z_stream stream{};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::string gunzip(const std::string& bytes) {
    z_stream stream{};
    inflateInit2(&stream, 31);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

httplib::Client plainClient(const TestServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    client.set_decompress(false);
    client.set_read_timeout(10, 0);
    return client;
}

TEST(TestServerPlain, AnswersOnAChosenPortAndLogsTheRequestAsSent) {
    TestServer server;
    server.answer("/a b", TestAnswer()
                              .withStatus(201)
                              .withHeader("Content-Type", "text/plain")
                              .withHeader("X-One", "1")
                              .withBody("hello"));
    EXPECT_GT(server.port(), 0);
    EXPECT_EQ(server.baseURL(), "http://127.0.0.1:" + std::to_string(server.port()));

    auto client = plainClient(server);
    auto result = client.Post("/a%20b?q=%2F&x=1", httplib::Headers{{"X-Test", "yes"}}, "payload", "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 201);
    EXPECT_EQ(result->body, "hello");
    EXPECT_EQ(result->get_header_value("X-One"), "1");
    EXPECT_EQ(result->get_header_value("Content-Type"), "text/plain");

    auto request = server.waitForRequest(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    EXPECT_EQ(request->target, "/a%20b?q=%2F&x=1");
    EXPECT_EQ(request->path, "/a b");
    EXPECT_EQ(request->header("x-test"), "yes");
    EXPECT_EQ(request->body, "payload");
    EXPECT_EQ(request->inflatedBody, "payload");
    EXPECT_EQ(request->clientCertificateSubject, "");
    EXPECT_FALSE(server.waitForRequest(2, std::chrono::milliseconds(0)));
}

TEST(TestServerPlain, KeepsACompressedRequestBodyAndInflatesIt) {
    TestServer server;
    server.answer("/upload", TestAnswer().withStatus(204));
    auto client = plainClient(server);
    const std::string text(5000, 'x');
    auto result = client.Post("/upload", httplib::Headers{{"Content-Encoding", "gzip"}}, gzip(text), "text/plain");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 204);
    auto request = server.waitForRequest(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->body, gzip(text));
    EXPECT_EQ(request->inflatedBody, text);
    EXPECT_EQ(request->header("Content-Encoding"), "gzip");
}

TEST(TestServerPlain, ScriptedBodies) {
    TestServer server;
    const std::string body = "0123456789";
    server.answer("/chunked", TestAnswer().withBody(body).withChunks());
    server.answer("/gzip", TestAnswer().withBody(body).withGzip());
    server.answer("/large", TestAnswer().withBody(body).withSize(1'000'003));
    server.answer("/moved", TestAnswer().withRedirect("/elsewhere"));
    server.answer("/see", TestAnswer().withStatus(303).withRedirect("/other"));
    auto client = plainClient(server);

    auto chunked = client.Get("/chunked");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked->body, body);

    auto gzipped = client.Get("/gzip", httplib::Headers{{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(gzipped);
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(gzipped->body), body);

    auto large = client.Get("/large");
    ASSERT_TRUE(large);
    ASSERT_EQ(large->body.size(), 1'000'003u);
    EXPECT_EQ(large->body.substr(999'990), "0123456789012");

    auto moved = client.Get("/moved");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"), "/elsewhere");
    auto see = client.Get("/see");
    ASSERT_TRUE(see);
    EXPECT_EQ(see->status, 303);
    EXPECT_EQ(see->get_header_value("Location"), "/other");
}

TEST(TestServerPlain, RoutesAndTheFallback) {
    TestServer server;
    server.route("/echo", [](const TestRequest& request) {
        return TestAnswer().withHeader("Content-Type", "text/plain").withBody(request.method + " " + request.body);
    });
    auto client = plainClient(server);
    auto echoed = client.Put("/echo", "data", "text/plain");
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body, "PUT data");

    auto missing = client.Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    server.setFallback([](const TestRequest& request) { return TestAnswer().withBody("fallback " + request.path); });
    auto fallback = client.Get("/nothing");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->body, "fallback /nothing");
}

TEST(TestServerPlain, AHeldAnswerWaitsForTheTest) {
    TestServer server;
    server.answer("/held", TestAnswer().withBody("late").withHold());
    auto pending = std::async(std::launch::async, [&] {
        auto client = plainClient(server);
        auto result = client.Get("/held");
        return result ? result->body : std::string("failed");
    });
    ASSERT_TRUE(server.waitForRequest(1));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    server.release("/held");
    EXPECT_EQ(pending.get(), "late");
}

TEST(TestServerPlain, TellsTheObserverOfEachRequestBeforeItIsAnswered) {
    TestServer server;
    server.answer("/held", TestAnswer().withBody("late").withHold());
    server.answer("/quick", TestAnswer().withBody("now"));
    std::promise<TestRequest> first;
    std::atomic<int> observed{0};
    server.setRequestObserver([&](const TestRequest& request) {
        if (observed++ == 0) first.set_value(request);
    });
    auto pending = std::async(std::launch::async, [&] {
        auto client = plainClient(server);
        auto result = client.Post("/held?x=%2F", "data", "text/plain");
        return result ? result->body : std::string("failed");
    });
    auto told = first.get_future();
    ASSERT_EQ(told.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Told while the answer is still held.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    const TestRequest request = told.get();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/held?x=%2F");
    EXPECT_EQ(request.body, "data");
    EXPECT_EQ(request.header("Content-Type"), "text/plain");
    server.release("/held");
    EXPECT_EQ(pending.get(), "late");

    // Without an observer nobody is told; the log goes on.
    server.setRequestObserver(nullptr);
    auto client = plainClient(server);
    ASSERT_TRUE(client.Get("/quick"));
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(TestServerPlain, BrokenAnswersEndTheTransferWithAnError) {
    TestServer server;
    server.answer("/reset", TestAnswer().withBody(std::string(100000, 'r')).withResetAfter(1000));
    server.answer("/stall", TestAnswer().withBody(std::string(100, 's')).withStallAfter(10));
    auto client = plainClient(server);
    auto reset = client.Get("/reset");
    EXPECT_FALSE(reset);

    // The stall is counted once the headers and the first bytes are out; a real time-out, kept short.
    EXPECT_FALSE(server.waitUntilStalled("/stall", 1, std::chrono::milliseconds(0)));
    client.set_read_timeout(0, 200'000);
    std::string received;
    auto stalled = std::async(std::launch::async, [&] {
        return client.Get("/stall", [&](const char* data, std::size_t length) {
            received.append(data, length);
            return true;
        });
    });
    EXPECT_TRUE(server.waitUntilStalled("/stall"));
    EXPECT_FALSE(stalled.get());
    EXPECT_EQ(received, std::string(10, 's'));
    server.stop();
}

struct TLSCase {
    const char* name;
    TestClientCertificates policy;
    const char* identity;  // nullptr: no client certificate
    bool served;
    const char* subject;
};

// Names the case in test listings (instead of a dump of its bytes).
void PrintTo(const TLSCase& c, std::ostream* os) { *os << c.name; }

class TestServerTLS : public testing::TestWithParam<TLSCase> {};

TEST_P(TestServerTLS, ClientCertificatePolicy) {
    const TLSCase& c = GetParam();
    for (int version : {0x0303, 0}) {
        SCOPED_TRACE(version ? "TLS 1.2" : "TLS 1.3");
        TestServer server(
            {.tls = true, .certificate = "server", .clientCertificates = c.policy, .maxTLSVersion = version});
        server.answer("/secure", TestAnswer().withBody("secret"));
        std::unique_ptr<httplib::SSLClient> client;
        if (c.identity)
            client = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port(),
                                                          TestPKI::path(std::string(c.identity) + ".pem"),
                                                          TestPKI::path(std::string(c.identity) + "-key.pem"));
        else
            client = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
        client->set_ca_cert_path(TestPKI::path("ca.pem").c_str());
        client->enable_server_certificate_verification(true);
        auto result = client->Get("/secure");
        if (!c.served) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->body, "secret");
        auto request = server.waitForRequest(1);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->clientCertificateSubject, c.subject);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Policies, TestServerTLS,
    testing::Values(TLSCase{"NoneAsked", TestClientCertificates::None, nullptr, true, ""},
                    TLSCase{"NoneAskedOneGiven", TestClientCertificates::None, "client", true, ""},
                    TLSCase{"RequestedWithout", TestClientCertificates::Requested, nullptr, true, ""},
                    TLSCase{"RequestedGiven", TestClientCertificates::Requested, "client", true,
                            "CN=Wayminder Test Client,O=Wayminder Tests"},
                    TLSCase{"RequestedOtherAuthority", TestClientCertificates::Requested, "untrusted-client", false,
                            ""},
                    TLSCase{"RequiredWithout", TestClientCertificates::Required, nullptr, false, ""},
                    TLSCase{"RequiredGiven", TestClientCertificates::Required, "client", true,
                            "CN=Wayminder Test Client,O=Wayminder Tests"},
                    TLSCase{"RequiredOtherAuthority", TestClientCertificates::Required, "untrusted-client", false, ""}),
    [](const testing::TestParamInfo<TLSCase>& info) { return std::string(info.param.name); });

TEST(TestServerTLSCertificates, TheFilterRefusesTheClientCertificatesItNames) {
    for (int version : {0x0303, 0}) {
        SCOPED_TRACE(version ? "TLS 1.2" : "TLS 1.3");
        std::vector<std::string> asked;
        std::mutex mutex;
        TestServer server({.tls = true,
                           .clientCertificates = TestClientCertificates::Required,
                           .maxTLSVersion = version,
                           .acceptClientCertificate = [&](const std::string& subject) {
                               std::lock_guard<std::mutex> lock(mutex);
                               asked.push_back(subject);
                               return subject.find("Deprecated") == std::string::npos;
                           }});
        server.answer("/secure", TestAnswer().withBody("secret"));
        auto get = [&](const std::string& identity) {
            httplib::SSLClient client("127.0.0.1", server.port(), TestPKI::path(identity + ".pem"),
                                      TestPKI::path(identity + "-key.pem"));
            client.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
            client.enable_server_certificate_verification(true);
            return client.Get("/secure");
        };
        auto refused = get("Certificates-Prod-Deprecated");
        EXPECT_FALSE(refused && refused->status == 200);
        auto served = get("Certificates-Prod-New");
        ASSERT_TRUE(served) << httplib::to_string(served.error());
        EXPECT_EQ(served->body, "secret");
        // The refused handshake never reached the handler; the filter saw only the client's own certificates.
        EXPECT_EQ(server.requestCount(), 1u);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(asked, (std::vector<std::string>{"CN=Wayminder App Client Deprecated,O=Wayminder Tests",
                                                   "CN=Wayminder App Client,O=Wayminder Tests"}));
    }
}

TEST(TestServerPort, ListensOnTheChosenPortAndRefusesATakenOne) {
    int port;
    {
        TestServer first;
        port = first.port();
    }
    TestServer server({.port = port});
    EXPECT_EQ(server.port(), port);
    server.answer("/", TestAnswer().withBody("here"));
    auto client = plainClient(server);
    auto result = client.Get("/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "here");
    EXPECT_THROW(TestServer({.port = port}), std::runtime_error);
}

TEST(TestServerTLSCertificates, AClientThatTrustsOnlyTheTestAuthorityRefusesTheOthers) {
    for (const char* certificate : {"untrusted-server", "wrong-host-server"}) {
        SCOPED_TRACE(certificate);
        TestServer server({.tls = true, .certificate = certificate});
        server.answer("/", TestAnswer().withBody("x"));
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
        client.enable_server_certificate_verification(true);
        EXPECT_FALSE(client.Get("/"));
    }
}

}  // namespace
