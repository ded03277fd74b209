// The wire text of stored hits.
#pragma once

#include <memory>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"
#include "FoundationNetworking/NSURLRequest.h"

// Compression of POST bodies.
enum ATKCompressionStrategy : unsigned {
    kATKCompressionNone = 0,
    kATKCompressionDeflate = 1,  // zlib wrapper, "Content-Encoding: deflate"
    kATKCompressionGzip = 2,     // "Content-Encoding: gzip"
};

// The collection endpoints: the service addresses of the analytics collector
// ($WAYMINDER_ANALYTICS_URL and $WAYMINDER_ANALYTICS_PLAIN_URL, read once)
// followed by "collect".
std::shared_ptr<NSString> ATKHitFormatHttpsUrl();
std::shared_ptr<NSString> ATKHitFormatHttpUrl();

class ATKRequestBuilder : public NSObject {
public:
    ATKRequestBuilder();

    // The wire text of one stored hit {"timestamp", "parameters"}: every
    // parameter whose key starts with "&" except "&z", as encoded key "=" encoded
    // value (the key alone for an empty value; NSNull and values that are neither
    // text nor number are left out; numbers give their decimal text), in the
    // map's order; then "ht" (the timestamp in milliseconds since 1970), "qt"
    // (the queue time in milliseconds, when at least 1) and "z" (the cache
    // buster, when the hit has one), joined with "&".
    std::shared_ptr<NSString> parametersForHit(const std::shared_ptr<NSDictionary>& hit) const;

    // A request without cache use, with "Content-Type:
    // application/x-www-form-urlencoded; charset=UTF-8" and the User-Agent.
    std::shared_ptr<NSMutableURLRequest> baseRequest(const std::shared_ptr<NSURL>& url) const;
    // GET of target "?" payload, the URL used exactly as built; nil when it is no URL.
    std::shared_ptr<NSMutableURLRequest> requestGetUrl(const std::shared_ptr<NSString>& target,
                                                       const std::shared_ptr<NSString>& payload) const;
    // POST to target with the payload as UTF-8 body, compressed as asked (with
    // its Content-Encoding) and its Content-Length; nil when the target is no
    // URL or compression fails.
    std::shared_ptr<NSMutableURLRequest> requestPostUrl(const std::shared_ptr<NSString>& target,
                                                        const std::shared_ptr<NSString>& payload,
                                                        unsigned compression) const;

    // Computed once at creation (ATKHitUtil::userAgentString).
    std::shared_ptr<NSString> userAgent() const { return userAgent_; }

    std::string className() const override { return "ATKRequestBuilder"; }

private:
    std::shared_ptr<NSString> userAgent_;
};
