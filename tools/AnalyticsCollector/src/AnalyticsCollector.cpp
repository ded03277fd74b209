/*
 * Turns the requests that the two test servers have logged into hits. The servers keep the only
 * log: each read fetches their requests anew and passes them through decodeAnalyticsRequest, so
 * nothing decoded is stored here. That function picks the form text by method, and
 * decodeAnalyticsForm splits it into pairs. Scripted answers go to both servers alike.
 */
#include "AnalyticsCollector/AnalyticsCollector.h"

#include "Foundation/NSURLCharacters.h"

// The tests check the tracker's encoding against this reading of the form
// text: the platform's form decoding, which its own tests pin to literal wire
// texts.
AnalyticsPairs decodeAnalyticsForm(const std::string& text) {
    return NSURLQueryPairs(text, NSURLPercentDecodingPlusAsSpace);
}

// A linear search in wire order, so of a repeated key the first value counts. A key sent without a
// value gives "", which is distinct from nullopt for an absent key.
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
    // A GET is one hit, even when it has no query and empty text is decoded. Every other method is
    // read from its body, though its query is still kept.
    if (request.method == "GET") {
        decoded.hits.push_back(decodeAnalyticsForm(decoded.query));
        return decoded;
    }
    std::size_t start = 0;
    const std::string& body = request.inflatedBody;
    // With "a=1\n\nb=2" (size 8), the ranges are 0 to 3, 4 to 4 (blank, skipped) and 5 to 8; then
    // start is 9 and the loop ends. A closing line break therefore adds no empty hit.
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
    // Gives "/collect" its default answer on both servers before the constructor returns.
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
