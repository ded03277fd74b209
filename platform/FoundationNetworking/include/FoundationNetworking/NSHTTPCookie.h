// HTTP cookies, made from properties or from "Set-Cookie" header fields.
#pragma once

#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSStringConstant.h"

class NSArray;
class NSDate;
class NSDictionary;
class NSString;
class NSURL;

// Property keys (values are strings, except NSHTTPCookieExpires, an NSDate or a string).
inline constexpr NSStringConstant NSHTTPCookieName{"Name"};
inline constexpr NSStringConstant NSHTTPCookieValue{"Value"};
inline constexpr NSStringConstant NSHTTPCookieDomain{"Domain"};
inline constexpr NSStringConstant NSHTTPCookiePath{"Path"};
inline constexpr NSStringConstant NSHTTPCookieExpires{"Expires"};
inline constexpr NSStringConstant NSHTTPCookieMaximumAge{"Max-Age"};
inline constexpr NSStringConstant NSHTTPCookieSecure{"Secure"};
inline constexpr NSStringConstant NSHTTPCookieOriginURL{"OriginURL"};
inline constexpr NSStringConstant NSHTTPCookieDiscard{"Discard"};
inline constexpr NSStringConstant NSHTTPCookieVersion{"Version"};
inline constexpr NSStringConstant NSHTTPCookieComment{"Comment"};
// Not a platform key: set ("TRUE") for cookies marked HttpOnly.
inline constexpr NSStringConstant NSHTTPCookieHTTPOnly{"HttpOnly"};

class NSHTTPCookie : public NSObject {
public:
    // nil unless the properties hold a name, a value, a path and a domain (or an
    // origin URL to take the domain from).
    [[nodiscard]] static std::shared_ptr<NSHTTPCookie> cookieWithProperties(
        const std::shared_ptr<NSDictionary>& properties);
    // The cookies that "Set-Cookie" fields of headerFields set for url. Several cookies
    // may share one field value, separated by commas (as allHeaderFields joins them).
    static std::shared_ptr<NSArray> cookiesWithResponseHeaderFields(const std::shared_ptr<NSDictionary>& headerFields,
                                                                    const std::shared_ptr<NSURL>& url);
    // {"Cookie": "name=value; name2=value2"}; an empty dictionary for no cookies.
    static std::shared_ptr<NSDictionary> requestHeaderFieldsWithCookies(const std::shared_ptr<NSArray>& cookies);

    std::shared_ptr<NSString> name() const;
    std::shared_ptr<NSString> value() const;
    // Lower case; a leading "." means the domain and its subdomains.
    std::shared_ptr<NSString> domain() const;
    std::shared_ptr<NSString> path() const;
    // nil for a session cookie.
    std::shared_ptr<NSDate> expiresDate() const { return expires_; }
    bool isSecure() const { return secure_; }
    bool isHTTPOnly() const { return httpOnly_; }
    bool isSessionOnly() const { return !expires_; }
    std::shared_ptr<NSDictionary> properties() const;

    // Whether the cookie goes with a request to url.
    bool matchesURL(const NSURL& url) const;

    std::string className() const override { return "NSHTTPCookie"; }
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

    NSHTTPCookie() = default;

protected:
    // Equal when name, domain and path are equal (the same cookie, whatever its value).
    bool equals(const NSObject& other) const override;

private:
    std::string name_, value_, domain_, path_, comment_;
    std::shared_ptr<NSDate> expires_;
    bool secure_ = false;
    bool httpOnly_ = false;
    int version_ = 0;
};
