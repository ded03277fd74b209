/*
 * Turns the requests that reach the test server's fallback into answers, by matching their method
 * and path segments against a table of named endpoints. The constructor fills the table with two
 * fixed endpoints, then lets the version catalogue and the feedback threads add theirs, and only
 * then installs the fallback. For a request, answerFor finds the endpoint under the mutex; an
 * answer stored by setAnswer wins over the endpoint's handler, which runs once the mutex is
 * released. Every change to the table takes the same mutex.
 */
#include "DemoDistributionService/DemoDistributionService.h"

#include <utility>

namespace {

// Drops one leading slash and keeps empty segments: "/api/2/" gives "api", "2" and "", so a
// trailing slash makes a path longer than its pattern and it does not match.
std::vector<std::string> segmentsOf(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t start = path.empty() || path[0] != '/' ? 0 : 1;
    while (true) {
        const auto slash = path.find('/', start);
        segments.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return segments;
}

// The identifier segment of a path that matches the pattern; nullopt when it does not match.
std::optional<std::string> matchedIdentifier(const std::vector<std::string>& pattern,
                                             const std::vector<std::string>& segments) {
    // The counts must agree, so "api/2/apps/{id}" does not also take "api/2/apps/x/feedback".
    if (pattern.size() != segments.size()) return std::nullopt;
    std::string identifier;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == "{id}") {
            if (segments[i].empty()) return std::nullopt;
            // A later "{id}" overwrites an earlier one: "api/2/apps/{id}/feedback/{id}" on
            // "api/2/apps/x/feedback/t" yields "t".
            identifier = segments[i];
        } else if (pattern[i] != segments[i]) {
            return std::nullopt;
        }
    }
    return identifier;
}

}  // namespace

TestAnswer DemoDistributionService::plainAnswer(int status, std::string body) {
    return TestAnswer().withStatus(status).withHeader("Content-Type", "text/plain").withBody(std::move(body));
}

DemoDistributionService::DemoDistributionService() : DemoDistributionService(Options{}) {}

DemoDistributionService::DemoDistributionService(Options options)
    : server_(TestServer::Options{.tls = options.tls, .pkiFolder = options.pkiFolder, .port = options.port}) {
    // A new ping: accepted, nothing to say.
    addEndpoint(kIntegrationEndpoint, "POST", "api/3/apps/{id}/integration",
                [](const TestRequest&, const std::string&) { return TestAnswer().withStatus(201); });
    // Received: a property list, since the kit counts only an answer with a body as a success.
    addEndpoint(kCrashesEndpoint, "POST", "api/2/apps/{id}/crashes", [](const TestRequest&, const std::string&) {
        return TestAnswer()
            .withStatus(201)
            .withHeader("Content-Type", "text/xml")
            .withBody(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                "<plist version=\"1.0\"><dict><key>status</key><string>received</string></dict></plist>\n");
    });
    versionCatalogue_.registerWith(*this);
    feedbackThreads_.registerWith(*this);
    server_.setFallback([this](const TestRequest& request) { return answerFor(request); });
}

// Stopped before the members are destroyed, since the fallback and the handlers reach into this
// object.
DemoDistributionService::~DemoDistributionService() { server_.stop(); }

void DemoDistributionService::addEndpoint(const std::string& name, const std::string& method,
                                          const std::string& pattern, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A name already in the table is replaced as a whole, which also drops an answer set for it.
    endpoints_[name] = Endpoint{method, segmentsOf(pattern), std::move(handler), std::nullopt};
}

void DemoDistributionService::setAnswer(const std::string& endpoint, TestAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = endpoints_.find(endpoint);
    // An unknown endpoint name is ignored.
    if (found != endpoints_.end()) found->second.answer = std::move(answer);
}

void DemoDistributionService::clearAnswer(const std::string& endpoint) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = endpoints_.find(endpoint);
    if (found != endpoints_.end()) found->second.answer.reset();
}

std::optional<DemoDistributionService::Match> DemoDistributionService::endpointFor(const TestRequest& request) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return matchLocked(request, false);
}

// The caller must hold mutex_. With anyMethod the path alone decides.
std::optional<DemoDistributionService::Match> DemoDistributionService::matchLocked(const TestRequest& request,
                                                                                   bool anyMethod) const {
    const auto segments = segmentsOf(request.path);
    for (const auto& [name, endpoint] : endpoints_) {
        if (!anyMethod && endpoint.method != request.method) continue;
        if (auto identifier = matchedIdentifier(endpoint.pattern, segments)) return Match{name, *identifier};
    }
    return std::nullopt;
}

TestAnswer DemoDistributionService::answerFor(const TestRequest& request) {
    Handler handler;
    std::string identifier;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto match = matchLocked(request, false);
        if (!match) {
            // A second lookup without the method tells 405 from 404: a GET of
            // "api/2/apps/x/crashes" matches only here.
            if (matchLocked(request, true)) return plainAnswer(405, "method not allowed");
            return plainAnswer(404, "not found");
        }
        const auto& endpoint = endpoints_.at(match->endpoint);
        if (endpoint.answer) return *endpoint.answer;
        // Copied, because the reference into the table may not be used once the lock is gone.
        handler = endpoint.handler;
        identifier = match->appIdentifier;
    }
    // Outside the lock: a handler may ask the service for anything.
    return handler ? handler(request, identifier) : plainAnswer(404, "not found");
}
