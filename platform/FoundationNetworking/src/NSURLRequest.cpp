/*
 * Holds what a URL load asks for: URL, cache policy, time-out, method, headers and body. The
 * factories fill in the first three, copies start from an existing request, and the mutable class
 * edits the inherited fields in place. Its setters keep one header entry per field name, which
 * lookup and comparison rely on, and at most one of body data and body stream.
 */
#include "FoundationNetworking/NSURLRequest.h"

#include <cstdio>
#include <functional>

#include "Foundation/NSData.h"
#include "Foundation/NSDictionary.h"
#include "Foundation/NSStream.h"
#include "Foundation/NSString.h"
#include "Foundation/NSURL.h"
#include "HeaderFields.h"

std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURL(const std::shared_ptr<NSURL>& url) {
    return requestWithURL(url, NSURLRequestUseProtocolCachePolicy, 60);
}

std::shared_ptr<NSURLRequest> NSURLRequest::requestWithURL(const std::shared_ptr<NSURL>& url,
                                                           NSURLRequestCachePolicy cachePolicy,
                                                           NSTimeInterval timeoutInterval) {
    return std::make_shared<NSURLRequest>(url, cachePolicy, timeoutInterval);
}

NSURLRequest::NSURLRequest(std::shared_ptr<NSURL> url, NSURLRequestCachePolicy cachePolicy,
                           NSTimeInterval timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

// The URL, body and stream objects are shared with the original, while the header list is the
// copy's own. Replacing the body of one request leaves the other alone, but both refer to the same
// stream.
NSURLRequest::NSURLRequest(const NSURLRequest& other)
    : NSObject(),
      url_(other.url_),
      cachePolicy_(other.cachePolicy_),
      timeoutInterval_(other.timeoutInterval_),
      method_(other.method_),
      headers_(other.headers_),
      body_(other.body_),
      bodyStream_(other.bodyStream_),
      shouldHandleCookies_(other.shouldHandleCookies_),
      shouldUsePipelining_(other.shouldUsePipelining_) {}

std::shared_ptr<NSString> NSURLRequest::HTTPMethod() const { return NSStr(method_); }

std::shared_ptr<NSDictionary> NSURLRequest::allHTTPHeaderFields() const {
    // A request without headers answers null, not an empty dictionary.
    if (headers_.empty()) return nullptr;
    auto fields = NSMutableDictionary::dictionary();
    for (const auto& [name, value] : headers_) fields->setObjectForKey(NSStr(value), name);
    return fields->copy();
}

std::shared_ptr<NSString> NSURLRequest::valueForHTTPHeaderField(const std::string& field) const {
    for (const auto& [name, value] : headers_)
        if (sameFieldName(name, field)) return NSStr(value);
    return nullptr;
}

// Builds a plain NSURLRequest even from a mutable one, so later setter calls on the source do not
// reach the result.
std::shared_ptr<NSURLRequest> NSURLRequest::copy() const { return std::make_shared<NSURLRequest>(*this); }

std::shared_ptr<NSMutableURLRequest> NSURLRequest::mutableCopy() const {
    return std::make_shared<NSMutableURLRequest>(*this);
}

std::shared_ptr<NSString> NSURLRequest::description() const {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return NSStr("<" + className() + ": " + address + "> { URL: " + (url_ ? url_->absoluteString()->text() : "(null)") +
                 " }");
}

namespace {
// Order does not matter: {A: 1, B: 2} matches {B: 2, A: 1}. Equal sizes plus a match for each
// entry of a suffice because a name does not repeat within a list. Values must agree exactly.
bool sameHeaders(const HeaderList& a, const HeaderList& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [name, value] : a) {
        bool found = false;
        for (const auto& [otherName, otherValue] : b)
            if (sameFieldName(name, otherName)) {
                found = otherValue == value;
                break;
            }
        if (!found) return false;
    }
    return true;
}
}  // namespace

// Has to agree with equals, as equal requests need equal hashes. Hence names are lowercased and
// the header terms summed; the stream is left out, which only means that some unequal requests
// share a hash.
std::size_t NSURLRequest::hash() const {
    std::size_t value = url_ ? url_->hash() : 0;
    value = value * 31 + std::hash<std::string>()(method_);
    for (const auto& [name, field] : headers_)  // order-independent
        value += std::hash<std::string>()(lowercased(name)) ^ (std::hash<std::string>()(field) * 7);
    if (body_) value = value * 31 + body_->hash();
    return value;
}

// Streams count as equal only when they are the same object. Cache policy, time-out and the cookie
// and pipelining flags are not compared.
bool NSURLRequest::equals(const NSObject& other) const {
    auto* request = dynamic_cast<const NSURLRequest*>(&other);
    return request && isEqualObjects(url_, request->url_) && method_ == request->method_ &&
           sameHeaders(headers_, request->headers_) && isEqualObjects(body_, request->body_) &&
           bodyStream_ == request->bodyStream_;
}

std::shared_ptr<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(const std::shared_ptr<NSURL>& url) {
    return requestWithURL(url, NSURLRequestUseProtocolCachePolicy, 60);
}

std::shared_ptr<NSMutableURLRequest> NSMutableURLRequest::requestWithURL(const std::shared_ptr<NSURL>& url,
                                                                         NSURLRequestCachePolicy cachePolicy,
                                                                         NSTimeInterval timeoutInterval) {
    return std::make_shared<NSMutableURLRequest>(url, cachePolicy, timeoutInterval);
}

// Replaces the whole list; null just clears it. Going through the single-field setter folds keys
// that sameFieldName matches into one entry, the last one enumerated winning.
void NSMutableURLRequest::setAllHTTPHeaderFields(const std::shared_ptr<NSDictionary>& fields) {
    headers_.clear();
    if (!fields) return;
    fields->enumerateKeysAndObjects([&](const id& key, const id& value, bool&) {
        auto name = as<NSString>(key);
        auto text = as<NSString>(value);
        if (name && text) setValueForHTTPHeaderField(text, name->text());
    });
}

// A null value removes the field. An existing entry keeps its place and the spelling of its name;
// only the value changes.
void NSMutableURLRequest::setValueForHTTPHeaderField(const std::shared_ptr<NSString>& value, const std::string& field) {
    for (auto it = headers_.begin(); it != headers_.end(); ++it) {
        if (!sameFieldName(it->first, field)) continue;
        if (value)
            it->second = value->text();
        else
            headers_.erase(it);
        // The loop must end here: erase has invalidated the iterator, and no second entry has this
        // name.
        return;
    }
    if (value) headers_.emplace_back(field, value->text());
}

void NSMutableURLRequest::addValueForHTTPHeaderField(const std::shared_ptr<NSString>& value, const std::string& field) {
    if (!value) return;
    for (auto& [name, existing] : headers_)
        if (sameFieldName(name, field)) {
            // Adding "b" to a field that holds "a" gives "a,b".
            existing += "," + value->text();
            return;
        }
    headers_.emplace_back(field, value->text());
}

void NSMutableURLRequest::setHTTPBody(std::shared_ptr<NSData> body) {
    // The bytes are copied, so the caller can change its data object afterwards without altering
    // the request. Setting a body, even null, also drops the stream.
    body_ = body ? NSData::dataWithBytes(body->bytes(), body->length()) : nullptr;
    bodyStream_.reset();
}

void NSMutableURLRequest::setHTTPBodyStream(std::shared_ptr<NSInputStream> stream) {
    bodyStream_ = std::move(stream);
    body_.reset();
}
