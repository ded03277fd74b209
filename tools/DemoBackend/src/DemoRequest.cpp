/*
 * Turns the raw parts of a request into checked values and wraps results as JSON. The functions
 * keep no state between calls, and input that does not fit comes back as false or nullopt for the
 * caller to act on. A path is cut into segments and decoded first; the position checks then work
 * on the arguments of a DemoCall. On the way out, demoEnvelope adds the result code and
 * demoJSONAnswer writes the text.
 */
#include "DemoRequest.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "Foundation/NSURLCharacters.h"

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

bool isCoordinate(const std::string& text, double limit) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod has to use up the whole text, so "12.5x" fails. It also reads "inf" and "nan", which
    // the isfinite test refuses. The limit itself is allowed.
    double value = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(value) && std::fabs(value) <= limit;
}

}  // namespace

json demoEnvelope(int code, const std::string& description, json answer) {
    // Anything but an object is dropped for an empty one, as "Result" needs an object to go into.
    if (!answer.is_object()) answer = json::object();
    answer["Result"] = {{"Code", code}, {"Description", description}};
    return answer;
}

bool demoIsEmailAddress(const std::string& text) {
    // The last "@" divides, so a quoted local part may hold one itself.
    const auto at = text.rfind('@');
    if (at == std::string::npos || at == 0 || at + 1 == text.size()) return false;
    const std::string local = text.substr(0, at), domain = text.substr(at + 1);
    const auto control = [](unsigned char c) { return c < 0x20 || c == 0x7f; };
    const bool quoted = local.size() >= 2 && local.front() == '"' && local.back() == '"';
    for (unsigned char c : local)
        if (control(c) || (!quoted && (c == ' ' || c == '@'))) return false;
    if (domain.front() == '[') {
        if (domain.size() < 3 || domain.back() != ']') return false;
        for (unsigned char c : domain)
            if (control(c) || c == ' ') return false;
        return true;
    }
    int labels = 0;
    std::size_t start = 0;
    // Running up to start == size makes a trailing dot count as an empty label: "a.org." is
    // refused, "a.org" has two labels.
    while (start <= domain.size()) {
        const auto dot = std::min(domain.find('.', start), domain.size());
        if (dot == start) return false;  // an empty label
        for (std::size_t i = start; i < dot; ++i) {
            const unsigned char c = static_cast<unsigned char>(domain[i]);
            if (!std::isalnum(c) && c != '-' && c < 0x80) return false;
        }
        ++labels;
        start = dot + 1;
    }
    return labels >= 2;
}

std::string demoLowercased(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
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

std::optional<std::vector<std::string>> demoPathSegments(const std::string& target) {
    std::string path = target.substr(0, target.find('?'));
    if (path.empty() || path[0] != '/') return std::nullopt;
    std::vector<std::string> segments;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        // Splitting comes before decoding, so "%2F" stays inside its segment. "/a/" gives "a" and
        // an empty segment.
        if (end == std::string::npos) end = path.size();
        auto segment = NSURLPercentDecoded(std::string_view(path).substr(start, end - start));
        if (!segment) return std::nullopt;
        segments.push_back(std::move(*segment));
        start = end + 1;
    }
    return segments;
}

std::optional<std::string> demoTextParameter(const DemoCall& call, const char* key) {
    if (!call.body.is_object()) return std::nullopt;
    auto found = call.body.find(key);
    if (found == call.body.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

bool demoHasPosition(const DemoCall& call) {
    return call.arguments.size() == 2 && isCoordinate(call.arguments[0], 180) && isCoordinate(call.arguments[1], 90);
}

bool demoEndsInLatitudeLongitude(const DemoCall& call, std::size_t before) {
    // The size is tested first, which keeps both indexes in range.
    return call.arguments.size() == before + 2 && isCoordinate(call.arguments[before], 90) &&
           isCoordinate(call.arguments[before + 1], 180);
}

TestAnswer demoJSONAnswer(const json& body) {
    // With the replace handler, bytes that are not valid UTF-8 become replacement characters; the
    // default handler would throw.
    return TestAnswer()
        .withHeader("Content-Type", "application/json; charset=utf-8")
        .withBody(body.dump(-1, ' ', false, json::error_handler_t::replace));
}
