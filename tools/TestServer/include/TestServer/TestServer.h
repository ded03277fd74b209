// A real HTTP or HTTPS server on 127.0.0.1 for tests, benchmarks and demo
// servers. It listens on a free port (chosen by the system, reported by
// port()), answers each path with a scripted answer or with code of its own,
// and logs every request it receives. TLS uses the test PKI's server
// certificate; clients may be asked for a certificate of the test authority
// (one of another authority is refused).
//
//     TestServer server({.tls = true});
//     server.answer("/data", TestAnswer().withHeader("Content-Type", "application/json").withBody("{}"));
//     ... request server.url("/data") ...
//     auto request = server.waitForRequest(1);
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

// One request as the server received it.
struct TestRequest {
    std::string method;
    std::string target;  // the request target exactly as sent (still percent-escaped)
    std::string path;    // the target's path, percent-decoded
    TestHeaders headers;
    std::string body;                      // as sent
    std::string inflatedBody;              // decoded according to "Content-Encoding" (gzip, deflate); else the body
    std::string clientCertificateSubject;  // RFC 2253 subject of the client certificate, "" without one
    // The first value of a header (names compare case-insensitively); "" when absent.
    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
};

// A scripted answer.
struct TestAnswer {
    static constexpr std::size_t kNever = std::numeric_limits<std::size_t>::max();

    int status = 200;
    TestHeaders headers;
    std::string body;
    // Seconds to wait before answering (real time; prefer `hold` in tests).
    double delay = 0;
    // Answers with a redirect to this location (status 302 unless `status` is a 3xx).
    std::string redirectTo;
    // Sends the body with chunked transfer coding, in pieces.
    bool chunked = false;
    // Sends the body gzip-compressed with "Content-Encoding: gzip".
    bool gzip = false;
    // A large download: the body repeated until it is this many bytes long, streamed.
    std::size_t size = 0;
    // Sends the headers and this many body bytes, then nothing more until the server stops.
    std::size_t stallAfter = kNever;
    // Sends the headers and this many body bytes, then resets the connection.
    std::size_t resetAfter = kNever;
    // Sends nothing until the test calls release() for the path (or the server stops).
    bool hold = false;
    // Sends nothing for this many seconds (real time), or until the client goes away or the server
    // stops; then answers. Counted as a stall (waitUntilStalled) once the silence begins.
    double silence = 0;
    // Resets the connection instead of answering: the client gets not even a status line.
    bool closeBeforeAnswer = false;

    // The same answer with one thing changed, for writing answers in one expression:
    // TestAnswer().withStatus(404).withHeader("Content-Type", "text/plain").withBody("gone")
    TestAnswer withStatus(int value) const {
        return with([&](TestAnswer& a) { a.status = value; });
    }
    TestAnswer withHeader(std::string name, std::string value) const {
        return with([&](TestAnswer& a) { a.headers.emplace_back(std::move(name), std::move(value)); });
    }
    TestAnswer withBody(std::string value) const {
        return with([&](TestAnswer& a) { a.body = std::move(value); });
    }
    TestAnswer withDelay(double seconds) const {
        return with([&](TestAnswer& a) { a.delay = seconds; });
    }
    TestAnswer withRedirect(std::string location) const {
        return with([&](TestAnswer& a) { a.redirectTo = std::move(location); });
    }
    TestAnswer withChunks() const {
        return with([](TestAnswer& a) { a.chunked = true; });
    }
    TestAnswer withGzip() const {
        return with([](TestAnswer& a) { a.gzip = true; });
    }
    TestAnswer withSize(std::size_t bytes) const {
        return with([&](TestAnswer& a) { a.size = bytes; });
    }
    TestAnswer withStallAfter(std::size_t bytes) const {
        return with([&](TestAnswer& a) { a.stallAfter = bytes; });
    }
    TestAnswer withResetAfter(std::size_t bytes) const {
        return with([&](TestAnswer& a) { a.resetAfter = bytes; });
    }
    TestAnswer withHold() const {
        return with([](TestAnswer& a) { a.hold = true; });
    }
    TestAnswer withSilence(double seconds) const {
        return with([&](TestAnswer& a) { a.silence = seconds; });
    }
    TestAnswer withCloseBeforeAnswer() const {
        return with([](TestAnswer& a) { a.closeBeforeAnswer = true; });
    }

private:
    template <class Change>
    TestAnswer with(Change change) const {
        TestAnswer copy = *this;
        change(copy);
        return copy;
    }
};

// Code that answers a request.
using TestRoute = std::function<TestAnswer(const TestRequest&)>;
// Code told of every request as it is logged.
using TestRequestObserver = std::function<void(const TestRequest&)>;

enum class TestClientCertificates {
    None,       // not asked for
    Requested,  // asked for; a client without one is served, one from another authority refused
    Required,   // a client without one, or with one from another authority, is refused
};

class TestServer {
public:
    struct Options {
        bool tls = false;
        // The test PKI server certificate to present ("server", "untrusted-server", ...).
        std::string certificate = "server";
        TestClientCertificates clientCertificates = TestClientCertificates::None;
        // Highest TLS version offered: 0 for the newest, or 0x0303 (TLS 1.2).
        int maxTLSVersion = 0;
        // The folder of the test PKI's files; "" for the build's own (TestPKI::folder()).
        std::string pkiFolder{};
        // The port to listen on; 0 for a free one chosen by the system.
        int port = 0;
        // Asked, when set, about every client certificate the test authority
        // vouches for (its RFC 2253 subject); false refuses it in the handshake.
        // Called on the server's threads while the server runs.
        std::function<bool(const std::string& subject)> acceptClientCertificate{};
    };

    TestServer();
    explicit TestServer(Options options);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    std::string baseURL() const;
    // baseURL() followed by pathAndQuery, exactly as given.
    std::string url(const std::string& pathAndQuery) const;

    // Answers requests whose path (percent-decoded, without the query) is `path`.
    // A later call for the same path replaces the answer.
    void answer(const std::string& path, TestAnswer answer);
    // Answers requests for `path` with code of its own; its answer may use every scripted feature.
    void route(const std::string& path, TestRoute route);
    // Answers every path that has no answer or route (a 404 "not found" without one).
    void setFallback(TestRoute route);
    // Lets the requests for `path` that have arrived so far (and are held) go on.
    void release(const std::string& path);

    // Every request received so far, in order of arrival.
    std::vector<TestRequest> requests() const;
    std::size_t requestCount() const;
    // The n-th request (from 1), waiting for it up to `limit`; nullopt when it has not come. The default
    // limit only guards against a hang: a loaded machine running sanitized builds may take seconds.
    std::optional<TestRequest> waitForRequest(std::size_t number,
                                              std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Waits up to `limit` until `count` answers for `path` (since the server started) have sent
    // their headers and body bytes up to their stall; false when they have not.
    bool waitUntilStalled(const std::string& path, std::size_t count = 1,
                          std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    // Forgets the logged requests (the numbering starts again at 1).
    void clearRequests();
    // Calls `observer` with every request from now on, as it is logged and before it is answered,
    // on the server's threads (several at once when requests overlap); an empty one calls nothing.
    // A call that began before the observer was replaced may still be running when this returns.
    void setRequestObserver(TestRequestObserver observer);

    // Stops serving: held, stalled and delayed answers end, connections close. Idempotent.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};
