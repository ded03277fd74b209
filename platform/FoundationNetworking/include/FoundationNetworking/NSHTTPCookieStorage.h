// The process's cookies (in memory). Connections of requests that handle
// cookies store the cookies of every answer here and send the matching ones.
#pragma once

#include <mutex>
#include <vector>

#include "Foundation/NSObject.h"

class NSArray;
class NSHTTPCookie;
class NSURL;

enum class NSHTTPCookieAcceptPolicy { Always = 0, Never = 1, OnlyFromMainDocumentDomain = 2 };

class NSHTTPCookieStorage : public NSObject {
public:
    static std::shared_ptr<NSHTTPCookieStorage> sharedHTTPCookieStorage();

    // Every cookie that has not expired.
    std::shared_ptr<NSArray> cookies();
    // The cookies that go with a request to url, longest path first.
    std::shared_ptr<NSArray> cookiesForURL(const std::shared_ptr<NSURL>& url);
    // Stores a cookie, replacing one with the same name, domain and path; an
    // expired cookie removes that one instead.
    void setCookie(const std::shared_ptr<NSHTTPCookie>& cookie);
    void deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie);
    // Stores cookies set by an answer from url, as the accept policy allows.
    void setCookies(const std::shared_ptr<NSArray>& cookies, const std::shared_ptr<NSURL>& url,
                    const std::shared_ptr<NSURL>& mainDocumentURL);
    NSHTTPCookieAcceptPolicy cookieAcceptPolicy() const;
    void setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy);

    std::string className() const override { return "NSHTTPCookieStorage"; }

private:
    void removeExpired();
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<NSHTTPCookie>> cookies_;
    NSHTTPCookieAcceptPolicy policy_ = NSHTTPCookieAcceptPolicy::Always;
};
