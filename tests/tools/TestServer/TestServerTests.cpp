// The test server against cpp-httplib's client and raw connections: scripted
// answers, the request log, held answers, broken answers, the TLS
// client-certificate policies and the reading of request lines.
#include <gtest/gtest.h>
#include <httplib.h>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestPKI/TestPKI.h"
#include "TestServer/RequestLine.h"
#include "TestServer/TestServer.h"

namespace {

// Compresses in a single call, which works because the output buffer is made large enough for the
// worst case beforehand.
std::string gzip(const std::string& text) {
    z_stream stream{};
    // The window bits 31 are 15 for the largest window plus 16, which makes zlib write a gzip
    // header and trailer instead of its own format.
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    // Unless built with ZLIB_CONST, zlib declares its input pointer without const; deflate only
    // reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the buffer from its worst-case size down to the bytes really written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Undoes gzip() for texts up to 1 MiB, the fixed size of the output buffer; a longer one would not
// reach the end of the stream and fail the expectation below.
std::string gunzip(const std::string& bytes) {
    z_stream stream{};
    // With 31 only the gzip format is accepted, so a body that was sent uncompressed is an error
    // here.
    inflateInit2(&stream, 31);
    std::string out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // Z_STREAM_END means that the whole stream was read, including the checksum in its trailer, so
    // a truncated body fails.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

httplib::Client plainClient(const TestServer& server) {
    httplib::Client client("127.0.0.1", server.port());
    // Bodies must arrive as the server sent them; otherwise the client would unpack a gzip body
    // before the test could look at it.
    client.set_decompress(false);
    // Long enough for a busy machine, yet a server that never answers still ends the test with a
    // failure.
    client.set_read_timeout(10, 0);
    return client;
}

TEST(TestServerPlain, AnswersOnAChosenPortAndLogsTheRequestAsSent) {
    TestServer server;
    // Answers are registered under the decoded path without the query: the request for
    // "/a%20b?q=%2F&x=1" below finds this one.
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

    // Requests are counted from 1 in the order they are logged.
    auto request = server.waitForRequest(1);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    // The target keeps its escapes and its query, while the path next to it is decoded and cut at
    // the question mark.
    EXPECT_EQ(request->target, "/a%20b?q=%2F&x=1");
    EXPECT_EQ(request->path, "/a b");
    // The header was sent as "X-Test"; the lookup must not depend on upper or lower case.
    EXPECT_EQ(request->header("x-test"), "yes");
    EXPECT_EQ(request->body, "payload");
    // Without a Content-Encoding the inflated body is simply the body.
    EXPECT_EQ(request->inflatedBody, "payload");
    EXPECT_EQ(request->clientCertificateSubject, "");
    // A wait of zero only looks at the log, which shows that the one call made exactly one
    // request.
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
    // Compressing again gives the same bytes, because zlib writes a fixed header with no time in
    // it when none is set. The log must hold the body as it was sent, next to the inflated text.
    EXPECT_EQ(request->body, gzip(text));
    EXPECT_EQ(request->inflatedBody, text);
    EXPECT_EQ(request->header("Content-Encoding"), "gzip");
}

TEST(TestServerPlain, ScriptedBodies) {
    TestServer server;
    const std::string body = "0123456789";
    server.answer("/chunked", TestAnswer().withBody(body).withChunks());
    server.answer("/gzip", TestAnswer().withBody(body).withGzip());
    // The body is repeated until the size is reached, so the byte at offset n is the digit n
    // modulo 10.
    server.answer("/large", TestAnswer().withBody(body).withSize(1'000'003));
    server.answer("/moved", TestAnswer().withRedirect("/elsewhere"));
    server.answer("/see", TestAnswer().withStatus(303).withRedirect("/other"));
    auto client = plainClient(server);

    auto chunked = client.Get("/chunked");
    ASSERT_TRUE(chunked);
    EXPECT_EQ(chunked->get_header_value("Transfer-Encoding"), "chunked");
    EXPECT_EQ(chunked->body, body);

    // The header is set by hand because this client neither asks for compression on its own behalf
    // here nor unpacks the body.
    auto gzipped = client.Get("/gzip", httplib::Headers{{"Accept-Encoding", "gzip"}});
    ASSERT_TRUE(gzipped);
    EXPECT_EQ(gzipped->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(gunzip(gzipped->body), body);

    auto large = client.Get("/large");
    ASSERT_TRUE(large);
    ASSERT_EQ(large->body.size(), 1'000'003u);
    // Offset 999,990 is a multiple of ten, so the rest starts at "0"; 13 bytes remain up to
    // 1,000,003, one full round and "012".
    EXPECT_EQ(large->body.substr(999'990), "0123456789012");

    // The client does not follow redirects unless told to, so the test sees the redirect itself.
    auto moved = client.Get("/moved");
    ASSERT_TRUE(moved);
    // A redirect without a status of its own is a 302; the 303 set before withRedirect for "/see"
    // is kept.
    EXPECT_EQ(moved->status, 302);
    EXPECT_EQ(moved->get_header_value("Location"), "/elsewhere");
    auto see = client.Get("/see");
    ASSERT_TRUE(see);
    EXPECT_EQ(see->status, 303);
    EXPECT_EQ(see->get_header_value("Location"), "/other");
}

TEST(TestServerPlain, RoutesAndTheFallback) {
    TestServer server;
    // A route computes its answer from the request, where answer() gives a fixed one.
    server.route("/echo", [](const TestRequest& request) {
        return TestAnswer().withHeader("Content-Type", "text/plain").withBody(request.method + " " + request.body);
    });
    auto client = plainClient(server);
    auto echoed = client.Put("/echo", "data", "text/plain");
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->body, "PUT data");

    // With neither an answer nor a fallback for the path, the server says 404 itself.
    auto missing = client.Get("/nothing");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);

    // Set while the server is running and after the path was already asked for once; the next
    // request must use it.
    server.setFallback([](const TestRequest& request) { return TestAnswer().withBody("fallback " + request.path); });
    auto fallback = client.Get("/nothing");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->body, "fallback /nothing");
}

TEST(TestServerPlain, AHeldAnswerWaitsForTheTest) {
    TestServer server;
    server.answer("/held", TestAnswer().withBody("late").withHold());
    // Get blocks until the answer comes, so it runs on a thread of its own while the test decides
    // when to release the answer.
    auto pending = std::async(std::launch::async, [&] {
        auto client = plainClient(server);
        auto result = client.Get("/held");
        return result ? result->body : std::string("failed");
    });
    ASSERT_TRUE(server.waitForRequest(1));
    // The request is already logged at this point, so a future that is not ready means the answer
    // is being held and not that the request is still on its way.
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
        // The observer runs while a request is handled, on another thread than the test's, hence
        // the atomic counter. A promise can be set only once, and a second set_value would throw,
        // so later requests are only counted.
        if (observed++ == 0) first.set_value(request);
    });
    auto pending = std::async(std::launch::async, [&] {
        auto client = plainClient(server);
        auto result = client.Post("/held?x=%2F", "data", "text/plain");
        return result ? result->body : std::string("failed");
    });
    auto told = first.get_future();
    // Waits with a deadline, so an observer that is never called fails the test instead of hanging
    // it.
    ASSERT_EQ(told.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Told while the answer is still held.
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // The promise carries a copy of the request, so it can be read after the observer has
    // returned.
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
    // The second request raised the server's count but not the observer's.
    EXPECT_EQ(observed, 1);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(TestServerPlain, BrokenAnswersEndTheTransferWithAnError) {
    TestServer server;
    // The body is far longer than the 1000 bytes sent before the reset, so the client cannot
    // mistake the part it got for the whole.
    server.answer("/reset", TestAnswer().withBody(std::string(100000, 'r')).withResetAfter(1000));
    server.answer("/stall", TestAnswer().withBody(std::string(100, 's')).withStallAfter(10));
    auto client = plainClient(server);
    auto reset = client.Get("/reset");
    EXPECT_FALSE(reset);

    // The stall is counted once the headers and the first bytes are out; a real time-out, kept short.
    EXPECT_FALSE(server.waitUntilStalled("/stall", 1, std::chrono::milliseconds(0)));
    // The second argument is in microseconds: a silence of 200 ms ends the read. It replaces the
    // ten seconds set by plainClient, which the stalled transfer would otherwise wait out.
    client.set_read_timeout(0, 200'000);
    std::string received;
    auto stalled = std::async(std::launch::async, [&] {
        // The receiver collects the body piece by piece, because a Get that fails returns no
        // result from which the first bytes could be read. Returning true asks for more.
        return client.Get("/stall", [&](const char* data, std::size_t length) {
            received.append(data, length);
            return true;
        });
    });
    EXPECT_TRUE(server.waitUntilStalled("/stall"));
    // get() also waits for the client's thread to be done with the received text, so reading it
    // below is no race.
    EXPECT_FALSE(stalled.get());
    EXPECT_EQ(received, std::string(10, 's'));
    // Must return although one answer was reset and another stalled.
    server.stop();
}

// A silent answer says nothing until its time passes; a client that gives up frees the server's
// worker at once. With the silences held for their full minute, the abandoned requests would take
// every worker of the server's pool and the last request would get no answer.
TEST(TestServerPlain, ASilentAnswerEndsWhenItsTimePassesOrItsClientGoesAway) {
    TestServer server;
    server.answer("/short", TestAnswer().withBody("after all").withSilence(0.3));
    server.answer("/long", TestAnswer().withBody("never read").withSilence(60));
    server.answer("/quick", TestAnswer().withBody("now"));
    auto client = plainClient(server);
    auto answered = client.Get("/short");
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body, "after all");
    // A silence is counted as a stall too. The wait may be zero, because the answer that followed
    // the silence has already arrived.
    EXPECT_TRUE(server.waitUntilStalled("/short", 1, std::chrono::milliseconds(0)));

    // All forty requests are started before the first result is collected, so their silences
    // overlap and press on the pool together.
    std::vector<std::future<bool>> abandoned;
    for (int i = 0; i < 40; ++i)
        abandoned.push_back(std::async(std::launch::async, [&] {
            auto impatient = plainClient(server);
            // Each client gives up after 300 ms, while the server was told to stay silent for 60
            // seconds.
            impatient.set_read_timeout(0, 300'000);
            return static_cast<bool>(impatient.Get("/long"));
        }));
    for (auto& request : abandoned) EXPECT_FALSE(request.get());
    // This client waits at most ten seconds for its answer, less than the silence of a minute, so
    // workers that were not freed show as a failure here.
    auto quick = client.Get("/quick");
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->body, "now");
}

// A connection closed before the answer gives the client no status line at all; the request is logged.
TEST(TestServerPlain, AConnectionClosedBeforeTheAnswerGivesNoStatus) {
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        TestServer server({.tls = tls});
        server.answer("/broken", TestAnswer().withBody("unsent").withCloseBeforeAnswer());
        // SSLClient derives from ClientImpl, so a pointer to the base lets both transports go
        // through the same checks.
        std::unique_ptr<httplib::ClientImpl> client;
        if (tls) {
            auto secure = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
            // The certificate path is set while the pointer still has the derived type, which the
            // base does not offer.
            secure->set_ca_cert_path(TestPKI::path("ca.pem").c_str());
            client = std::move(secure);
        } else {
            client = std::make_unique<httplib::ClientImpl>("127.0.0.1", server.port());
        }
        client->set_read_timeout(10, 0);
        auto result = client->Get("/broken");
        EXPECT_FALSE(result);
        // Read without waiting, so the request must be in the log before the connection is closed.
        // A count of one also shows that the request was not sent again.
        EXPECT_EQ(server.requestCount(), 1u);
    }
}

// One combination of the server's policy and the client's certificate, with its outcome. The
// identity is the base name of two files: "client" stands for client.pem and client-key.pem. The
// subject is what the log must show for a served request, empty when the server received no
// certificate.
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
    // 0x0303 is the protocol number of TLS 1.2 and caps the server there; 0 sets no cap. Both are
    // tried because in TLS 1.3 the client finishes its handshake before the server has judged the
    // client's certificate, so a refusal reaches it at a later point.
    for (int version : {0x0303, 0}) {
        SCOPED_TRACE(version ? "TLS 1.2" : "TLS 1.3");
        // A new server for each version starts with an empty log, so the first request below
        // belongs to this version.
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
        // The client checks the server as well, so a served case proves both directions.
        client->enable_server_certificate_verification(true);
        auto result = client->Get("/secure");
        // A refusal may show in the handshake or in the first read, depending on the version; only
        // the absence of a result is common to both.
        if (!c.served) {
            EXPECT_FALSE(result);
            continue;
        }
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->body, "secret");
        auto request = server.waitForRequest(1);
        ASSERT_TRUE(request);
        // Under the policy None the subject stays empty even if the client has a certificate,
        // since a TLS client sends one only when asked.
        EXPECT_EQ(request->clientCertificateSubject, c.subject);
    }
}

// With Requested a client may come without a certificate, but one from an authority the server
// does not know is refused all the same. The names become parts of the test names, so they may
// hold only letters, digits and underscores.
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
        // The list and its mutex are declared before the server, whose filter writes to them by
        // reference, so they outlive it.
        std::vector<std::string> asked;
        std::mutex mutex;
        TestServer server({.tls = true,
                           .clientCertificates = TestClientCertificates::Required,
                           .maxTLSVersion = version,
                           .acceptClientCertificate = [&](const std::string& subject) {
                               // The filter is called during the handshake on a thread of the
                               // server, while the list is read on the test's.
                               std::lock_guard<std::mutex> lock(mutex);
                               asked.push_back(subject);
                               return subject.find("Deprecated") == std::string::npos;
                           }});
        server.answer("/secure", TestAnswer().withBody("secret"));
        // Makes a new client for each call, so each identity goes through a handshake of its own.
        auto get = [&](const std::string& identity) {
            httplib::SSLClient client("127.0.0.1", server.port(), TestPKI::path(identity + ".pem"),
                                      TestPKI::path(identity + "-key.pem"));
            client.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
            client.enable_server_certificate_verification(true);
            return client.Get("/secure");
        };
        auto refused = get("Certificates-Prod-Deprecated");
        // Allows a failed transfer as well as an answer other than 200.
        EXPECT_FALSE(refused && refused->status == 200);
        auto served = get("Certificates-Prod-New");
        ASSERT_TRUE(served) << httplib::to_string(served.error());
        EXPECT_EQ(served->body, "secret");
        // The refused handshake never reached the handler; the filter saw only the client's own certificates.
        EXPECT_EQ(server.requestCount(), 1u);
        // The server is still running, so the list is read under the same lock the filter takes.
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(asked, (std::vector<std::string>{"CN=Wayminder App Client Deprecated,O=Wayminder Tests",
                                                   "CN=Wayminder App Client,O=Wayminder Tests"}));
    }
}

// A port that nothing listens on, below the kernel's range of ephemeral ports: a port that the kernel
// chose for a listener and that was then closed may be taken meanwhile as the local port of any
// process's outgoing connection (the other tests of a parallel run), which no port below the range is.
int freePortBelowTheEphemeralRange() {
    // Used when the file cannot be opened or read; it is the usual lower end of the range on
    // Linux.
    int low = 32768;
    if (FILE* range = std::fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        // The file holds the lower and the upper end; only the first number is needed.
        if (std::fscanf(range, "%d", &low) != 1) low = 32768;
        std::fclose(range);
    }
    // Started at a place of its own per process, so that parallel runs of this test rarely meet.
    for (int port = low - 1 - static_cast<int>(getpid() % 4096); port > 1024; --port) {
        // With a range from 32768 and process id 5000 the first port tried is 32768 - 1 - 904 =
        // 31863, and the search goes down from there. It ends above 1024, since binding to lower
        // ports usually needs privileges.
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding is enough to learn whether the port is taken. SO_REUSEADDR is not set, so a port
        // with connections that still linger counts as taken too, and the socket never listened,
        // so closing it leaves nothing behind.
        bool bound = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (bound) return port;
    }
    // No port could be bound; the caller checks for a positive number.
    return -1;
}

TEST(TestServerPort, ListensOnTheChosenPortAndRefusesATakenOne) {
    int port = freePortBelowTheEphemeralRange();
    ASSERT_GT(port, 0);
    TestServer server({.port = port});
    EXPECT_EQ(server.port(), port);
    server.answer("/", TestAnswer().withBody("here"));
    auto client = plainClient(server);
    auto result = client.Get("/");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, "here");
    // The first server is still alive, so the second must fail on the taken port with an
    // exception, not share the port or move to another.
    EXPECT_THROW(TestServer({.port = port}), std::runtime_error);
}

TEST(TestServerTLSCertificates, AClientThatTrustsOnlyTheTestAuthorityRefusesTheOthers) {
    for (const char* certificate : {"untrusted-server", "wrong-host-server"}) {
        SCOPED_TRACE(certificate);
        TestServer server({.tls = true, .certificate = certificate});
        server.answer("/", TestAnswer().withBody("x"));
        httplib::SSLClient client("127.0.0.1", server.port());
        client.set_ca_cert_path(TestPKI::path("ca.pem").c_str());
        // The refusal has to come from this check: the server asks for no client certificate and
        // has an answer ready, so a client that did not verify would get "x".
        client.enable_server_certificate_verification(true);
        EXPECT_FALSE(client.Get("/"));
    }
}

// Sends `bytes` on a connection of its own (closing the sending side after them when `thenClose`)
// and reads the answer until the server closes the connection.
std::string sendRaw(const TestServer& server, const std::string& bytes, bool thenClose = false) {
    // The local variable hides the function of the same name from here on, hence the leading
    // colons.
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    timeval limit{30, 0};  // only against a hang
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string answer;
    // The server may refuse and close before everything is sent; MSG_NOSIGNAL turns the SIGPIPE
    // that would end the test process into an error. If connecting or sending fails, the result is
    // an empty string.
    if (connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        // Closes only the sending direction: the server sees the end of the input, and its answer
        // can still be read.
        if (thenClose) shutdown(socket, SHUT_WR);
        char piece[4096];
        // Ends at 0, when the server closes, or at -1, on an error or after the 30 seconds, and
        // keeps what was read so far. The bytes sent must therefore make the server close, by
        // "Connection: close" or by being refused.
        for (ssize_t count; (count = recv(socket, piece, sizeof piece, 0)) > 0;) answer.append(piece, count);
    }
    close(socket);
    return answer;
}

// The percent-decoded value of `name` in the query of `target` (split at "&", then at the first "=").
std::optional<std::string> queryValue(const std::string& target, const std::string& name) {
    const auto question = target.find('?');
    // No query gives no value at all, as does a query without the name; a name with nothing after
    // it gives an empty string.
    if (question == std::string::npos) return std::nullopt;
    std::istringstream query(target.substr(question + 1));
    for (std::string field; std::getline(query, field, '&');) {
        const auto equals = field.find('=');
        // Without an "=" the whole field is the name, since substr takes npos as "to the end". The
        // field "q==?=" has the name "q" and the value "=?=". The first field that matches wins.
        if (field.substr(0, equals) != name) continue;
        const std::string raw = equals == std::string::npos ? "" : field.substr(equals + 1);
        std::string value;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%' && i + 2 < raw.size() && std::isxdigit(raw[i + 1]) && std::isxdigit(raw[i + 2])) {
                value += static_cast<char>(std::stoi(raw.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                value += raw[i];
            }
        }
        return value;
    }
    return std::nullopt;
}

// A route that answers with the decoded value of the query's "q".
TestRoute echoQuery() {
    return [](const TestRequest& request) {
        // The brackets mark where the value starts and ends, so an empty value, "q=[]", differs
        // from a missing one, "q=[absent]".
        return TestAnswer().withBody("q=[" + queryValue(request.target, "q").value_or("absent") + "]");
    };
}

TEST(TestServerRequestLine, AQueryValueMayHoldQuestionMarks) {
    struct Case {
        const char* target;
        const char* value;
    };
    const Case cases[] = {
        {"/find?q=a?b", "a?b"},     {"/find?q=?", "?"},     {"/find?q=??", "??"},
        {"/find?q=end?", "end?"},   {"/find?q==?=", "=?="}, {"/find?x=1&q=%3F?%20?&y=?", "?? ?"},
        {"/find?q=plain", "plain"},
    };
    for (bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "TLS" : "plain");
        TestServer server({.tls = tls});
        server.route("/find", echoQuery());
        std::unique_ptr<httplib::ClientImpl> client;
        if (tls) {
            auto secure = std::make_unique<httplib::SSLClient>("127.0.0.1", server.port());
            secure->set_ca_cert_path(TestPKI::path("ca.pem").c_str());
            secure->enable_server_certificate_verification(true);
            client = std::move(secure);
        } else {
            client = std::make_unique<httplib::ClientImpl>("127.0.0.1", server.port());
        }
        client->set_keep_alive(true);  // every request on one connection
        // The index is needed because the server outlives the cases: case i is request i + 1 in
        // its log.
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(cases[i].target);
            auto result = client->Get(cases[i].target);
            ASSERT_TRUE(result) << httplib::to_string(result.error());
            EXPECT_EQ(result->status, 200);
            EXPECT_EQ(result->body, std::string("q=[") + cases[i].value + "]");
            auto request = server.waitForRequest(i + 1);
            ASSERT_TRUE(request);
            // The log must show the target as the client sent it, with its question marks not
            // escaped.
            EXPECT_EQ(request->target, cases[i].target);
            EXPECT_EQ(request->path, "/find");
        }
    }
}

TEST(TestServerRequestLine, PipelinedRequestsWithQuestionMarksAreEachAnswered) {
    TestServer server;
    server.route("/find", echoQuery());
    // All three requests leave in one send. The second has a body that runs straight into the next
    // request line, so the server must take exactly the four bytes of Content-Length. Only the
    // last asks for the connection to be closed, which ends the reading in sendRaw.
    const std::string answer = sendRaw(server,
                                       "GET /find?q=a?b HTTP/1.1\r\nHost: h\r\n\r\n"
                                       "POST /find?q=??&r=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\nbody"
                                       "GET /find?q=last HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    const auto first = answer.find("q=[a?b]");
    const auto second = answer.find("q=[??]");
    const auto third = answer.find("q=[last]");
    ASSERT_NE(first, std::string::npos) << answer;
    ASSERT_NE(second, std::string::npos) << answer;
    ASSERT_NE(third, std::string::npos) << answer;
    // Answers on one connection must come in the order of the requests, because the client has
    // nothing else to match them by.
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].target, "/find?q=a?b");
    EXPECT_EQ(requests[1].target, "/find?q=??&r=1");
    EXPECT_EQ(requests[1].body, "body");
    EXPECT_EQ(requests[2].target, "/find?q=last");
}

TEST(TestServerRequestLine, AMalformedRequestLineIsRefusedWithItsReasonAndTheServerGoesOn) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::string request;
        const char* statusLine;
        const char* reason;
    };
    // None of the requests asks for the connection to be closed, so the server has to do it by
    // itself. The request with NUL bytes uses the s suffix, which keeps the literal's full length;
    // without it the text would end at the first NUL. The last case never sends a line break, so
    // the server must give up at the length limit and not wait for the end of the line.
    const Case cases[] = {
        {"missing version", "GET /find?q=1\r\nHost: h\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
         "request line without HTTP version"},
        {"four parts", "GET /find?q=a b HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 400 Bad Request\r\n",
         "more than three parts"},
        {"bare LF", "GET /find?q=1 HTTP/1.1\nHost: h\n\n", "HTTP/1.1 400 Bad Request\r\n", "CRLF"},
        {"NUL bytes", "GET /find?q=\0\0 HTTP/1.1\r\nHost: h\r\n\r\n"s, "HTTP/1.1 400 Bad Request\r\n",
         "control character"},
        {"overlong line", "GET /find?q=" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: h\r\n\r\n",
         "HTTP/1.1 414 URI Too Long\r\n", "longer than"},
        {"no line break at all", std::string(RequestLine::kMaxLength * 2, 'x'), "HTTP/1.1 414 URI Too Long\r\n",
         "longer than"},
    };
    // One server takes all the cases, so a refusal that harmed it would show in the cases after
    // it.
    TestServer server;
    server.route("/find", echoQuery());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Returns only when the server closes the connection. The refusal must arrive even when,
        // as with the overlong lines, the client sent more than the server needed to decide.
        const std::string answer = sendRaw(server, c.request);
        EXPECT_EQ(answer.substr(0, std::string(c.statusLine).size()), c.statusLine) << answer;
        // The client is told that the connection ends, since after a malformed line there is no
        // reliable place where the next request would begin.
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.reason), std::string::npos) << answer;
    }
    // A client that closes its sending side after the line still reads the refusal.
    EXPECT_EQ(sendRaw(server, "GET /find\r\n", true).substr(0, 26), "HTTP/1.1 400 Bad Request\r\n");
    EXPECT_EQ(server.requestCount(), 0u);  // no refused request reached the routes
    // After all the refusals the same server must still serve a correct request on a new
    // connection.
    const std::string answer = sendRaw(server, "GET /find?q=after HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer;
    EXPECT_NE(answer.find("q=[after]"), std::string::npos) << answer;
}

}  // namespace
