// The wire text of stored hits.
#pragma once

#include <memory>

#include "Foundation/NSDictionary.h"
#include "Foundation/NSString.h"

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

    // Computed once at creation (ATKHitUtil::userAgentString).
    std::shared_ptr<NSString> userAgent() const { return userAgent_; }

    std::string className() const override { return "ATKRequestBuilder"; }

private:
    std::shared_ptr<NSString> userAgent_;
};
