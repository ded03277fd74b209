// The demo apps API: an HTTPS server on 127.0.0.1 that answers the app as the
// airline's backend would. It runs as the program wayminder-demo-backend for
// the demo and inside test processes, on the test server library.
//
// Every request must bring a client certificate of the test authority (the
// policy below may refuse the deprecated one or all) and the app's HTTP Basic
// credential; anything else gets HTTP 401 without a result envelope. Paths are
// "V1/<Area>/<Name>" followed by arguments, each segment percent-decoded on its
// own from the raw request target, so an escaped "/" stays inside its segment.
// Every JSON answer is HTTP 200, "application/json; charset=utf-8", and carries
// "Result" {"Code", "Description"}.
//
//     DemoBackend backend;                // a free port, the build's test PKI
//     ... the app's client talks to backend.baseURL() ...
//     auto log = backend.requests();      // what the client sent
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestServer/TestServer.h"

// Which of the app's client certificates the server accepts.
enum class DemoClientCertificates {
    Both,     // the new and the deprecated one
    NewOnly,  // the deprecated one is refused in the handshake
    None,     // every client certificate is refused
};

// "both", "new-only", "none"; nullopt for anything else.
std::optional<DemoClientCertificates> demoClientCertificatesNamed(const std::string& name);

class DemoBackend {
public:
    static constexpr int kDefaultPort = 8443;

    struct Options {
        // 0 for a free port chosen by the system.
        int port = 0;
        // The folder of the test PKI's files; "" for the build's own.
        std::string pkiFolder{};
        DemoClientCertificates clientCertificates = DemoClientCertificates::Both;
    };

    DemoBackend();
    explicit DemoBackend(Options options);
    ~DemoBackend();
    DemoBackend(const DemoBackend&) = delete;
    DemoBackend& operator=(const DemoBackend&) = delete;

    int port() const;
    // "https://127.0.0.1:<port>/": the base URL the app's client is given.
    std::string baseURL() const;

    void setClientCertificates(DemoClientCertificates policy);

    // The server underneath, for what tests script beyond the endpoints: an
    // answer set with answer(path, ...) for a path ("/V1/Config/Echo/x") is
    // given instead of the endpoint's (an HTTP status, a raw body, a reset
    // connection, an answer held until release(path)).
    TestServer& server();

    // Every request received so far (method, raw target, headers, body, the
    // client certificate's subject), in order of arrival.
    std::vector<TestRequest> requests() const;
    void clearRequests();

    // Stops serving. Idempotent.
    void stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};
