/*
 * Parses, validates, resolves and edits URLs following RFC 3986. A URL object keeps the text it
 * was given, an optional base, and the absolute text that results from resolving one against the
 * other. Creation goes through parseReference, which rejects malformed text, so the accessors
 * parse the stored absolute text again and use the result without checking it. Editing methods
 * work on the relative text and build a new URL against the same base. Component accessors such as
 * host and path return percent-decoded text, while query and fragment come back as written.
 */
#include "Foundation/NSURL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURLCharacters.h"

namespace {

// A URI reference split into its five parts (RFC 3986 section 3), each as written.
struct Reference {
    std::optional<std::string> scheme;
    std::optional<std::string> authority;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Views into the text given to parseAuthority, which must outlive them; the accessors keep the
// parsed Reference alive for that reason.
struct Authority {
    std::optional<std::string_view> userinfo;
    std::string_view host;  // an IP literal keeps its brackets
    std::optional<std::string_view> port;
};

bool isAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool isHex(unsigned char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUserinfoChar(unsigned char c) { return NSURLIsUnreservedCharacter(c) || NSURLIsSubDelimiter(c) || c == ':'; }
bool isRegNameChar(unsigned char c) { return NSURLIsUnreservedCharacter(c) || NSURLIsSubDelimiter(c); }

// Every character allowed, or a '%' with two hexadecimal digits.
bool validComponent(std::string_view text, bool (*allowed)(unsigned char)) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // Both digits must lie inside the text: "%41" passes, "%4" fails.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!allowed(c)) {
            return false;
        }
    }
    return true;
}

bool validScheme(std::string_view text) {
    if (text.empty() || !isAlpha(text[0])) return false;
    for (unsigned char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

bool validIPv4(std::string_view text) {
    int parts = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t start = i;
        int value = 0;
        while (i < text.size() && isDigit(text[i]) && i - start < 3) value = value * 10 + (text[i++] - '0');
        std::size_t digits = i - start;
        if (digits == 0 || value > 255 || (digits > 1 && text[start] == '0')) return false;
        ++parts;
        if (i == text.size()) break;
        if (text[i] != '.' || parts == 4) return false;
        ++i;
    }
    return parts == 4;
}

// Counts the 16-bit groups of one side of an IPv6 address; -1 when malformed.
int ipv6Groups(std::string_view text, bool ipv4Allowed) {
    if (text.empty()) return 0;
    int groups = 0;
    std::size_t i = 0;
    while (true) {
        std::size_t end = text.find(':', i);
        std::string_view piece = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        if (end == std::string_view::npos && ipv4Allowed && piece.find('.') != std::string_view::npos) {
            if (!validIPv4(piece)) return -1;
            return groups + 2;
        }
        if (piece.empty() || piece.size() > 4) return -1;
        for (unsigned char c : piece) {
            if (!isHex(c)) return -1;
        }
        ++groups;
        if (end == std::string_view::npos) return groups;
        i = end + 1;
    }
}

// Without "::" there must be exactly 8 groups. With it, the two sides together may have at most 7,
// since the gap stands for at least one group: "::1" has 0 and 1.
bool validIPv6(std::string_view text) {
    std::size_t gap = text.find("::");
    if (gap == std::string_view::npos) return ipv6Groups(text, true) == 8;
    // Searching from gap + 1 also catches an overlapping second gap, as in ":::".
    if (text.find("::", gap + 1) != std::string_view::npos) return false;
    // The left side may not hold an IPv4 tail, because such a tail has to end the whole address.
    int left = ipv6Groups(text.substr(0, gap), false);
    int right = ipv6Groups(text.substr(gap + 2), true);
    return left >= 0 && right >= 0 && left + right <= 7;
}

bool validIPvFuture(std::string_view text) {
    if (text.size() < 4 || (text[0] != 'v' && text[0] != 'V')) return false;
    std::size_t i = 1;
    while (i < text.size() && isHex(text[i])) ++i;
    // Needs at least one hexadecimal digit after the "v", then a dot, then something after the
    // dot: "v1.x" is the shortest form.
    if (i == 1 || i >= text.size() || text[i] != '.' || i + 1 == text.size()) return false;
    for (++i; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!NSURLIsUnreservedCharacter(c) && !NSURLIsSubDelimiter(c) && c != ':') return false;
    }
    return true;
}

// Splits "user:pw@host:80" into userinfo, host and port, and gives nothing when a part is
// malformed.
std::optional<Authority> parseAuthority(std::string_view text) {
    Authority out;
    std::string_view hostport = text;
    std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        out.userinfo = text.substr(0, at);
        if (!validComponent(*out.userinfo, isUserinfoChar)) return std::nullopt;
        hostport = text.substr(at + 1);
    }
    std::string_view rest;
    // A bracketed literal is cut out first, since its own colons would otherwise be taken for the
    // port separator. After the "]" only a port may follow.
    if (!hostport.empty() && hostport[0] == '[') {
        std::size_t close = hostport.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view literal = hostport.substr(1, close - 1);
        if (!validIPv6(literal) && !validIPvFuture(literal)) return std::nullopt;
        out.host = hostport.substr(0, close + 1);
        rest = hostport.substr(close + 1);
        if (!rest.empty() && rest[0] != ':') return std::nullopt;
    } else {
        std::size_t colon = hostport.find(':');
        out.host = hostport.substr(0, colon);
        if (!validComponent(out.host, isRegNameChar)) return std::nullopt;
        if (colon != std::string_view::npos) rest = hostport.substr(colon);
    }
    if (!rest.empty()) {
        // "host:" gives a port that is present but empty, which port() reports as nil. The limit
        // is tested after each digit, so a long run of digits cannot overflow the value.
        std::string_view port = rest.substr(1);
        long value = 0;
        for (unsigned char c : port) {
            if (!isDigit(c)) return std::nullopt;
            value = value * 10 + (c - '0');
            if (value > 65535) return std::nullopt;
        }
        out.port = port;
    }
    return out;
}

// Splits and checks a URI reference; nothing when it is not one.
std::optional<Reference> parseReference(std::string_view text) {
    constexpr auto npos = std::string_view::npos;
    Reference r;
    std::size_t pos = 0;
    std::size_t delimiter = text.find_first_of(":/?#");
    if (delimiter != npos && text[delimiter] == ':') {
        // A colon before any "/", "?" or "#" ends a scheme; a relative
        // reference cannot have one in its first segment.
        std::string_view scheme = text.substr(0, delimiter);
        // A colon in first place means an empty scheme and is refused, as is "1a:b", whose scheme
        // starts with a digit.
        if (!validScheme(scheme)) return std::nullopt;
        r.scheme = std::string(scheme);
        pos = delimiter + 1;
    }
    if (text.substr(pos, 2) == "//") {
        std::size_t end = text.find_first_of("/?#", pos + 2);
        if (end == npos) end = text.size();
        std::string_view authority = text.substr(pos + 2, end - pos - 2);
        if (!parseAuthority(authority)) return std::nullopt;
        r.authority = std::string(authority);
        pos = end;
    }
    std::size_t end = text.find_first_of("?#", pos);
    if (end == npos) end = text.size();
    r.path = std::string(text.substr(pos, end - pos));
    if (!validComponent(r.path, NSURLPathAllowsCharacter)) return std::nullopt;
    pos = end;
    if (pos < text.size() && text[pos] == '?') {
        // Only "#" ends a query, so further "?" characters belong to it.
        end = text.find('#', pos + 1);
        if (end == npos) end = text.size();
        r.query = std::string(text.substr(pos + 1, end - pos - 1));
        if (!validComponent(*r.query, NSURLQueryAllowsCharacter)) return std::nullopt;
        pos = end;
    }
    if (pos < text.size() && text[pos] == '#') {
        r.fragment = std::string(text.substr(pos + 1));
        if (!validComponent(*r.fragment, NSURLQueryAllowsCharacter)) return std::nullopt;
    }
    return r;
}

// RFC 3986 section 5.3, keeping the text parseable as the same parts: a path
// that would read as an authority or as a scheme is guarded with "/." or "./".
std::string recompose(const Reference& r) {
    std::string out;
    if (r.scheme) {
        out += *r.scheme;
        out += ':';
    }
    if (r.authority) {
        out += "//";
        out += *r.authority;
    }
    if (!r.authority && r.path.compare(0, 2, "//") == 0) {
        out += "/.";
    } else if (!r.scheme && !r.authority) {
        std::size_t colon = r.path.find(':');
        // When there is no slash, find returns the largest value, so any colon counts as being in
        // the first segment.
        if (colon != std::string::npos && colon < r.path.find('/')) out += "./";
    }
    out += r.path;
    if (r.query) {
        out += '?';
        out += *r.query;
    }
    if (r.fragment) {
        out += '#';
        out += *r.fragment;
    }
    return out;
}

// RFC 3986 section 5.2.4, in linear time.
std::string removeDotSegments(std::string_view input) {
    static constexpr std::string_view root = "/";
    std::string output;
    auto dropLastSegment = [&output] {
        std::size_t slash = output.rfind('/');
        output.erase(slash == std::string::npos ? 0 : slash);
    };
    while (!input.empty()) {
        if (input.substr(0, 3) == "../") {
            input.remove_prefix(3);
        } else if (input.substr(0, 2) == "./") {
            input.remove_prefix(2);
        } else if (input.substr(0, 3) == "/./") {
            // Two characters go, not three, so the slash that starts the next segment stays.
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = root;
        } else if (input.substr(0, 4) == "/../") {
            input.remove_prefix(3);
            dropLastSegment();
        } else if (input == "/..") {
            input = root;
            dropLastSegment();
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            if (next == std::string_view::npos) next = input.size();
            output.append(input.substr(0, next));
            input.remove_prefix(next);
        }
    }
    return output;
}

// RFC 3986 section 5.2.2 for a reference without a scheme.
Reference resolve(const Reference& r, const Reference& base) {
    Reference t;
    if (r.authority) {
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        if (r.path.empty()) {
            t.path = base.path;
            t.query = r.query ? r.query : base.query;
        } else {
            if (r.path[0] == '/') {
                t.path = removeDotSegments(r.path);
            } else {
                std::string merged;
                if (base.authority && base.path.empty()) {
                    merged = '/';
                    merged += r.path;
                } else {
                    std::size_t slash = base.path.rfind('/');
                    // Replaces what follows the last slash of the base path: "c" against "/a/b"
                    // gives "/a/c".
                    merged = (slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + r.path;
                }
                t.path = removeDotSegments(merged);
            }
            t.query = r.query;
        }
        t.authority = base.authority;
    }
    t.scheme = base.scheme;
    t.fragment = r.fragment;
    return t;
}

// Percent-decoding of checked text; nothing when the bytes are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
    auto decoded = NSString::stringWithText(std::string(text))->stringByRemovingPercentEncoding();
    if (!decoded) return std::nullopt;
    return decoded->text();
}

// Escapes every byte a path does not allow ('%' included); '/' stays.
std::string escapedPath(std::string_view text, bool escapeColon) {
    static constexpr auto kPath = NSURLAllowedCharacters::path();
    static constexpr auto kPathWithoutColon = kPath.without(":");
    return NSURLPercentEncoded(text, escapeColon ? kPathWithoutColon : kPath);
}

std::shared_ptr<NSString> textOrNil(const std::optional<std::string>& text) {
    return text ? NSString::stringWithText(*text) : nullptr;
}

// Does not return, which lets callers dereference the string right after the check.
[[noreturn]] void raiseNilString(const char* method) {
    NSException::raise(NSInvalidArgumentException, std::string("*** -[NSURL ") + method + "]: nil string parameter");
}

}  // namespace

NSURL::NSURL(Key, std::string relative, std::shared_ptr<NSURL> base, std::string absolute)
    : relative_(std::move(relative)), base_(std::move(base)), absolute_(std::move(absolute)) {}

std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& text) { return URLWithString(text, nullptr); }

std::shared_ptr<NSURL> NSURL::URLWithString(const std::string& text, const std::shared_ptr<NSURL>& base) {
    // Empty text has a meaning only against a base, where it refers to the base itself without its
    // fragment.
    if (text.empty() && !base) return nullptr;
    auto reference = parseReference(text);
    if (!reference) return nullptr;
    // A reference with its own scheme is already absolute, so the base is dropped and both stored
    // texts are the same.
    if (!base || reference->scheme) return std::make_shared<NSURL>(Key(), text, nullptr, text);
    auto baseReference = parseReference(base->absolute_);
    if (!baseReference) return nullptr;  // cannot happen: every URL holds checked text
    // The original text is kept next to the resolved one, because the editing methods, equals and
    // hash work from it.
    return std::make_shared<NSURL>(Key(), text, base, recompose(resolve(*reference, *baseReference)));
}

std::shared_ptr<NSURL> NSURL::URLWithString(const std::shared_ptr<NSString>& text) {
    if (!text) raiseNilString("initWithString:");
    return URLWithString(text->text(), nullptr);
}

std::shared_ptr<NSURL> NSURL::URLWithString(const std::shared_ptr<NSString>& text, const std::shared_ptr<NSURL>& base) {
    if (!text) raiseNilString("initWithString:relativeToURL:");
    return URLWithString(text->text(), base);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::string& path) {
    struct stat info;
    // Asks the file system, so the result depends on what exists now; a path that cannot be
    // examined counts as a file. stat follows symbolic links, so a link to a folder gets the
    // trailing slash as well.
    bool isDirectory = !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    return fileURLWithPath(path, isDirectory);
}

std::shared_ptr<NSURL> NSURL::fileURLWithPath(const std::string& path, bool isDirectory) {
    if (path.empty()) NSException::raise(NSInvalidArgumentException, "*** -[NSURL initFileURLWithPath:]: empty path");
    bool absolute = path[0] == '/';
    std::string text;
    if (absolute) {
        text = escapedPath(path, false);
    } else {
        // A colon in the first segment would read as a scheme.
        std::size_t slash = path.find('/');
        text = escapedPath(std::string_view(path).substr(0, slash), true);
        if (slash != std::string::npos) text += escapedPath(std::string_view(path).substr(slash), false);
    }
    // The trailing slash matters when this URL serves as a base: "c" against "/a/b/" gives
    // "/a/b/c", but against "/a/b" it gives "/a/c".
    if (isDirectory && text.back() != '/') text += '/';
    if (absolute) return URLWithString("file://" + text);
    std::shared_ptr<NSURL> base;
    std::vector<char> cwd(4096);
    // Doubles the buffer while getcwd reports it as too small, up to a bound. On any other error
    // the buffer is emptied and the URL is made without a base.
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() > (1u << 20)) {
            cwd.clear();
            break;
        }
        cwd.resize(cwd.size() * 2);
    }
    // The check for "/" means that the recursive call takes the absolute branch and returns
    // without coming back here.
    if (!cwd.empty() && cwd[0] == '/') base = fileURLWithPath(std::string(cwd.data()), true);
    return URLWithString(text, base);
}

std::shared_ptr<NSString> NSURL::scheme() const { return textOrNil(parseReference(absolute_)->scheme); }

std::shared_ptr<NSString> NSURL::host() const {
    auto r = parseReference(absolute_);
    if (!r->authority) return nullptr;
    auto authority = parseAuthority(*r->authority);
    std::string_view host = authority->host;
    if (host.empty()) return nullptr;
    // Removes the brackets of an IP literal: "[::1]" gives "::1".
    if (host[0] == '[') return NSString::stringWithText(std::string(host.substr(1, host.size() - 2)));
    return textOrNil(percentDecoded(host));
}

std::shared_ptr<NSNumber> NSURL::port() const {
    auto r = parseReference(absolute_);
    if (!r->authority) return nullptr;
    auto authority = parseAuthority(*r->authority);
    if (!authority->port || authority->port->empty()) return nullptr;
    int value = 0;
    // Needs no range check, as parseAuthority has already limited the port to digits and 65535.
    for (char c : *authority->port) value = value * 10 + (c - '0');
    return NSNumber::numberWithInt(value);
}

std::shared_ptr<NSString> NSURL::user() const {
    auto r = parseReference(absolute_);
    if (!r->authority) return nullptr;
    auto authority = parseAuthority(*r->authority);
    if (!authority->userinfo) return nullptr;
    // Cut at the first colon before decoding, so an escaped "%3A" stays part of the name. Without
    // a colon the whole userinfo is the user.
    return textOrNil(percentDecoded(authority->userinfo->substr(0, authority->userinfo->find(':'))));
}

std::shared_ptr<NSString> NSURL::password() const {
    auto r = parseReference(absolute_);
    if (!r->authority) return nullptr;
    auto authority = parseAuthority(*r->authority);
    if (!authority->userinfo) return nullptr;
    std::size_t colon = authority->userinfo->find(':');
    if (colon == std::string_view::npos) return nullptr;
    // Later colons belong to the password: "u:p:q" gives "p:q".
    return textOrNil(percentDecoded(authority->userinfo->substr(colon + 1)));
}

std::shared_ptr<NSString> NSURL::path() const {
    auto r = parseReference(absolute_);
    // With a scheme, no authority and no leading slash, as in "mailto:a", the rest is not a
    // hierarchical path, so the result is nil.
    if (r->scheme && !r->authority && !r->path.empty() && r->path[0] != '/') return nullptr;
    auto decoded = percentDecoded(r->path);
    if (!decoded) return nullptr;
    while (decoded->size() > 1 && decoded->back() == '/') decoded->pop_back();
    return NSString::stringWithText(std::move(*decoded));
}

std::shared_ptr<NSString> NSURL::query() const { return textOrNil(parseReference(absolute_)->query); }

std::shared_ptr<NSString> NSURL::fragment() const { return textOrNil(parseReference(absolute_)->fragment); }

std::shared_ptr<NSString> NSURL::absoluteString() const { return NSString::stringWithText(absolute_); }

std::shared_ptr<NSString> NSURL::relativeString() const { return NSString::stringWithText(relative_); }

std::shared_ptr<NSURL> NSURL::absoluteURL() const {
    // Without a base the URL is already absolute and returns itself; the cast removes the const
    // that self() has here.
    if (!base_) return std::static_pointer_cast<NSURL>(std::const_pointer_cast<NSObject>(self()));
    return std::make_shared<NSURL>(Key(), absolute_, nullptr, absolute_);
}

bool NSURL::isFileURL() const {
    auto r = parseReference(absolute_);
    if (!r->scheme || r->scheme->size() != 4) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Setting bit 0x20 turns ASCII capitals into small letters, so "FILE" matches too. The
        // other characters a scheme may hold do not turn into letters this way.
        if (((*r->scheme)[i] | 0x20) != "file"[i]) return false;
    }
    return true;
}

std::shared_ptr<NSString> NSURL::lastPathComponent() const {
    auto p = path();
    if (!p) return nullptr;
    const std::string& text = p->text();
    if (text.empty() || text == "/") return p;
    // path() has removed trailing slashes, so "/a/b/" gives "b". Without any slash, rfind returns
    // npos, adding 1 wraps to 0, and the whole text is returned.
    return NSString::stringWithText(text.substr(text.rfind('/') + 1));
}

std::shared_ptr<NSString> NSURL::pathExtension() const {
    auto last = lastPathComponent();
    if (!last) return nullptr;
    const std::string& text = last->text();
    std::size_t dot = text.rfind('.');
    if (text == "/" || dot == std::string::npos) return NSString::string();
    // Takes what follows the last dot: "a.tar.gz" gives "gz", and "a." gives an empty string.
    return NSString::stringWithText(text.substr(dot + 1));
}

// Checks the edited text again and resolves it against the same base, so the absolute text stays
// in step with the relative one.
std::shared_ptr<NSURL> NSURL::derived(const std::string& relative) const { return URLWithString(relative, base_); }

std::shared_ptr<NSURL> NSURL::URLByAppendingPathComponent(const std::string& component) const {
    auto r = *parseReference(relative_);
    if (r.path.empty()) {
        if (r.authority) r.path.assign(1, '/');
    } else if (r.path.back() != '/') {
        r.path += '/';
    }
    std::string_view added = component;
    // The path ends with a slash here, so leading slashes of the component are skipped: "a/b" and
    // "/c" give "a/b/c". A query or fragment of the URL is kept.
    if (!r.path.empty()) {
        while (!added.empty() && added[0] == '/') added.remove_prefix(1);
    }
    r.path += escapedPath(added, false);
    return derived(recompose(r));
}

std::shared_ptr<NSURL> NSURL::URLByDeletingLastPathComponent() const {
    auto r = *parseReference(relative_);
    // Trailing slashes are skipped first: "/a/b/" loses "b" and becomes "/a/". A path that is
    // empty or consists of slashes has nothing to delete, and the same object is returned.
    std::size_t end = r.path.size();
    while (end > 0 && r.path[end - 1] == '/') --end;
    if (end == 0) return std::static_pointer_cast<NSURL>(std::const_pointer_cast<NSObject>(self()));
    std::size_t slash = r.path.rfind('/', end - 1);
    // Deleting the single segment of "a" leaves "./", the current folder, since an empty path
    // would refer to the base document itself.
    r.path = slash == std::string::npos ? "./" : r.path.substr(0, slash + 1);
    return derived(recompose(r));
}

std::shared_ptr<NSString> NSURL::description() const {
    if (!base_) return NSString::stringWithText(relative_);
    return NSString::stringWithText(relative_ + " -- " + base_->descriptionText());
}

// Leaves out the base that equals also compares. Equal URLs still hash alike; those differing only
// in their base share a hash.
std::size_t NSURL::hash() const { return std::hash<std::string>()(relative_); }

// Compares the texts as written, so "a" against a base and the absolute URL it resolves to are not
// equal, even though they name the same resource.
bool NSURL::equals(const NSObject& other) const {
    auto* url = dynamic_cast<const NSURL*>(&other);
    return url && url->relative_ == relative_ && isEqualObjects(url->base_, base_);
}
