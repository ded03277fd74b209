// Requests, responses, cookies, the cache and the credential storage as values,
// without a server.
#include <gtest/gtest.h>

#include <unordered_set>

#include "Foundation/NSArray.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "FoundationNetworking/NSHTTPCookie.h"
#include "FoundationNetworking/NSHTTPCookieStorage.h"
#include "FoundationNetworking/NSURLCache.h"
#include "FoundationNetworking/NSURLCredential.h"
#include "FoundationNetworking/NSURLCredentialStorage.h"
#include "FoundationNetworking/NSURLProtectionSpace.h"
#include "FoundationNetworking/NSURLRequest.h"
#include "FoundationNetworking/NSURLResponse.h"

namespace {

// Builds each object in memory, reads it back through its accessors and compares the result with
// literals; the hosts in the URLs are only text to parse or match. The function here makes the
// mutable requests for the request and cache tests. Within a test the steps build on one another,
// so later expectations count on what was set before. The objects are local to their test, except
// the process-wide shared cache, which the cache test swaps and puts back.
std::shared_ptr<NSMutableURLRequest> request(const std::string& url) {
    return NSMutableURLRequest::requestWithURL(NSURL::URLWithString(url));
}

TEST(URLRequestValues, DefaultsAndHeaderFields) {
    auto r = request("https://127.0.0.1/a");
    EXPECT_EQ(r->HTTPMethod()->text(), "GET");
    EXPECT_EQ(r->timeoutInterval(), 60);
    EXPECT_EQ(r->cachePolicy(), NSURLRequestUseProtocolCachePolicy);
    EXPECT_TRUE(r->HTTPShouldHandleCookies());
    EXPECT_FALSE(r->HTTPShouldUsePipelining());
    EXPECT_FALSE(r->allHTTPHeaderFields());

    r->setValueForHTTPHeaderField(NSStr("text/html"), "Accept");
    r->setValueForHTTPHeaderField(NSStr("application/json"), "accept");  // replaces, keeps the first spelling
    // Adding to a field that is already there appends to it, matched without case: "a" and then
    // "b" give "a,b", with no space after the comma.
    r->addValueForHTTPHeaderField(NSStr("a"), "X-List");
    r->addValueForHTTPHeaderField(NSStr("b"), "X-LIST");
    EXPECT_EQ(r->valueForHTTPHeaderField("ACCEPT")->text(), "application/json");
    EXPECT_EQ(r->valueForHTTPHeaderField("x-list")->text(), "a,b");
    EXPECT_EQ(r->allHTTPHeaderFields()->count(), 2u);
    // Looks in the dictionary itself, where the field stands under the spelling of the first call;
    // the getter that ignores case could not show which spelling was kept.
    EXPECT_EQ(as<NSString>(r->allHTTPHeaderFields()->objectForKey(std::string_view("Accept")))->text(),
              "application/json");
    // A null value removes the field, again whatever the case of the name.
    r->setValueForHTTPHeaderField(nullptr, "ACCEPT");
    EXPECT_FALSE(r->valueForHTTPHeaderField("Accept"));
    // An empty method falls back to GET, so the request is not left without one.
    r->setHTTPMethod("");
    EXPECT_EQ(r->HTTPMethod()->text(), "GET");
}

TEST(URLRequestValues, EqualityAndHashAreByValue) {
    // Each call builds the request and its parts anew, so two results are equal only if the
    // comparison looks at the values and not at the pointers.
    auto make = [] {
        auto r = request("https://127.0.0.1/V1/Profile?x=1");
        r->setHTTPMethod("POST");
        r->setValueForHTTPHeaderField(NSStr("application/json"), "Accept");
        r->setValueForHTTPHeaderField(NSStr("Basic abc"), "Authorization");
        r->setHTTPBody(NSData::dataWithString("{\"a\":1}"));
        return r;
    };
    auto a = make();
    auto b = make();
    EXPECT_TRUE(a->isEqual(b));
    // Equal requests must hash alike, or the hashed set below could look for b in the wrong
    // bucket.
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_TRUE(a->isEqual(a->copy()));

    // Header names without case, in any order.
    auto reordered = request("https://127.0.0.1/V1/Profile?x=1");
    reordered->setHTTPMethod("POST");
    reordered->setValueForHTTPHeaderField(NSStr("Basic abc"), "authorization");
    reordered->setValueForHTTPHeaderField(NSStr("application/json"), "ACCEPT");
    reordered->setHTTPBody(NSData::dataWithString("{\"a\":1}"));
    EXPECT_TRUE(a->isEqual(reordered));
    EXPECT_EQ(a->hash(), reordered->hash());

    // Each entry alters one part of the request: the query, the method, a header's value, the set
    // of headers, the body, or whether there is one. A part that isEqual left out would show up as
    // an unexpected match.
    std::vector<std::function<void(NSMutableURLRequest&)>> changes{
        [](auto& r) { r.setURL(NSURL::URLWithString("https://127.0.0.1/V1/Profile?x=2")); },
        [](auto& r) { r.setHTTPMethod("PUT"); },
        [](auto& r) { r.setValueForHTTPHeaderField(NSStr("text/xml"), "Accept"); },
        [](auto& r) { r.addValueForHTTPHeaderField(NSStr("1"), "X-More"); },
        [](auto& r) { r.setHTTPBody(NSData::dataWithString("{\"a\":2}")); },
        [](auto& r) { r.setHTTPBody(nullptr); },
    };
    // Hashes and compares the objects the pointers lead to. With the default functors for a shared
    // pointer, b would not be found below, as it is another object than a.
    std::unordered_set<id, NSObjectHash, NSObjectEqual> set{a};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        auto changed = make();
        changes[i](*changed);
        EXPECT_FALSE(a->isEqual(changed));
        EXPECT_EQ(set.count(changed), 0u);
    }
    EXPECT_EQ(set.count(b), 1u);
}

TEST(URLResponseValues, MetadataComesFromTheHeaderFields) {
    auto url = NSURL::URLWithString("https://127.0.0.1/files/report.pdf?x=1");
    NSHTTPURLResponse plain(url, 200, "HTTP/1.1",
                            {{"Content-Type", "Text/HTML; Charset=\"UTF-8\""},
                             {"Content-Length", "42"},
                             {"Set-Cookie", "a=1"},
                             {"set-cookie", "b=2"}});
    // The type is cut at the semicolon and put in lower case; the charset is found without case,
    // loses its quotes and is put in lower case too.
    EXPECT_EQ(plain.MIMEType()->text(), "text/html");
    EXPECT_EQ(plain.textEncodingName()->text(), "utf-8");
    EXPECT_EQ(plain.expectedContentLength(), 42);
    EXPECT_EQ(plain.suggestedFilename()->text(), "report.pdf");
    // Fields that differ only in case are merged in order, joined by a comma and a space, so the
    // four pairs become three fields.
    EXPECT_EQ(plain.valueForHTTPHeaderField("SET-COOKIE")->text(), "a=1, b=2");
    EXPECT_EQ(plain.allHeaderFields()->count(), 3u);

    // Content-Length counts the 10 gzip bytes as sent, not the bytes after decoding, so the
    // expected length is unknown. The name in Content-Disposition wins over report.pdf from the
    // URL.
    NSHTTPURLResponse encoded(url, 200, "HTTP/1.1",
                              {{"Content-Encoding", "gzip"},
                               {"Content-Length", "10"},
                               {"Content-Disposition", "attachment; filename=\"boarding.pkpass\""}});
    EXPECT_EQ(encoded.expectedContentLength(), NSURLResponseUnknownLength);
    EXPECT_FALSE(encoded.MIMEType());
    EXPECT_EQ(encoded.suggestedFilename()->text(), "boarding.pkpass");

    NSHTTPURLResponse root(NSURL::URLWithString("https://127.0.0.1/"), 204, "HTTP/1.1", {});
    EXPECT_EQ(root.suggestedFilename()->text(), "Unknown");
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(404)->text(), "not found");
    // 599 has no text of its own and gets the one for its class, 5xx.
    EXPECT_EQ(NSHTTPURLResponse::localizedStringForStatusCode(599)->text(), "server error");
    EXPECT_FALSE(NSHTTPURLResponse::responseWithURL(nullptr, 200, "HTTP/1.1", nullptr));
}

TEST(CookieValues, SetCookieFieldsBecomeCookies) {
    auto url = NSURL::URLWithString("https://www.example.test/account/login");
    // One field value holds four cookies separated by commas, and the comma in "Wed, 09 Jun" must
    // not count as a separator. The URL supplies the host and the path for cookies that do not
    // give their own.
    auto fields = NSDictionary::dictionaryWithPairs(
        {{NSStr("Set-Cookie"),
          NSStr("xASP.NET_SessionId=abc123; path=/; HttpOnly, BIGipServer=pool1; Expires=Wed, 09 Jun 2100 10:18:14 "
                "GMT; Domain=.example.test; Secure, gone=x; Max-Age=0, stranger=1; Domain=other.test")}});
    auto cookies = NSHTTPCookie::cookiesWithResponseHeaderFields(fields, url);
    // Max-Age=0 does not drop "gone" here: reading the fields gives all four cookies, in the order
    // of the header.
    ASSERT_EQ(cookies->count(), 4u);
    auto session = as<NSHTTPCookie>(cookies->objectAtIndex(0));
    EXPECT_EQ(session->name()->text(), "xASP.NET_SessionId");
    EXPECT_EQ(session->value()->text(), "abc123");
    // Without a Domain attribute the domain is the host itself, with no leading dot; with neither
    // Expires nor Max-Age the cookie lasts for the session.
    EXPECT_EQ(session->domain()->text(), "www.example.test");
    EXPECT_EQ(session->path()->text(), "/");
    EXPECT_TRUE(session->isHTTPOnly());
    EXPECT_TRUE(session->isSessionOnly());
    auto balancer = as<NSHTTPCookie>(cookies->objectAtIndex(1));
    EXPECT_EQ(balancer->domain()->text(), ".example.test");
    EXPECT_TRUE(balancer->isSecure());
    ASSERT_TRUE(balancer->expiresDate());
    // 47641 days from 1970 to 9 June 2100, times 86400, plus 37094 seconds for 10:18:14. The year
    // 2100 is no leap year, so its February counts 28 days.
    EXPECT_EQ(balancer->expiresDate()->timeIntervalSince1970(), 4116219494.0);
    // A domain the host is not in is replaced by the host.
    EXPECT_EQ(as<NSHTTPCookie>(cookies->objectAtIndex(3))->domain()->text(), "www.example.test");
    // The default path is the request path's folder.
    EXPECT_EQ(as<NSHTTPCookie>(cookies->objectAtIndex(2))->path()->text(), "/account");

    // A copy with another name, as the portal hand-over makes.
    auto properties = session->properties()->mutableCopy();
    properties->setObjectForKey(NSStr("ASP.NET_SessionId"), NSHTTPCookieName);
    auto renamed = NSHTTPCookie::cookieWithProperties(properties);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->value()->text(), "abc123");
    EXPECT_EQ(renamed->domain()->text(), "www.example.test");
    // A name and a value alone make no cookie: with neither a domain nor a path given, the result
    // is null.
    EXPECT_FALSE(NSHTTPCookie::cookieWithProperties(NSDictionary::dictionaryWithPairs(
        {{NSStr(NSHTTPCookieName), NSStr("no-domain")}, {NSStr(NSHTTPCookieValue), NSStr("x")}})));
    auto header = NSHTTPCookie::requestHeaderFieldsWithCookies(NSArray::arrayWithObjects({session, balancer}));
    EXPECT_EQ(as<NSString>(header->objectForKey(std::string_view("Cookie")))->text(),
              "xASP.NET_SessionId=abc123; BIGipServer=pool1");
}

TEST(CookieValues, TheStorageMatchesDomainPathAndScheme) {
    NSHTTPCookieStorage storage;
    auto make = [](const char* name, const char* domain, const char* path, bool secure) {
        auto properties = NSMutableDictionary::dictionary();
        properties->setObjectForKey(NSStr(name), NSHTTPCookieName);
        properties->setObjectForKey(NSStr("v"), NSHTTPCookieValue);
        properties->setObjectForKey(NSStr(domain), NSHTTPCookieDomain);
        properties->setObjectForKey(NSStr(path), NSHTTPCookiePath);
        if (secure) properties->setObjectForKey(NSStr("TRUE"), NSHTTPCookieSecure);
        return NSHTTPCookie::cookieWithProperties(properties);
    };
    storage.setCookie(make("host", "www.example.test", "/", false));
    storage.setCookie(make("domain", ".example.test", "/", false));
    storage.setCookie(make("deep", "www.example.test", "/a/b", false));
    storage.setCookie(make("secure", "www.example.test", "/", true));
    storage.setCookie(make("host", "www.example.test", "/", false));  // replaces
    // Name, domain and path together identify a cookie, so five calls leave four cookies.
    EXPECT_EQ(storage.cookies()->count(), 4u);
    // Joins the names in the order the storage returns them, so one string checks both the choice
    // and the order; an empty string means no match.
    auto names = [&](const char* url) {
        std::string list;
        auto cookies = storage.cookiesForURL(NSURL::URLWithString(url));
        for (std::size_t i = 0; i < cookies->count(); ++i)
            list += as<NSHTTPCookie>(cookies->objectAtIndex(i))->name()->text() + " ";
        return list;
    };
    // Longest path first; a replaced cookie comes after the others.
    EXPECT_EQ(names("http://www.example.test/a/b/c"), "deep domain host ");
    // https lets the secure cookie in, which plain http above left out; "deep" is gone because "/"
    // does not lie under /a/b.
    EXPECT_EQ(names("https://www.example.test/"), "domain secure host ");
    EXPECT_EQ(names("http://shop.example.test/a/bc"), "domain ");
    EXPECT_EQ(names("http://example.test/"), "domain ");
    EXPECT_EQ(names("http://elsewhere.test/"), "");
    // The policy works on what comes in afterwards: the new cookie is turned away, while the four
    // already stored stay.
    storage.setCookieAcceptPolicy(NSHTTPCookieAcceptPolicy::Never);
    storage.setCookies(NSArray::arrayWithObjects({make("refused", "www.example.test", "/", false)}),
                       NSURL::URLWithString("http://www.example.test/"), nullptr);
    EXPECT_EQ(storage.cookies()->count(), 4u);
}

TEST(CacheValues, CapacityBoundsTheCache) {
    NSURLCache cache(4096, 1 << 20, "");
    auto url = NSURL::URLWithString("https://127.0.0.1/a");
    auto entry = [&](std::size_t size) {
        auto response = std::make_shared<NSHTTPURLResponse>(url, 200, "HTTP/1.1",
                                                            std::vector<std::pair<std::string, std::string>>{});
        return std::make_shared<NSCachedURLResponse>(response, NSData::dataWithString(std::string(size, 'x')));
    };
    cache.storeCachedResponse(entry(1000), request("https://127.0.0.1/a"));
    cache.storeCachedResponse(entry(1000), request("https://127.0.0.1/b"));
    EXPECT_TRUE(cache.cachedResponseForRequest(request("https://127.0.0.1/a")));  // now most recently used
    // The bodies add up to 3800 bytes, under the capacity of 4096, yet one entry has to go: an
    // entry counts for more than its body. The lookup of /a just before makes /b the least
    // recently used, so /b goes.
    cache.storeCachedResponse(entry(1800), request("https://127.0.0.1/c"));
    EXPECT_TRUE(cache.cachedResponseForRequest(request("https://127.0.0.1/a")));
    EXPECT_FALSE(cache.cachedResponseForRequest(request("https://127.0.0.1/b")));
    EXPECT_LE(cache.currentMemoryUsage(), 4096u);
    cache.storeCachedResponse(entry(5000), request("https://127.0.0.1/big"));
    EXPECT_FALSE(cache.cachedResponseForRequest(request("https://127.0.0.1/big")));
    // The method counts as well as the URL: a POST gets no answer from an entry stored for a GET.
    auto post = request("https://127.0.0.1/a");
    post->setHTTPMethod("POST");
    EXPECT_FALSE(cache.cachedResponseForRequest(post));
    cache.removeAllCachedResponses();
    EXPECT_EQ(cache.currentMemoryUsage(), 0u);
    EXPECT_EQ(cache.diskCapacity(), 1u << 20);

    // Kept here so that it can be put back at the end. The checks in between are EXPECT, which go
    // on after a failure; a failed ASSERT would return and leave the replacement in place for
    // later tests.
    auto shared = NSURLCache::sharedURLCache();
    NSURLCache::setSharedURLCache(std::make_shared<NSURLCache>(1048576, 5242880, ""));
    EXPECT_EQ(NSURLCache::sharedURLCache()->memoryCapacity(), 1048576u);
    EXPECT_EQ(NSURLCache::sharedURLCache()->diskCapacity(), 5242880u);
    NSURLCache::setSharedURLCache(shared);
}

TEST(CredentialValues, TheStorageKeepsCredentialsBySpace) {
    NSURLCredentialStorage storage;
    auto space = std::make_shared<NSURLProtectionSpace>("127.0.0.1", 8443, NSURLProtectionSpaceHTTPS, "Realm",
                                                        NSURLAuthenticationMethodHTTPBasic);
    auto sameSpace = std::make_shared<NSURLProtectionSpace>("127.0.0.1", 8443, NSURLProtectionSpaceHTTPS, "Realm",
                                                            NSURLAuthenticationMethodHTTPBasic);
    auto otherRealm = std::make_shared<NSURLProtectionSpace>("127.0.0.1", 8443, NSURLProtectionSpaceHTTPS, "Other",
                                                             NSURLAuthenticationMethodHTTPBasic);
    EXPECT_TRUE(space->isEqual(sameSpace));
    EXPECT_FALSE(space->isEqual(otherRealm));
    // A credential with persistence None is not stored, and a space without credentials gives null
    // instead of an empty dictionary.
    storage.setCredential(NSURLCredential::credentialWithUser("none", "x", NSURLCredentialPersistence::None), space);
    EXPECT_FALSE(storage.credentialsForProtectionSpace(space));
    auto user = NSURLCredential::credentialWithUser("user", "secret", NSURLCredentialPersistence::ForSession);
    storage.setDefaultCredential(user, space);
    EXPECT_TRUE(storage.defaultCredentialForProtectionSpace(sameSpace)->isEqual(user));
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(otherRealm));
    // The same user name in the same space replaces the stored credential, and the default
    // follows: it now gives the new password, and the count stays at one.
    auto replaced = NSURLCredential::credentialWithUser("user", "newer", NSURLCredentialPersistence::Permanent);
    storage.setCredential(replaced, space);
    EXPECT_EQ(storage.defaultCredentialForProtectionSpace(space)->password()->text(), "newer");
    EXPECT_EQ(storage.credentialsForProtectionSpace(space)->count(), 1u);
    // Removing the credential also takes it away as the default of the space.
    storage.removeCredential(replaced, space);
    EXPECT_FALSE(storage.defaultCredentialForProtectionSpace(space));
}

}  // namespace
