/*
 * Gives the requests for cached web pages their shared text handling: filling bracketed
 * placeholders in an address template, and preparing values for an address or a folder name. The
 * page's address and file path have no default here; a subclass must override both.
 * replacePlaceholder fills one placeholder per call, so a template with several is passed through
 * it once for each.
 */
#include "HTTPClient/WebContent/CacheRequests/WebPageCacheRequest.h"

#include <algorithm>

#include "Foundation/NSArray.h"
#include "Foundation/NSError.h"
#include "Foundation/NSException.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRegularExpression.h"
#include "Foundation/NSString.h"
#include "Foundation/NSTextCheckingResult.h"
#include "HTTPClient/NSString+UrlCoding.h"

WebPageCacheRequest::WebPageCacheRequest() : languageId_(NSString::stringWithText("uk")) {}

std::shared_ptr<NSString> WebPageCacheRequest::pageExternalUrl() const { NSException::raise("Override", "Override"); }

std::shared_ptr<NSString> WebPageCacheRequest::cachedPageRelativeFilePath() const {
    NSException::raise("Override", "Override");
}

std::shared_ptr<NSString> WebPageCacheRequest::replacePlaceholder(std::string_view name,
                                                                  const std::shared_ptr<NSString>& value,
                                                                  const std::shared_ptr<NSString>& source) const {
    // A nil template stays nil through a whole chain of calls, so a missing template ends as a nil
    // address.
    if (source == nullptr) return nullptr;
    std::shared_ptr<NSError> error;
    auto expression = NSRegularExpression::regularExpressionWithPattern(R"(.*?\[(.*?)\].*?)",
                                                                        NSRegularExpressionCaseInsensitive, &error);
    if (expression == nullptr) {
        NSLog(NSString::stringWithFormat("Placeholder expression failed: %@", error)->text());
        return source;
    }
    auto matches = expression->matchesInString(*source);
    for (const auto& item : *matches) {
        auto match = std::static_pointer_cast<NSTextCheckingResult>(item);
        // Group 1 is the text between the brackets. In "a/[PNR]" it has location 3 and length 3,
        // so the range replaced below is location 2, length 5.
        NSRange inside = match->rangeAtIndex(1);
        if (inside.location == NSNotFound || source->substringWithRange(inside)->text() != name) continue;
        // The brackets go with the name.
        return source->stringByReplacingCharactersInRange(NSMakeRange(inside.location - 1, inside.length + 2),
                                                          value ? value->text() : std::string());
    }
    return source;
}

std::shared_ptr<NSString> WebPageCacheRequest::urlValue(const std::shared_ptr<NSString>& value) {
    return URLEncodedString(value ? *value : *NSString::string());
}

std::shared_ptr<NSString> WebPageCacheRequest::pathComponentValue(const std::shared_ptr<NSString>& value) {
    std::string text = value ? value->text() : std::string();
    // One byte replaces one byte, so "AB/12" becomes "AB_12". In UTF-8 none of the three values
    // occurs inside a multi-byte character, so none is split.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '/' || c == '\\' || c == '\0'; }, '_');
    return NSString::stringWithText(text);
}
