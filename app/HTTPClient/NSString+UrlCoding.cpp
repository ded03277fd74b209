/*
 * Escapes and unescapes URL texts through NSString's percent-encoding methods; "a/b" becomes
 * "a%2Fb" and decodes back to "a/b".
 */
#include "HTTPClient/NSString+UrlCoding.h"

#include "Foundation/NSString.h"
#include "Foundation/NSURLCharacters.h"

std::shared_ptr<NSString> URLEncodedString(const NSString& string) {
    return string.stringByAddingPercentEncodingWithAllowedCharacters(NSURLAllowedCharacters::unreserved());
}

std::shared_ptr<NSString> URLDecodedString(const NSString& string) { return string.stringByRemovingPercentEncoding(); }
