// The demo distribution service: the server that the distribution kit talks
// to, on 127.0.0.1 (a free port, or the port a hosting program chooses), over
// TLS with the test PKI's server certificate unless told otherwise.
//
// It serves endpoints, each a method and a path pattern whose "{id}" segment
// is the app identifier (percent-decoded):
//   "integration"  POST api/3/apps/{id}/integration  (the kit's integration ping)
//   "crashes"      POST api/2/apps/{id}/crashes      (crash uploads, with the
//                  query "sdk=DistKit&sdk_version=3.5.5&feedbackEnabled=no")
//   "versions"     GET  api/2/apps/{id}              (the beta update check; its
//                  builds come from versions(), see DemoVersionCatalogue)
//   "feedback", "feedbackThread", "feedbackList"  the feedback threads
//                  (DemoFeedbackThreads, reached through feedbackThreads())
// Each endpoint answers with its own answer until a test sets one; more
// endpoints are added with addEndpoint. A path that no endpoint serves gets
// 404, a served path with another method 405. Every request is logged as it
// came (method, raw target with path and query, headers, raw body).
//
//     DemoDistributionService service;
//     service.setAnswer("crashes", TestAnswer().withStatus(500).withBody("busy"));
//     ... the kit sends to service.baseURL() + "/" ...
//     auto request = service.waitForRequest(1);  // request->target == "/api/2/apps/<id>/crashes?sdk=..."
//
// Thread safety: every member may be called from any thread while the server runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DemoDistributionService/DemoFeedbackThreads.h"
#include "DemoDistributionService/DemoVersionCatalogue.h"
#include "TestServer/TestServer.h"

class DemoDistributionService {
public:
    // Where the distribution service's compiled-in address points.
    static constexpr int kDefaultPort = 8444;
    static constexpr const char* kIntegrationEndpoint = "integration";
    static constexpr const char* kCrashesEndpoint = "crashes";

    struct Options {
        bool tls = true;
        // 0 for a free port. A port that is taken fails (std::runtime_error).
        int port = 0;
        // The test PKI's folder; "" for the build's own.
        std::string pkiFolder{};
    };

    // An endpoint's own answer to a request, given the app identifier of its path.
    using Handler = std::function<TestAnswer(const TestRequest& request, const std::string& appIdentifier)>;

    DemoDistributionService();
    explicit DemoDistributionService(Options options);
    ~DemoDistributionService();
    DemoDistributionService(const DemoDistributionService&) = delete;
    DemoDistributionService& operator=(const DemoDistributionService&) = delete;

    int port() const { return server_.port(); }
    // "https://127.0.0.1:<port>" (or http), without a trailing "/".
    std::string baseURL() const { return server_.baseURL(); }
    // baseURL() followed by pathAndQuery, exactly as given.
    std::string url(const std::string& pathAndQuery) const { return server_.url(pathAndQuery); }

    // Serves `method` requests whose path (without the leading "/") matches
    // `pattern`: segments compared one by one, "{id}" matching any one
    // non-empty segment. A name that exists already is replaced.
    void addEndpoint(const std::string& name, const std::string& method, const std::string& pattern, Handler handler);
    // An answer of text ("Content-Type: text/plain"), as the endpoints give for refusals.
    static TestAnswer plainAnswer(int status, std::string body);
    // From now on the endpoint answers this, whatever its own answer would be.
    void setAnswer(const std::string& endpoint, TestAnswer answer);
    // The endpoint answers with its own answer again.
    void clearAnswer(const std::string& endpoint);

    // The endpoint that serves a request and the request's app identifier;
    // nullopt for a path that no endpoint serves (with any method).
    struct Match {
        std::string endpoint;
        std::string appIdentifier;
    };
    std::optional<Match> endpointFor(const TestRequest& request) const;

    std::vector<TestRequest> requests() const { return server_.requests(); }
    std::size_t requestCount() const { return server_.requestCount(); }
    std::optional<TestRequest> waitForRequest(std::size_t number,
                                              std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return server_.waitForRequest(number, limit);
    }
    void clearRequests() { server_.clearRequests(); }

    DemoVersionCatalogue& versions() { return versionCatalogue_; }
    TestServer& server() { return server_; }
    DemoFeedbackThreads& feedbackThreads() { return feedbackThreads_; }
    void stop() { server_.stop(); }

private:
    struct Endpoint {
        std::string method;
        std::vector<std::string> pattern;
        Handler handler;
        std::optional<TestAnswer> answer;
    };
    TestAnswer answerFor(const TestRequest& request);
    std::optional<Match> matchLocked(const TestRequest& request, bool anyMethod) const;

    mutable std::mutex mutex_;
    std::map<std::string, Endpoint> endpoints_;
    DemoVersionCatalogue versionCatalogue_;
    DemoFeedbackThreads feedbackThreads_;
    TestServer server_;  // last: it stops (and its routes end) before the state above goes
};
