// URL requests. Requests are values: two requests are equal (and hash alike)
// when their URLs, methods, header fields (names compared without case) and
// bodies are equal, so a request sent again is recognised by equality. A body
// stream counts by identity.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class NSData;
class NSDictionary;
class NSInputStream;
class NSMutableURLRequest;
class NSString;
class NSURL;

using NSURLRequestCachePolicy = unsigned long;
enum : NSURLRequestCachePolicy {
    NSURLRequestUseProtocolCachePolicy = 0,
    NSURLRequestReloadIgnoringLocalCacheData = 1,
    NSURLRequestReloadIgnoringLocalAndRemoteCacheData = 4,
    NSURLRequestReturnCacheDataElseLoad = 2,
    NSURLRequestReturnCacheDataDontLoad = 3,
    NSURLRequestReloadRevalidatingCacheData = 5,
};

class NSURLRequest : public NSObject {
public:
    // Cache policy NSURLRequestUseProtocolCachePolicy, time-out 60 s, method "GET".
    static std::shared_ptr<NSURLRequest> requestWithURL(const std::shared_ptr<NSURL>& url);
    static std::shared_ptr<NSURLRequest> requestWithURL(const std::shared_ptr<NSURL>& url,
                                                        NSURLRequestCachePolicy cachePolicy,
                                                        NSTimeInterval timeoutInterval);
    NSURLRequest(std::shared_ptr<NSURL> url, NSURLRequestCachePolicy cachePolicy, NSTimeInterval timeoutInterval);
    NSURLRequest(const NSURLRequest& other);

    std::shared_ptr<NSURL> URL() const { return url_; }
    NSURLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    // Seconds without progress after which loading fails with NSURLErrorTimedOut.
    NSTimeInterval timeoutInterval() const { return timeoutInterval_; }
    std::shared_ptr<NSString> HTTPMethod() const;
    // The header fields as a dictionary of strings; nil when there are none.
    std::shared_ptr<NSDictionary> allHTTPHeaderFields() const;
    // The value of a header field (name compared without case); nil when absent.
    std::shared_ptr<NSString> valueForHTTPHeaderField(const std::string& field) const;
    std::shared_ptr<NSData> HTTPBody() const { return body_; }
    std::shared_ptr<NSInputStream> HTTPBodyStream() const { return bodyStream_; }
    bool HTTPShouldHandleCookies() const { return shouldHandleCookies_; }
    bool HTTPShouldUsePipelining() const { return shouldUsePipelining_; }
    // The header fields in the order they were first set, with the case of their first setting.
    const std::vector<std::pair<std::string, std::string>>& headerFields() const { return headers_; }

    std::shared_ptr<NSURLRequest> copy() const;
    std::shared_ptr<NSMutableURLRequest> mutableCopy() const;

    std::string className() const override { return "NSURLRequest"; }
    // "<NSURLRequest: 0x...> { URL: <url> }"
    std::shared_ptr<NSString> description() const override;
    std::size_t hash() const override;

protected:
    bool equals(const NSObject& other) const override;

    std::shared_ptr<NSURL> url_;
    NSURLRequestCachePolicy cachePolicy_;
    NSTimeInterval timeoutInterval_;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::shared_ptr<NSData> body_;
    std::shared_ptr<NSInputStream> bodyStream_;
    bool shouldHandleCookies_ = true;
    bool shouldUsePipelining_ = false;
};

class NSMutableURLRequest : public NSURLRequest {
public:
    static std::shared_ptr<NSMutableURLRequest> requestWithURL(const std::shared_ptr<NSURL>& url);
    static std::shared_ptr<NSMutableURLRequest> requestWithURL(const std::shared_ptr<NSURL>& url,
                                                               NSURLRequestCachePolicy cachePolicy,
                                                               NSTimeInterval timeoutInterval);
    using NSURLRequest::NSURLRequest;
    explicit NSMutableURLRequest(const NSURLRequest& other) : NSURLRequest(other) {}

    void setURL(std::shared_ptr<NSURL> url) { url_ = std::move(url); }
    void setCachePolicy(NSURLRequestCachePolicy policy) { cachePolicy_ = policy; }
    void setTimeoutInterval(NSTimeInterval seconds) { timeoutInterval_ = seconds; }
    // An empty method stands for "GET".
    void setHTTPMethod(const std::string& method) { method_ = method.empty() ? "GET" : method; }
    // Replaces every header field by the dictionary's string keys and values (nil: none).
    void setAllHTTPHeaderFields(const std::shared_ptr<NSDictionary>& fields);
    // Sets a header field, replacing a field of the same name (any case); nil removes it.
    void setValueForHTTPHeaderField(const std::shared_ptr<NSString>& value, const std::string& field);
    // Adds a value to a header field: a field that has a value already gets ",value" appended.
    void addValueForHTTPHeaderField(const std::shared_ptr<NSString>& value, const std::string& field);
    // Setting a body clears the body stream and the other way round.
    void setHTTPBody(std::shared_ptr<NSData> body);
    void setHTTPBodyStream(std::shared_ptr<NSInputStream> stream);
    void setHTTPShouldHandleCookies(bool handle) { shouldHandleCookies_ = handle; }
    void setHTTPShouldUsePipelining(bool use) { shouldUsePipelining_ = use; }

    std::string className() const override { return "NSMutableURLRequest"; }
};
