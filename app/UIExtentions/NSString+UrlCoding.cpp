/*
 * Percent-escapes and unescapes text as UTF-8. The encoder also escapes the listed reserved
 * characters, so "&" inside a value becomes "%26" and cannot be taken for a separator.
 */
#include "NSString+UrlCoding.h"

#include "Foundation/NSString.h"

std::shared_ptr<NSString> URLEncodedString(const NSString& string) {
    return string.stringByAddingPercentEscapes("", "!*'();:@&=+$,/?%#[]", NSUTF8StringEncoding);
}

std::shared_ptr<NSString> URLDecodedString(const NSString& string) {
    return string.stringByReplacingPercentEscapesUsingEncoding(NSUTF8StringEncoding);
}
