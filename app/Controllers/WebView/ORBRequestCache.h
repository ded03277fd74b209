// The bodies of the requests made during one web visit, by the address's
// text, for the failure's log line. Form fields whose names denote card or
// secret data are masked before a body is kept: the log line travels to the
// backend through a persisted queue, and a card number must reach neither.
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "Foundation/NSObject.h"

class NSMutableDictionary;
class NSString;
class NSURL;
class NSURLRequest;

class ORBRequestCache : public NSObject {
public:
    ORBRequestCache();

    std::string className() const override { return "ORBRequestCache"; }

    // Address text -> body (UTF-8, masked) or "null" for a request without one.
    std::shared_ptr<NSMutableDictionary> map() const { return map_; }

    // Nothing for a request without an address; a later request for the same
    // address replaces the entry; a body that is not UTF-8 removes it.
    void putRequestInCache(const std::shared_ptr<NSURLRequest>& request);
    // The entry for the address, or "null" when there is none or it is empty.
    std::shared_ptr<NSString> cachedHTTPBodyForURL(const std::shared_ptr<NSURL>& url) const;

    // A form body with the values of card and secret fields replaced by "***".
    // Fields are "name=value" parts joined by "&" (urlencoded) or by line
    // breaks (plainText). A field is masked when one word of its (decoded)
    // name, split at non-letters and where a lower-case letter meets an
    // upper-case one, is card, pan, cvc, cvv, csc, security, expiry, exp, pin,
    // password, passwd or iban, in any case; "company" or "shipping" are not.
    static std::string maskedFormBody(const std::string& body, bool plainText);
    static bool nameDenotesCardData(const std::string& name);

private:
    std::shared_ptr<NSMutableDictionary> map_;
};
