/*
 * Describes the answer to a URL load. The base class stores what it is given; the HTTP class
 * derives type, length and charset from the header list once, at construction, and hands them to
 * the base. The raw list is kept as received, repeated names included, and joined only when a
 * field is read. File names come from a header first, then from the URL.
 */
#include "FoundationNetworking/NSURLResponse.h"

#include <cstdio>
#include <cstdlib>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HeaderFields.h"

NSURLResponse::NSURLResponse(std::shared_ptr<NSURL> url, std::shared_ptr<NSString> MIMEType,
                             long long expectedContentLength, std::shared_ptr<NSString> textEncodingName)
    : url_(std::move(url)),
      mimeType_(std::move(MIMEType)),
      expectedContentLength_(expectedContentLength),
      textEncodingName_(std::move(textEncodingName)) {}

// Falls back to "Unknown" when the URL is missing or has no usable last component, as with a bare
// "/", so the result is never null.
std::shared_ptr<NSString> NSURLResponse::suggestedFilename() const {
    auto last = url_ ? url_->lastPathComponent() : nullptr;
    if (!last || last->text().empty() || last->text() == "/") return NSStr("Unknown");
    return last;
}

std::shared_ptr<NSString> NSURLResponse::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return NSStr("<" + className() + ": " + address + "> { URL: " + (url_ ? url_->absoluteString()->text() : "(null)") +
                 " }");
}

namespace {
// Takes the part before the first semicolon: "Text/HTML; charset=UTF-8" is cut at index 9 and
// gives "text/html". Without a semicolon find returns npos and substr keeps the whole value. A
// missing field and a blank type, as in "; charset=utf-8", both give null.
std::shared_ptr<NSString> mimeTypeOf(const HeaderList& headers) {
    bool found = false;
    std::string value = joinedField(headers, "Content-Type", &found);
    if (!found) return nullptr;
    std::string type = lowercased(trimmed(value.substr(0, value.find(';'))));
    return type.empty() ? nullptr : NSStr(type);
}

// Lowercased like the MIME type, so callers can compare it with one spelling; an empty parameter
// becomes null.
std::shared_ptr<NSString> charsetOf(const HeaderList& headers) {
    std::string charset = fieldParameter(joinedField(headers, "Content-Type", nullptr), "charset");
    return charset.empty() ? nullptr : NSStr(lowercased(charset));
}

// The body length to expect, or NSURLResponseUnknownLength when the headers do not settle it.
long long lengthOf(const HeaderList& headers) {
    bool encoded = false;
    std::string encoding = joinedField(headers, "Content-Encoding", &encoded);
    // With a content encoding such as gzip, Content-Length counts the encoded bytes, not those
    // left after decoding, so it cannot serve as the expected length. "identity" means no encoding
    // and passes.
    if (encoded && !sameFieldName(trimmed(encoding), "identity")) return NSURLResponseUnknownLength;
    bool found = false;
    std::string value = trimmed(joinedField(headers, "Content-Length", &found));
    // Only plain digits are accepted: "1234" gives 1234, while "-1", "12, 12" and an empty value
    // count as unknown. This check also lets strtoll run without an end pointer; a number too
    // large for long long comes back as the largest one.
    if (!found || value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
        return NSURLResponseUnknownLength;
    return std::strtoll(value.c_str(), nullptr, 10);
}
}  // namespace

// The base is initialised before the members, so the three helpers read headerFields while it is
// still filled; only then does headers_ take it over by move. Moving it any earlier would leave
// them an empty list.
NSHTTPURLResponse::NSHTTPURLResponse(std::shared_ptr<NSURL> url, long statusCode, std::string HTTPVersion,
                                     std::vector<std::pair<std::string, std::string>> headerFields)
    : NSURLResponse(std::move(url), mimeTypeOf(headerFields), lengthOf(headerFields), charsetOf(headerFields)),
      statusCode_(statusCode),
      version_(std::move(HTTPVersion)),
      headers_(std::move(headerFields)) {}

// Null without a URL. Entries whose key or value is not a string are skipped, and null fields act
// as an empty list, which leaves type and charset null and the length unknown.
std::shared_ptr<NSHTTPURLResponse> NSHTTPURLResponse::responseWithURL(const std::shared_ptr<NSURL>& url,
                                                                      long statusCode, const std::string& HTTPVersion,
                                                                      const std::shared_ptr<NSDictionary>& fields) {
    if (!url) return nullptr;
    HeaderList headers;
    if (fields)
        fields->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            auto name = as<NSString>(key);
            auto text = as<NSString>(value);
            if (name && text) headers.emplace_back(name->text(), text->text());
        });
    return std::make_shared<NSHTTPURLResponse>(url, statusCode, HTTPVersion, std::move(headers));
}

// Gives one entry per field name, under the spelling that came first, with the values of all its
// occurrences joined. Unlike a request, a response without headers answers an empty dictionary.
std::shared_ptr<NSDictionary> NSHTTPURLResponse::allHeaderFields() const {
    auto fields = NSMutableDictionary::dictionary();
    std::vector<std::string> done;
    for (const auto& [name, value] : headers_) {
        bool seen = false;
        // The names already handled are compared with sameFieldName, as a plain string lookup
        // would miss a repeat spelled differently.
        for (const auto& previous : done) seen = seen || sameFieldName(previous, name);
        if (seen) continue;
        done.push_back(name);
        fields->setObjectForKey(NSStr(joinedField(headers_, name, nullptr)), name);
    }
    return fields->copy();
}

std::shared_ptr<NSString> NSHTTPURLResponse::valueForHTTPHeaderField(const std::string& field) const {
    bool found = false;
    std::string value = joinedField(headers_, field, &found);
    // The flag, not the text, decides: a field present with an empty value gives an empty string,
    // an absent one null.
    return found ? NSStr(value) : nullptr;
}

// A filename from Content-Disposition wins over the URL: "attachment; filename=a.pdf" gives
// "a.pdf". A name with a slash, such as "../a.pdf", is a path rather than a file name, so it is
// passed over and the base class answers from the URL.
std::shared_ptr<NSString> NSHTTPURLResponse::suggestedFilename() const {
    std::string name = fieldParameter(joinedField(headers_, "Content-Disposition", nullptr), "filename");
    if (!name.empty() && name.find('/') == std::string::npos) return NSStr(name);
    return NSURLResponse::suggestedFilename();
}

std::shared_ptr<NSString> NSHTTPURLResponse::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return NSStr("<NSHTTPURLResponse: " + std::string(address) +
                 "> { URL: " + (url_ ? url_->absoluteString()->text() : "(null)") +
                 " } { Status Code: " + std::to_string(statusCode_) + " }");
}

// Codes with a text of their own are answered by the switch; the rest fall through to a text for
// their class, so the result is never null.
std::shared_ptr<NSString> NSHTTPURLResponse::localizedStringForStatusCode(long statusCode) {
    switch (statusCode) {
        case 100:
            return NSStr("continue");
        case 101:
            return NSStr("switching protocols");
        case 200:
            return NSStr("no error");
        case 201:
            return NSStr("created");
        case 202:
            return NSStr("accepted");
        case 203:
            return NSStr("non-authoritative information");
        case 204:
            return NSStr("no content");
        case 205:
            return NSStr("reset content");
        case 206:
            return NSStr("partial content");
        case 300:
            return NSStr("multiple choices");
        case 301:
            return NSStr("moved permanently");
        case 302:
            return NSStr("found");
        case 303:
            return NSStr("see other");
        case 304:
            return NSStr("not modified");
        case 305:
            return NSStr("needs proxy");
        case 307:
            return NSStr("temporarily redirected");
        case 308:
            return NSStr("permanently redirected");
        case 400:
            return NSStr("bad request");
        case 401:
            return NSStr("unauthorized");
        case 402:
            return NSStr("payment required");
        case 403:
            return NSStr("forbidden");
        case 404:
            return NSStr("not found");
        case 405:
            return NSStr("method not allowed");
        case 406:
            return NSStr("unacceptable");
        case 407:
            return NSStr("proxy authentication required");
        case 408:
            return NSStr("request timed out");
        case 409:
            return NSStr("conflict");
        case 410:
            return NSStr("no longer exists");
        case 411:
            return NSStr("length required");
        case 412:
            return NSStr("precondition failed");
        case 413:
            return NSStr("request too large");
        case 414:
            return NSStr("requested URL too long");
        case 415:
            return NSStr("unsupported media type");
        case 416:
            return NSStr("requested range not satisfiable");
        case 417:
            return NSStr("expectation failed");
        case 500:
            return NSStr("internal server error");
        case 501:
            return NSStr("unimplemented");
        case 502:
            return NSStr("bad gateway");
        case 503:
            return NSStr("service unavailable");
        case 504:
            return NSStr("gateway timed out");
        case 505:
            return NSStr("unsupported version");
        default:
            break;
    }
    // 299 gives "success", 306 "redirected" and 418 "client error". The last return takes what
    // remains: the other 5xx codes, but also numbers outside 100 to 599, such as 0.
    if (statusCode >= 100 && statusCode < 200) return NSStr("informational");
    if (statusCode >= 200 && statusCode < 300) return NSStr("success");
    if (statusCode >= 300 && statusCode < 400) return NSStr("redirected");
    if (statusCode >= 400 && statusCode < 500) return NSStr("client error");
    return NSStr("server error");
}
