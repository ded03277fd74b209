#include "AnalyticsCollector/AnalyticsCollector.h"

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string decodeComponent(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Written apart from the tracker's own decoder on purpose: the tests check the
// tracker's encoding against an independent reading of the form text.
AnalyticsPairs decodeAnalyticsForm(const std::string& text) {
    AnalyticsPairs pairs;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('&', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string segment = text.substr(start, end - start);
        start = end + 1;
        if (segment.empty()) {
            continue;
        }
        const auto equals = segment.find('=');
        pairs.emplace_back(decodeComponent(segment.substr(0, equals)),
                           equals == std::string::npos ? std::string() : decodeComponent(segment.substr(equals + 1)));
    }
    return pairs;
}

std::optional<std::string> analyticsValue(const AnalyticsPairs& pairs, const std::string& key) {
    for (const auto& [name, value] : pairs) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

AnalyticsCollectorRequest decodeAnalyticsRequest(const TestRequest& request) {
    AnalyticsCollectorRequest decoded{request, {}, {}};
    const auto question = request.target.find('?');
    if (question != std::string::npos) {
        decoded.query = request.target.substr(question + 1);
    }
    if (request.method == "GET") {
        decoded.hits.push_back(decodeAnalyticsForm(decoded.query));
        return decoded;
    }
    std::size_t start = 0;
    const std::string& body = request.inflatedBody;
    while (start <= body.size()) {
        auto end = body.find('\n', start);
        if (end == std::string::npos) {
            end = body.size();
        }
        if (end > start) {
            decoded.hits.push_back(decodeAnalyticsForm(body.substr(start, end - start)));
        }
        start = end + 1;
    }
    return decoded;
}

AnalyticsCollector::AnalyticsCollector() : AnalyticsCollector(Options{}) {}

AnalyticsCollector::AnalyticsCollector(Options options)
    : secure_({.tls = true, .pkiFolder = options.pkiFolder, .port = options.securePort}),
      plain_({.port = options.plainPort}) {
    answer(TestAnswer());
}

std::string AnalyticsCollector::secureBaseURL() const { return secure_.url("/"); }

std::string AnalyticsCollector::plainBaseURL() const { return plain_.url("/"); }

void AnalyticsCollector::answer(const TestAnswer& answer) {
    secure_.answer("/collect", answer);
    plain_.answer("/collect", answer);
}

namespace {

std::vector<AnalyticsCollectorRequest> decodeAll(const std::vector<TestRequest>& requests) {
    std::vector<AnalyticsCollectorRequest> out;
    for (const TestRequest& request : requests) {
        out.push_back(decodeAnalyticsRequest(request));
    }
    return out;
}

}  // namespace

std::vector<AnalyticsCollectorRequest> AnalyticsCollector::secureRequests() const {
    return decodeAll(secure_.requests());
}

std::vector<AnalyticsCollectorRequest> AnalyticsCollector::plainRequests() const {
    return decodeAll(plain_.requests());
}

std::optional<AnalyticsCollectorRequest> AnalyticsCollector::waitForSecureRequest(
    std::size_t number, std::chrono::milliseconds limit) const {
    auto request = secure_.waitForRequest(number, limit);
    if (!request) {
        return std::nullopt;
    }
    return decodeAnalyticsRequest(*request);
}

std::optional<AnalyticsCollectorRequest> AnalyticsCollector::waitForPlainRequest(
    std::size_t number, std::chrono::milliseconds limit) const {
    auto request = plain_.waitForRequest(number, limit);
    if (!request) {
        return std::nullopt;
    }
    return decodeAnalyticsRequest(*request);
}
