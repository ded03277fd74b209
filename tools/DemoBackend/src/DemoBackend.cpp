#include "DemoBackend/DemoBackend.h"

#include <atomic>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "DemoRequest.h"

using nlohmann::json;

namespace {

// "Basic " and the Base64 text of "cargoUi:Toh3ruva".
constexpr const char* kAppCredential = "Basic Y2FyZ29VaTpUb2gzcnV2YQ==";

std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

TestAnswer jsonAnswer(const json& body) {
    return TestAnswer()
        .withHeader("Content-Type", "application/json; charset=utf-8")
        .withBody(body.dump(-1, ' ', false, json::error_handler_t::replace));
}

TestAnswer plainAnswer(int status, const std::string& text) {
    return TestAnswer().withStatus(status).withHeader("Content-Type", "text/plain; charset=utf-8").withBody(text);
}

using Endpoint = std::function<json(const DemoCall&)>;

// The text of a body key; nullopt when it is missing or not text.
std::optional<std::string> textParameter(const DemoCall& call, const char* key) {
    if (!call.body.is_object()) return std::nullopt;
    auto found = call.body.find(key);
    if (found == call.body.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

json demoEnvelope(int code, const std::string& description, json answer) {
    if (!answer.is_object()) answer = json::object();
    answer["Result"] = {{"Code", code}, {"Description", description}};
    return answer;
}

bool demoCredentialAccepted(const std::string& authorization) {
    std::size_t start = 0;
    while (start <= authorization.size()) {
        auto end = authorization.find(',', start);
        if (end == std::string::npos) end = authorization.size();
        if (trimmed(authorization.substr(start, end - start)) == kAppCredential) return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> demoPercentDecoded(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        int high = hex(text[i + 1]), low = hex(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

std::optional<std::vector<std::string>> demoPathSegments(const std::string& target) {
    std::string path = target.substr(0, target.find('?'));
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        auto segment = demoPercentDecoded(path.substr(start, end - start));
        if (!segment) return std::nullopt;
        segments.push_back(std::move(*segment));
        start = end + 1;
    }
    return segments;
}

std::optional<DemoClientCertificates> demoClientCertificatesNamed(const std::string& name) {
    if (name == "both") return DemoClientCertificates::Both;
    if (name == "new-only") return DemoClientCertificates::NewOnly;
    if (name == "none") return DemoClientCertificates::None;
    return std::nullopt;
}

struct DemoBackend::State {
    std::atomic<DemoClientCertificates> policy{DemoClientCertificates::Both};
    std::map<std::string, Endpoint> endpoints;  // "V1/<Area>/<Name>" -> its code
    std::unique_ptr<TestServer> server;

    bool accepts(const std::string& subject) const {
        switch (policy.load()) {
            case DemoClientCertificates::Both:
                return true;
            case DemoClientCertificates::NewOnly:
                return subject.find("CN=Wayminder App Client Deprecated") == std::string::npos;
            case DemoClientCertificates::None:
                return false;
        }
        return false;
    }

    TestAnswer answer(const TestRequest& request) const;
    void addConfigurationEndpoints();
};

TestAnswer DemoBackend::State::answer(const TestRequest& request) const {
    if (!demoCredentialAccepted(request.header("Authorization")))
        return plainAnswer(401, "unauthorised").withHeader("WWW-Authenticate", "Basic realm=\"apps\"");
    auto segments = demoPathSegments(request.target);
    if (!segments) return plainAnswer(400, "malformed path");
    if (segments->size() < 3) return plainAnswer(404, "not found");
    std::string name = (*segments)[0] + "/" + (*segments)[1] + "/" + (*segments)[2];
    auto found = endpoints.find(name);
    if (found == endpoints.end()) return plainAnswer(404, "not found");

    DemoCall call{request, {segments->begin() + 3, segments->end()}, json()};
    if (request.method == "POST") {
        call.body = json::parse(request.inflatedBody, nullptr, false);
        if (call.body.is_discarded() || !call.body.is_object())
            return jsonAnswer(demoEnvelope(-1, "The request body is not a JSON object."));
    }
    return jsonAnswer(found->second(call));
}

void DemoBackend::State::addConfigurationEndpoints() {
    endpoints["V1/Config/Echo"] = [](const DemoCall& call) {
        if (call.arguments.size() != 1) return demoEnvelope(-1, "Echo takes one text.");
        return demoEnvelope(0, "", {{"InputEchoed", call.arguments[0]}});
    };
    endpoints["V1/Config/EchoPost"] = [](const DemoCall& call) {
        auto input = textParameter(call, "input");
        if (!input) return demoEnvelope(-1, "The text to echo is missing.");
        return demoEnvelope(0, "", {{"InputEchoed", *input}});
    };
}

DemoBackend::DemoBackend() : DemoBackend(Options{}) {}

DemoBackend::DemoBackend(Options options) : state_(std::make_shared<State>()) {
    state_->policy = options.clientCertificates;
    state_->addConfigurationEndpoints();
    State* state = state_.get();
    state_->server = std::make_unique<TestServer>(TestServer::Options{
        .tls = true,
        .certificate = "server",
        .clientCertificates = TestClientCertificates::Required,
        .pkiFolder = options.pkiFolder,
        .port = options.port,
        .acceptClientCertificate = [state](const std::string& subject) { return state->accepts(subject); }});
    state_->server->setFallback([state](const TestRequest& request) { return state->answer(request); });
}

DemoBackend::~DemoBackend() { stop(); }

int DemoBackend::port() const { return state_->server->port(); }

std::string DemoBackend::baseURL() const { return state_->server->url("/"); }

void DemoBackend::setClientCertificates(DemoClientCertificates policy) { state_->policy = policy; }

TestServer& DemoBackend::server() { return *state_->server; }

std::vector<TestRequest> DemoBackend::requests() const { return state_->server->requests(); }

void DemoBackend::clearRequests() { state_->server->clearRequests(); }

void DemoBackend::stop() { state_->server->stop(); }
