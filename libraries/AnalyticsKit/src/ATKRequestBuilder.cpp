/*
 * Turns a stored hit into a query string and wraps such a string in a GET or POST request.
 * parametersForHit encodes the hit's parameters and adds its timing; the result is the payload for
 * requestGetUrl, which puts it in the URL, or requestPostUrl, which puts it in the body and may
 * compress it. Both share baseRequest for the headers and cache policy, and return null when a
 * request can't be formed.
 */
#include "AnalyticsKit/ATKRequestBuilder.h"

#include <cmath>
#include <string>

#include "AnalyticsKit/ATKCompressionUtil.h"
#include "AnalyticsKit/ATKFields.h"
#include "AnalyticsKit/ATKHitUtil.h"
#include "AnalyticsKit/ATKLog.h"
#include "AnalyticsKit/ATKStringUtil.h"
#include "Foundation/NSData.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSURL.h"
#include "ServiceAddress/ServiceAddress.h"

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

// An empty value writes the key alone, without "=". A full pair followed by an empty one therefore
// reads "key=value&key".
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

std::shared_ptr<NSString> ATKHitFormatHttpsUrl() {
    // "collect" is joined without a separator, so the base address must end in a slash.
    return NSString::stringWithText(serviceBaseURLString(WayminderService::Analytics) + "collect");
}

std::shared_ptr<NSString> ATKHitFormatHttpUrl() {
    return NSString::stringWithText(serviceBaseURLString(WayminderService::AnalyticsPlain) + "collect");
}

// The user agent is worked out once, at construction; a later change of language or country isn't
// picked up by this text.
ATKRequestBuilder::ATKRequestBuilder() : userAgent_(ATKHitUtil::userAgentString()) {}

std::shared_ptr<NSMutableURLRequest> ATKRequestBuilder::baseRequest(const std::shared_ptr<NSURL>& url) const {
    auto request = NSMutableURLRequest::requestWithURL(url);
    // Hits may look alike, and a cached answer would keep one from reaching the server.
    request->setCachePolicy(NSURLRequestReloadIgnoringLocalAndRemoteCacheData);
    request->setValueForHTTPHeaderField(
        NSString::stringWithFormat("%@; charset=%@", kATKHitFormatContentType, kATKHitFormatUTF8CharSet),
        "Content-Type");
    request->setValueForHTTPHeaderField(userAgent_, "User-Agent");
    return request;
}

std::shared_ptr<NSMutableURLRequest> ATKRequestBuilder::requestGetUrl(const std::shared_ptr<NSString>& target,
                                                                      const std::shared_ptr<NSString>& payload) const {
    if (!target || !payload) {
        return nullptr;
    }
    // The payload goes in as it is, so it must already be percent-encoded, as parametersForHit
    // leaves it.
    auto url = NSURL::URLWithString(target->text() + "?" + payload->text());
    ATK_LOG_VERBOSE("building URLRequest for %@", url);
    if (!url) {
        return nullptr;
    }
    auto request = baseRequest(url);
    request->setHTTPMethod("GET");
    return request;
}

std::shared_ptr<NSMutableURLRequest> ATKRequestBuilder::requestPostUrl(const std::shared_ptr<NSString>& target,
                                                                       const std::shared_ptr<NSString>& payload,
                                                                       unsigned compression) const {
    if (!target || !payload) {
        return nullptr;
    }
    auto url = NSURL::URLWithString(target);
    ATK_LOG_VERBOSE("building URLRequest for %@", url);
    if (!url) {
        return nullptr;
    }
    auto body = NSData::dataWithString(payload->text());
    // Stays null for a compression value that matches neither case; the body is then sent plain
    // and without a Content-Encoding header.
    const char* encoding = nullptr;
    if (compression == kATKCompressionGzip) {
        body = ATKCompressionUtil::gzipData(body);
        encoding = "gzip";
    } else if (compression == kATKCompressionDeflate) {
        body = ATKCompressionUtil::deflateData(body);
        encoding = "deflate";
    }
    // A compressor that returns no data ends the attempt, so an empty request isn't sent in its
    // place.
    if (!body) {
        return nullptr;
    }
    auto request = baseRequest(url);
    request->setHTTPMethod("POST");
    if (encoding) {
        request->setValueForHTTPHeaderField(NSStr(encoding), "Content-Encoding");
    }
    // Measured after compression, since the header must match the bytes sent.
    request->setValueForHTTPHeaderField(ATKStringUtil::uintString(body->length()), "Content-Length");
    request->setHTTPBody(body);
    return request;
}

// The output depends on the time of the call through the queue time, so build it just before
// sending and rebuild it for a retry.
std::shared_ptr<NSString> ATKRequestBuilder::parametersForHit(const std::shared_ptr<NSDictionary>& hit) const {
    if (!hit) {
        return NSString::string();
    }
    auto parameters = as<NSDictionary>(hit->objectForKey(kParametersField));
    auto timestamp = as<NSDate>(hit->objectForKey(kTimestampField));
    std::string out;
    id cacheBuster;
    if (parameters) {
        // Held back from the loop so that it can be appended as the last pair.
        cacheBuster = parameters->objectForKey(kATKCacheBuster);
        parameters->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
            auto name = as<NSString>(key);
            // Only keys starting with "&" go on the wire; other entries in the dictionary are
            // skipped silently.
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
        // A date 1.5 seconds after 1970 gives 1500. Earlier dates are clamped to 0, because a
        // negative double can't be converted to an unsigned integer.
        const double millis = std::trunc(timestamp->timeIntervalSince1970() * 1000.0);
        appendPair(out, NSStr(kATKHitTime), ATKStringUtil::uintString(millis > 0 ? static_cast<uint64_t>(millis) : 0));
        const int64_t queueTime = ATKHitUtil::millisecondsElapsedFrom(timestamp, NSDate::date());
        // Left out below one millisecond, which also covers a clock set back since the hit was
        // recorded: the negative difference would become a huge unsigned number.
        if (queueTime >= 1) {
            appendPair(out, NSStr(kATKQueueTime), ATKStringUtil::uintString(static_cast<uint64_t>(queueTime)));
        }
    }
    if (auto buster = wireValue(cacheBuster)) {
        appendPair(out, NSStr(kATKCacheBuster), buster);
    }
    return NSString::stringWithText(std::move(out));
}
