// The tag container server for tests and the demo: "/r?id=<container id>"
// on 127.0.0.1 (a free port, or the port a hosting program chooses), plain or
// over TLS with the test PKI's server certificate.
//
// It answers from the containers it holds: the stored answer bytes with 200,
// an empty 200 body ("no change") when the request's "pv" equals the
// container's fingerprint, and 404 for an id it does not hold. A test scripts
// the next answers instead (any test server answer: a status, a body, a delay,
// a reset in the middle of the body, a stall, a redirect), and reads the
// request log for the path and query of every request.
//
//     DemoContainerServer server;
//     server.setContainer("TK-1", answerBytes, "fp1");
//     server.script(TestAnswer().withStatus(500));
//     ... the container loads from server.baseURL() ...
//     auto request = server.waitForRequest(1);  // request->target == "/r?id=TK-1&v=..."
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestServer/TestServer.h"

// The decoded pairs of a query, in order ("+" stays a plus; "%XX" escapes are decoded).
std::vector<std::pair<std::string, std::string>> demoContainerQuery(const std::string& target);
// The first value of a key in a request target's query; nullopt when absent.
std::optional<std::string> demoContainerQueryValue(const std::string& target, const std::string& key);

class DemoContainerServer {
public:
    // Where the container service's compiled-in address points.
    static constexpr int kDefaultPort = 8448;

    struct Options {
        bool tls = false;
        // 0 for a free port. A port that is taken fails (std::runtime_error).
        int port = 0;
        // The test PKI's folder; "" for the build's own.
        std::string pkiFolder{};
    };

    DemoContainerServer();
    explicit DemoContainerServer(Options options);
    ~DemoContainerServer();
    DemoContainerServer(const DemoContainerServer&) = delete;
    DemoContainerServer& operator=(const DemoContainerServer&) = delete;

    int port() const { return server_.port(); }
    // "http://127.0.0.1:<port>" (or https), without a trailing "/": the
    // server address a container is given.
    std::string baseURL() const { return server_.baseURL(); }
    // baseURL() followed by pathAndQuery, exactly as given.
    std::string url(const std::string& pathAndQuery) const { return server_.url(pathAndQuery); }

    // Serves `answer` (a serialized supplemented resource) for the id from now
    // on; a request whose "pv" equals `fingerprint` gets an empty body.
    void setContainer(const std::string& containerId, std::string answer, std::string fingerprint);
    void removeContainer(const std::string& containerId);

    // The next `times` requests to "/r", whatever their id, get this answer
    // instead (after the answers scripted earlier).
    void script(const TestAnswer& answer, std::size_t times = 1);
    // Drops the scripted answers not used yet.
    void clearScript();

    std::vector<TestRequest> requests() const { return server_.requests(); }
    std::size_t requestCount() const { return server_.requestCount(); }
    std::optional<TestRequest> waitForRequest(std::size_t number,
                                              std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return server_.waitForRequest(number, limit);
    }
    void clearRequests() { server_.clearRequests(); }

    TestServer& server() { return server_; }
    void stop() { server_.stop(); }

private:
    struct Container {
        std::string answer;
        std::string fingerprint;
    };
    TestAnswer answerFor(const TestRequest& request);

    mutable std::mutex mutex_;
    std::map<std::string, Container> containers_;
    std::vector<std::pair<TestAnswer, std::size_t>> script_;
    TestServer server_;  // last: it stops (and its routes end) before the state above goes
};
