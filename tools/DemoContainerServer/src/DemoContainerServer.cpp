/*
 * Answers container requests on "/r" from a map of stored answers, unless scripted answers are
 * waiting. Test threads change the map and the script while the server's route reads them, so both
 * are touched only under mutex_. A scripted answer is used up before the request's id is looked
 * at, so it also covers unknown ids.
 */
#include "DemoContainerServer/DemoContainerServer.h"

#include "Foundation/NSURLCharacters.h"

std::vector<std::pair<std::string, std::string>> demoContainerQuery(const std::string& target) {
    const auto question = target.find('?');
    if (question == std::string::npos) return {};
    // A target ending in "?" gives an empty view here, since substr accepts a start equal to the
    // length.
    return NSURLQueryPairs(std::string_view(target).substr(question + 1));
}

std::optional<std::string> demoContainerQueryValue(const std::string& target, const std::string& key) {
    for (const auto& [name, value] : demoContainerQuery(target)) {
        if (name == key) return value;
    }
    return std::nullopt;
}

DemoContainerServer::DemoContainerServer() : DemoContainerServer(Options{}) {}

DemoContainerServer::DemoContainerServer(Options options)
    : server_(TestServer::Options{.tls = options.tls, .pkiFolder = options.pkiFolder, .port = options.port}) {
    server_.route("/r", [this](const TestRequest& request) { return answerFor(request); });
}

// Stopped explicitly, because the route's lambda holds `this`.
DemoContainerServer::~DemoContainerServer() { server_.stop(); }

void DemoContainerServer::setContainer(const std::string& containerId, std::string answer, std::string fingerprint) {
    std::lock_guard<std::mutex> lock(mutex_);
    containers_[containerId] = Container{std::move(answer), std::move(fingerprint)};
}

void DemoContainerServer::removeContainer(const std::string& containerId) {
    std::lock_guard<std::mutex> lock(mutex_);
    containers_.erase(containerId);
}

void DemoContainerServer::script(const TestAnswer& answer, std::size_t times) {
    // A stored zero would wrap around when answerFor decrements it, and the answer would
    // practically never run out.
    if (times == 0) return;
    std::lock_guard<std::mutex> lock(mutex_);
    script_.emplace_back(answer, times);
}

void DemoContainerServer::clearScript() {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.clear();
}

TestAnswer DemoContainerServer::answerFor(const TestRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!script_.empty()) {
        TestAnswer answer = script_.front().first;
        // The front pair counts down in place: after script(a, 2) and script(b), three requests
        // get a, a, b.
        if (--script_.front().second == 0) script_.erase(script_.begin());
        return answer;
    }
    const auto id = demoContainerQueryValue(request.target, "id");
    const auto found = id ? containers_.find(*id) : containers_.end();
    if (found == containers_.end()) {
        return TestAnswer().withStatus(404).withHeader("Content-Type", "text/plain").withBody("no such container");
    }
    const auto previous = demoContainerQueryValue(request.target, "pv");
    // An empty fingerprint matches nothing, so a request with an empty "pv" still gets the full
    // answer.
    const bool unchanged = previous && !found->second.fingerprint.empty() && *previous == found->second.fingerprint;
    return TestAnswer()
        .withHeader("Content-Type", "application/octet-stream")
        .withBody(unchanged ? std::string() : found->second.answer);
}
