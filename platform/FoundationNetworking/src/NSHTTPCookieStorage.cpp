/*
 * Keeps cookies in memory and picks those that go with a URL. One mutex guards the list and the
 * accept policy; public methods take it themselves, while removeExpired expects it to be held.
 * Expired cookies are dropped when the list is read, not by a timer. The mutex is not recursive,
 * so a method holding it must not call another that locks.
 */
#include "FoundationNetworking/NSHTTPCookieStorage.h"

#include <algorithm>

#include "Foundation/NSArray.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"

std::shared_ptr<NSHTTPCookieStorage> NSHTTPCookieStorage::sharedHTTPCookieStorage() {
    static auto storage = std::make_shared<NSHTTPCookieStorage>();
    return storage;
}

// The caller must hold mutex_. A cookie without an expiry date stays, and one that expires at this
// very moment goes.
void NSHTTPCookieStorage::removeExpired() {
    double now = NSDate::date()->timeIntervalSinceReferenceDate();
    std::erase_if(cookies_, [&](const auto& cookie) {
        return cookie->expiresDate() && cookie->expiresDate()->timeIntervalSinceReferenceDate() <= now;
    });
}

std::shared_ptr<NSArray> NSHTTPCookieStorage::cookies() {
    std::lock_guard<std::mutex> lock(mutex_);
    removeExpired();
    return NSArray::arrayWithObjects(std::vector<id>(cookies_.begin(), cookies_.end()));
}

std::shared_ptr<NSArray> NSHTTPCookieStorage::cookiesForURL(const std::shared_ptr<NSURL>& url) {
    std::vector<std::shared_ptr<NSHTTPCookie>> matching;
    if (url) {
        std::lock_guard<std::mutex> lock(mutex_);
        removeExpired();
        for (const auto& cookie : cookies_)
            if (cookie->matchesURL(*url)) matching.push_back(cookie);
    }
    // Longer paths come first, so a cookie for "/docs/a" precedes one for "/". The stable sort
    // keeps storage order among equal lengths. It works on a local list, so the lock is already
    // released.
    std::stable_sort(matching.begin(), matching.end(),
                     [](const auto& a, const auto& b) { return a->path()->text().size() > b->path()->text().size(); });
    return NSArray::arrayWithObjects(std::vector<id>(matching.begin(), matching.end()));
}

void NSHTTPCookieStorage::setCookie(const std::shared_ptr<NSHTTPCookie>& cookie) {
    if (!cookie) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The old cookie goes before the expiry test, so an expired cookie deletes its stored equal:
    // one with Max-Age 0 removes the cookie and is not added itself. A replaced cookie moves to
    // the end of the list.
    std::erase_if(cookies_, [&](const auto& existing) { return existing->isEqual(cookie); });
    bool expired = cookie->expiresDate() && cookie->expiresDate()->timeIntervalSinceReferenceDate() <=
                                                NSDate::date()->timeIntervalSinceReferenceDate();
    if (!expired) cookies_.push_back(cookie);
}

void NSHTTPCookieStorage::deleteCookie(const std::shared_ptr<NSHTTPCookie>& cookie) {
    if (!cookie) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::erase_if(cookies_, [&](const auto& existing) { return existing->isEqual(cookie); });
}

void NSHTTPCookieStorage::setCookies(const std::shared_ptr<NSArray>& cookies, const std::shared_ptr<NSURL>& url,
                                     const std::shared_ptr<NSURL>& mainDocumentURL) {
    // The cookies are taken as they are: cookiesWithResponseHeaderFields already keeps
    // each cookie to the answer's host and the domains the host lies in.
    (void)url;
    // Read once through the locking getter, so one policy holds for the whole batch. No lock may
    // be held here, since setCookie locks for each cookie.
    NSHTTPCookieAcceptPolicy policy = cookieAcceptPolicy();
    if (!cookies || policy == NSHTTPCookieAcceptPolicy::Never) return;
    for (std::size_t i = 0; i < cookies->count(); ++i) {
        auto cookie = as<NSHTTPCookie>(cookies->objectAtIndex(i));
        if (!cookie) continue;
        if (policy == NSHTTPCookieAcceptPolicy::OnlyFromMainDocumentDomain && mainDocumentURL &&
            !cookie->matchesURL(*mainDocumentURL))
            continue;
        setCookie(cookie);
    }
}

NSHTTPCookieAcceptPolicy NSHTTPCookieStorage::cookieAcceptPolicy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return policy_;
}

void NSHTTPCookieStorage::setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy policy) {
    std::lock_guard<std::mutex> lock(mutex_);
    policy_ = policy;
}
