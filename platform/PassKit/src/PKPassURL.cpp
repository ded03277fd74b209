/*
 * Turns a pass's two identifiers into a wallet URL and back. Both directions rely on the same
 * escaping, which also serves the library's file names, so a change to it affects stored passes as
 * well as links.
 */
#include "PKPassURL.h"

#include <cctype>

#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "Foundation/NSURLCharacters.h"

std::string PKPassEscaped(const std::string& text) {
    return NSURLPercentEncoded(text, NSURLAllowedCharacters::unreserved());
}

namespace {

std::optional<std::string> unescaped(const std::string& part) {
    if (part.empty()) return std::nullopt;
    auto text = NSStr(part)->stringByRemovingPercentEncoding();
    // A malformed escape gives nil, which is refused like an empty part.
    if (!text || text->text().empty()) return std::nullopt;
    return text->text();
}

}  // namespace

std::string PKPassLowercased(std::string text) {
    // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 can
    // be.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::shared_ptr<NSURL> PKPassURLFor(const std::string& passTypeIdentifier, const std::string& serialNumber) {
    return NSURL::URLWithString(std::string(kPKPassURLScheme) + "://pass/" + PKPassEscaped(passTypeIdentifier) + "/" +
                                PKPassEscaped(serialNumber));
}

std::optional<std::pair<std::string, std::string>> PKPassURLParse(const NSURL& url) {
    // Read from the text as written, so that an escaped "/" stays inside its part.
    const std::string text = url.absoluteString()->text();
    const std::string prefix = std::string(kPKPassURLScheme) + "://pass/";
    // Only the scheme and host are compared without regard to case; the identifiers keep the case
    // they were written in.
    if (text.size() < prefix.size() || PKPassLowercased(text.substr(0, prefix.size())) != prefix) return std::nullopt;
    const std::string rest = text.substr(prefix.size());
    const auto slash = rest.find('/');
    // The parts are split before they are unescaped: "pass.demo/a%2Fb" splits at index 9 and gives
    // the serial "a/b". A second slash, a query or a fragment after that point is refused.
    if (slash == std::string::npos || rest.find_first_of("/?#", slash + 1) != std::string::npos) return std::nullopt;
    auto type = unescaped(rest.substr(0, slash));
    auto serial = unescaped(rest.substr(slash + 1));
    if (!type || !serial) return std::nullopt;
    return std::make_pair(std::move(*type), std::move(*serial));
}
