/*
 * Splits one raw HTTP request line into method, target and version, or yields a line that carries
 * an error status and a reason instead. parse() checks length and line ending before it looks at
 * the parts, and the first failed check decides the answer. A caller that finds a second "?" in
 * the target can then rebuild the line with the extra ones escaped.
 */
#include "TestServer/RequestLine.h"

#include <algorithm>

namespace {

RequestLine refused(int status, std::string reason) {
    RequestLine line;
    line.errorStatus = status;
    line.error = std::move(reason);
    return line;
}

// The characters of a method name (a token).
bool isTokenCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed, and count as
// control characters.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

}  // namespace

RequestLine RequestLine::parse(std::string_view text) {
    // The limit includes the CRLF and is tested first, so an overlong line cut before its end gets
    // 414, not 400.
    if (text.size() > kMaxLength) return refused(414, "request line longer than " + std::to_string(kMaxLength));
    if (text.size() < 2 || text.substr(text.size() - 2) != "\r\n")
        return refused(400, "request line does not end with CRLF");
    text.remove_suffix(2);
    if (std::any_of(text.begin(), text.end(), isControl)) return refused(400, "control character in request line");

    const auto firstSpace = text.find(' ');
    if (firstSpace == std::string_view::npos) return refused(400, "request line without target");
    const auto secondSpace = text.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return refused(400, "request line without HTTP version");
    if (text.find(' ', secondSpace + 1) != std::string_view::npos)
        return refused(400, "request line with more than three parts");

    RequestLine line;
    line.method = text.substr(0, firstSpace);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from index
    // 4.
    line.target = text.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    line.version = text.substr(secondSpace + 1);
    if (line.method.empty() || !std::all_of(line.method.begin(), line.method.end(), isTokenCharacter))
        return refused(400, "malformed method");
    if (line.target.empty()) return refused(400, "empty request target");
    if (line.version.empty()) return refused(400, "request line without HTTP version");
    if (line.version != "HTTP/1.1" && line.version != "HTTP/1.0")
        return refused(400, "unsupported HTTP version \"" + line.version + "\"");
    return line;
}

bool RequestLine::hasQuestionMarkInQuery() const {
    const auto query = target.find('?');
    return query != std::string::npos && target.find('?', query + 1) != std::string::npos;
}

// Turns "/a?b?c" into "/a?b%3Fc": the first "?" still starts the query. The CRLF that parse()
// removed is put back.
std::string RequestLine::withEscapedQuery() const {
    std::string escaped;
    const auto query = target.find('?');
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '?' && query != std::string::npos && i > query)
            escaped += "%3F";
        else
            escaped += target[i];
    }
    return method + ' ' + escaped + ' ' + version + "\r\n";
}
