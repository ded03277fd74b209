/*
 * Builds cookies from property dictionaries and Set-Cookie headers, decides which URLs they go to,
 * and writes them out again as a Cookie header or as properties. Both ways in end at
 * cookieWithProperties, which checks name, domain and path: the header parser turns a cookie's
 * text into the same property keys and hands them over. A leading dot in the domain carries
 * meaning between the parts: the parser adds it for an accepted Domain attribute, and matchesURL
 * reads it as leave to match subdomains. Two cookies are equal when name, domain and path agree,
 * whatever their values.
 */
#include "FoundationNetworking/NSHTTPCookie.h"

#include <ctime>
#include <functional>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HeaderFields.h"

namespace {

// Accepts numbers as well as strings, so a version or an age may be given as an NSNumber. A
// missing key and a value of another type both read as empty text; where that difference matters,
// callers ask hasKey.
std::string textFor(const NSDictionary& properties, const std::string& key) {
    id value = properties.objectForKey(std::string_view(key));
    if (auto text = as<NSString>(value)) return text->text();
    if (auto number = as<NSNumber>(value)) return number->descriptionText();
    return {};
}

bool hasKey(const NSDictionary& properties, const std::string& key) {
    return properties.objectForKey(std::string_view(key)) != nullptr;
}

// An HTTP date ("Wed, 09 Jun 2021 10:18:14 GMT", also with dashes between day,
// month and year); nullptr when it does not read.
std::shared_ptr<NSDate> httpDate(const std::string& text) {
    std::string cleaned = text;
    // With dashes turned into blanks one format reads both spellings: "09-Jun-2021" becomes "09
    // Jun 2021".
    for (char& c : cleaned)
        if (c == '-') c = ' ';
    std::tm parts{};
    const char* end = strptime(cleaned.c_str(), "%a, %d %b %Y %H:%M:%S", &parts);
    if (!end) end = strptime(cleaned.c_str(), "%a, %d %b %y %H:%M:%S", &parts);
    if (!end) return nullptr;
    // The zone name after the seconds is not parsed. timegm takes the fields as UTC, where mktime
    // would shift them by the local time zone.
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(timegm(&parts)));
}

// Splits a Set-Cookie value that may hold several cookies joined by commas;
// commas inside an Expires date do not split.
std::vector<std::string> splitCookies(const std::string& value) {
    std::vector<std::string> cookies;
    std::string current;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == ',') {
            // A comma belongs to a date while the text so far has "expires=" with neither ';' nor
            // ',' after it. In "a=1; expires=Wed, 09 Jun 2021 10:18:14 GMT, b=2" the first comma
            // follows "expires=Wed" and is kept; at the second, the date already holds a comma, so
            // the cookie ends there.
            std::string lower = lowercased(current);
            std::size_t expires = lower.rfind("expires=");
            bool inDate = expires != std::string::npos && lower.find(';', expires) == std::string::npos &&
                          lower.find(',', expires) == std::string::npos;
            if (!inDate) {
                cookies.push_back(current);
                current.clear();
                continue;
            }
        }
        current += value[i];
    }
    // Without this test, blanks after a last comma would count as one more cookie.
    if (!trimmed(current).empty()) cookies.push_back(current);
    return cookies;
}

}  // namespace

// Returns nil unless there is a name, a value key, a domain and a path, with the origin URL able
// to supply the last two. matchesURL relies on this: it looks at the first character of the domain
// and the last of the path without testing for empty strings.
std::shared_ptr<NSHTTPCookie> NSHTTPCookie::cookieWithProperties(const std::shared_ptr<NSDictionary>& properties) {
    if (!properties) return nullptr;
    const NSDictionary& p = *properties;
    // The value is tested by key because an empty value is allowed; an empty name is turned down
    // below.
    if (!hasKey(p, NSHTTPCookieName) || !hasKey(p, NSHTTPCookieValue)) return nullptr;
    auto cookie = std::make_shared<NSHTTPCookie>();
    cookie->name_ = textFor(p, NSHTTPCookieName);
    cookie->value_ = textFor(p, NSHTTPCookieValue);
    if (cookie->name_.empty()) return nullptr;
    cookie->domain_ = lowercased(textFor(p, NSHTTPCookieDomain));
    std::shared_ptr<NSURL> origin;
    if (id originValue = p.objectForKey(std::string_view(NSHTTPCookieOriginURL))) {
        origin = as<NSURL>(originValue);
        if (!origin)
            if (auto text = as<NSString>(originValue)) origin = NSURL::URLWithString(text->text());
    }
    // A domain taken from the origin has no leading dot, so the cookie goes back to exactly that
    // host.
    if (cookie->domain_.empty() && origin && origin->host()) cookie->domain_ = lowercased(origin->host()->text());
    if (cookie->domain_.empty()) return nullptr;
    cookie->path_ = textFor(p, NSHTTPCookiePath);
    if (cookie->path_.empty()) {
        if (!origin) return nullptr;
        cookie->path_ = "/";
    }
    // Max-Age wins over Expires, which is read only when there is no Max-Age key. The age counts
    // from now and is stored as a fixed date, so 3600 expires an hour after this call.
    if (hasKey(p, NSHTTPCookieMaximumAge)) {
        std::string age = textFor(p, NSHTTPCookieMaximumAge);
        char* end = nullptr;
        double seconds = std::strtod(age.c_str(), &end);
        if (end != age.c_str()) cookie->expires_ = NSDate::dateWithTimeIntervalSinceNow(seconds);
    } else if (id expires = p.objectForKey(std::string_view(NSHTTPCookieExpires))) {
        if (auto date = as<NSDate>(expires))
            cookie->expires_ = date;
        else if (auto text = as<NSString>(expires))
            cookie->expires_ = httpDate(text->text());
    }
    // Discard overrides either kind of expiry and must therefore come after both; the cookie is
    // left without an expiry date.
    if (hasKey(p, NSHTTPCookieDiscard) && sameFieldName(textFor(p, NSHTTPCookieDiscard), "TRUE"))
        cookie->expires_.reset();
    std::string secure = textFor(p, NSHTTPCookieSecure);
    // The key's presence turns the flag on unless its text is "FALSE" (any case) or "0".
    cookie->secure_ = hasKey(p, NSHTTPCookieSecure) && !sameFieldName(secure, "FALSE") && secure != "0";
    cookie->httpOnly_ = hasKey(p, NSHTTPCookieHTTPOnly);
    cookie->comment_ = textFor(p, NSHTTPCookieComment);
    cookie->version_ = std::atoi(textFor(p, NSHTTPCookieVersion).c_str());
    return cookie;
}

// Reads the Set-Cookie fields of an answer from url. A dictionary holds one value per name, so
// several cookies may arrive joined by commas and are split first. The result is an empty array,
// not nil, when the fields, the URL or its host are missing.
std::shared_ptr<NSArray> NSHTTPCookie::cookiesWithResponseHeaderFields(
    const std::shared_ptr<NSDictionary>& headerFields, const std::shared_ptr<NSURL>& url) {
    auto cookies = NSMutableArray::array();
    if (!headerFields || !url || !url->host()) return cookies->copy();
    std::string host = lowercased(url->host()->text());
    std::string defaultPath = "/";
    // The default path is the URL path up to its last slash: "/docs/a/page" gives "/docs/a", while
    // "/page" has its only slash at index 0 and keeps "/".
    if (auto path = url->path(); path && path->text().size() > 1) {
        std::string text = path->text();
        std::size_t slash = text.rfind('/');
        if (slash != std::string::npos && slash > 0) defaultPath = text.substr(0, slash);
    }
    headerFields->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        auto name = as<NSString>(key);
        auto text = as<NSString>(value);
        if (!name || !text || !sameFieldName(name->text(), "Set-Cookie")) return;
        for (const std::string& line : splitCookies(text->text())) {
            std::vector<std::string> parts;
            std::size_t start = 0;
            // The test is <= so that even an empty line yields one part, which makes parts[0]
            // below valid. After the last part, start is size + 1 and the loop ends.
            while (start <= line.size()) {
                std::size_t end = line.find(';', start);
                if (end == std::string::npos) end = line.size();
                parts.push_back(trimmed(std::string_view(line).substr(start, end - start)));
                start = end + 1;
            }
            // Splitting at the first '=' leaves later ones in the value: "id=a=b" has the name
            // "id" and the value "a=b".
            std::size_t equals = parts[0].find('=');
            if (equals == std::string::npos) continue;
            auto properties = NSMutableDictionary::dictionary();
            properties->setObjectForKey(NSStr(trimmed(parts[0].substr(0, equals))), NSHTTPCookieName);
            properties->setObjectForKey(NSStr(trimmed(parts[0].substr(equals + 1))), NSHTTPCookieValue);
            std::string domain = host, path = defaultPath;
            for (std::size_t i = 1; i < parts.size(); ++i) {
                std::size_t eq = parts[i].find('=');
                // For a flag such as "Secure", eq is npos and substr takes the whole part as the
                // name.
                std::string attribute = trimmed(parts[i].substr(0, eq));
                std::string attributeValue = eq == std::string::npos ? "" : trimmed(parts[i].substr(eq + 1));
                if (sameFieldName(attribute, "domain") && !attributeValue.empty()) {
                    // The dot is stripped and put back, so "example.com" and ".example.com" both
                    // become ".example.com". The "." in the suffix test keeps "badexample.com"
                    // from passing as part of "example.com".
                    std::string given = lowercased(attributeValue);
                    std::string bare = given[0] == '.' ? given.substr(1) : given;
                    // Only the host itself or a domain it lies in.
                    if (host == bare || (host.size() > bare.size() && host.ends_with("." + bare))) domain = "." + bare;
                } else if (sameFieldName(attribute, "path") && !attributeValue.empty() && attributeValue[0] == '/') {
                    path = attributeValue;
                } else if (sameFieldName(attribute, "expires")) {
                    properties->setObjectForKey(NSStr(attributeValue), NSHTTPCookieExpires);
                } else if (sameFieldName(attribute, "max-age")) {
                    properties->setObjectForKey(NSStr(attributeValue), NSHTTPCookieMaximumAge);
                } else if (sameFieldName(attribute, "secure")) {
                    properties->setObjectForKey(NSStr("TRUE"), NSHTTPCookieSecure);
                } else if (sameFieldName(attribute, "httponly")) {
                    properties->setObjectForKey(NSStr("TRUE"), NSHTTPCookieHTTPOnly);
                }
            }
            properties->setObjectForKey(NSStr(domain), NSHTTPCookieDomain);
            properties->setObjectForKey(NSStr(path), NSHTTPCookiePath);
            // A cookie with an empty name comes back as nil and is skipped without stopping the
            // others.
            if (auto cookie = cookieWithProperties(properties)) cookies->addObject(cookie);
        }
    });
    return cookies->copy();
}

// Joins the cookies in array order, as in "a=1; b=2". Domain, path and expiry are not looked at,
// so the caller chooses the cookies and their order, for example with cookiesForURL. With nothing
// to send the dictionary is empty, so there is no blank Cookie field.
std::shared_ptr<NSDictionary> NSHTTPCookie::requestHeaderFieldsWithCookies(const std::shared_ptr<NSArray>& cookies) {
    std::string header;
    for (std::size_t i = 0; cookies && i < cookies->count(); ++i) {
        auto cookie = as<NSHTTPCookie>(cookies->objectAtIndex(i));
        if (!cookie) continue;
        if (!header.empty()) header += "; ";
        header += cookie->name_ + "=" + cookie->value_;
    }
    if (header.empty()) return NSDictionary::dictionary();
    return NSDictionary::dictionaryWithPairs({{NSStr("Cookie"), NSStr(header)}});
}

std::shared_ptr<NSString> NSHTTPCookie::name() const { return NSStr(name_); }
std::shared_ptr<NSString> NSHTTPCookie::value() const { return NSStr(value_); }
std::shared_ptr<NSString> NSHTTPCookie::domain() const { return NSStr(domain_); }
std::shared_ptr<NSString> NSHTTPCookie::path() const { return NSStr(path_); }

// The keys are those cookieWithProperties reads, so passing the result back gives an equal cookie.
// Flags that are off are left out, because for them a key's presence has meaning. A Max-Age comes
// back as the Expires date it was turned into.
std::shared_ptr<NSDictionary> NSHTTPCookie::properties() const {
    auto result = NSMutableDictionary::dictionary();
    result->setObjectForKey(NSStr(name_), NSHTTPCookieName);
    result->setObjectForKey(NSStr(value_), NSHTTPCookieValue);
    result->setObjectForKey(NSStr(domain_), NSHTTPCookieDomain);
    result->setObjectForKey(NSStr(path_), NSHTTPCookiePath);
    if (expires_) result->setObjectForKey(expires_, NSHTTPCookieExpires);
    if (secure_) result->setObjectForKey(NSStr("TRUE"), NSHTTPCookieSecure);
    if (httpOnly_) result->setObjectForKey(NSStr("TRUE"), NSHTTPCookieHTTPOnly);
    if (!comment_.empty()) result->setObjectForKey(NSStr(comment_), NSHTTPCookieComment);
    result->setObjectForKey(NSStr(std::to_string(version_)), NSHTTPCookieVersion);
    return result->copy();
}

bool NSHTTPCookie::matchesURL(const NSURL& url) const {
    auto host = url.host();
    auto scheme = url.scheme();
    if (!host) return false;
    std::string h = lowercased(host->text());
    if (domain_[0] == '.') {
        std::string bare = domain_.substr(1);
        if (h != bare && !h.ends_with(domain_)) return false;
    } else if (h != domain_) {
        return false;
    }
    if (secure_ && (!scheme || lowercased(scheme->text()) != "https")) return false;
    auto pathText = url.path();
    std::string path = pathText && !pathText->text().empty() ? pathText->text() : "/";
    if (path_ == "/" || path == path_) return true;
    // A prefix must end at a path boundary: "/docs" matches "/docs/a" but not "/docsearch", where
    // index 5 is 'e'. Equal paths have returned above, so path is longer than path_ here and the
    // index is in range.
    return path.starts_with(path_) && (path_.back() == '/' || path[path_.size()] == '/');
}

std::shared_ptr<NSString> NSHTTPCookie::description() const {
    return NSStr("<NSHTTPCookie " + name_ + "=" + value_ + "; domain=" + domain_ + "; path=" + path_ + ">");
}

// Uses the same three fields as equals, so equal cookies hash alike. A field added here but not
// there would break that.
std::size_t NSHTTPCookie::hash() const {
    return std::hash<std::string>()(name_) ^ (std::hash<std::string>()(domain_) * 31) ^ std::hash<std::string>()(path_);
}

// Value and expiry are left out on purpose of replacement: a cookie sent again with a new value
// equals the stored one and takes its place in the storage.
bool NSHTTPCookie::equals(const NSObject& other) const {
    auto* cookie = dynamic_cast<const NSHTTPCookie*>(&other);
    return cookie && name_ == cookie->name_ && domain_ == cookie->domain_ && path_ == cookie->path_;
}
