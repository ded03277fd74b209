#include "AnalyticsKit/ATKRequestBuilder.h"

#include <cmath>
#include <string>

#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKStringUtil.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"

namespace {

// The text of a parameter value, or nil when it is not sent.
std::shared_ptr<NSString> wireValue(const id& value) {
    if (auto text = as<NSString>(value)) {
        return text;
    }
    if (auto number = as<NSNumber>(value)) {
        return number->stringValue();
    }
    return nullptr;
}

void appendPair(std::string& out, const std::shared_ptr<NSString>& key, const std::shared_ptr<NSString>& value) {
    if (!out.empty()) {
        out.push_back('&');
    }
    auto encodedKey = ATKStringUtil::percentEncode(ATKStringUtil::stripLeadingAmpersand(key));
    out.append(encodedKey ? encodedKey->text() : std::string());
    if (value && value->length() != 0) {
        auto encodedValue = ATKStringUtil::percentEncode(value);
        out.push_back('=');
        out.append(encodedValue ? encodedValue->text() : std::string());
    }
}

}  // namespace

ATKRequestBuilder::ATKRequestBuilder() : userAgent_(ATKHitUtil::userAgentString()) {}

std::shared_ptr<NSString> ATKRequestBuilder::parametersForHit(const std::shared_ptr<NSDictionary>& hit) const {
    if (!hit) {
        return NSString::string();
    }
    auto parameters = as<NSDictionary>(hit->objectForKey(kParametersField));
    auto timestamp = as<NSDate>(hit->objectForKey(kTimestampField));
    std::string out;
    id cacheBuster;
    if (parameters) {
        cacheBuster = parameters->objectForKey(kATKCacheBuster);
        parameters->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            auto name = as<NSString>(key);
            if (!name || !name->hasPrefix("&") || name->text() == kATKCacheBuster) {
                return;
            }
            auto text = wireValue(value);
            if (!text) {
                return;
            }
            appendPair(out, name, text);
        });
    }
    if (timestamp) {
        const double millis = std::trunc(timestamp->timeIntervalSince1970() * 1000.0);
        appendPair(out, NSStr(kATKHitTime), ATKStringUtil::uintString(millis > 0 ? static_cast<uint64_t>(millis) : 0));
        const int64_t queueTime = ATKHitUtil::millisecondsElapsedFrom(timestamp, NSDate::date());
        if (queueTime >= 1) {
            appendPair(out, NSStr(kATKQueueTime), ATKStringUtil::uintString(static_cast<uint64_t>(queueTime)));
        }
    }
    if (auto buster = wireValue(cacheBuster)) {
        appendPair(out, NSStr(kATKCacheBuster), buster);
    }
    return NSString::stringWithText(std::move(out));
}
