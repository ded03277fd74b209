/*
 * Trims by searching with the inverted set for the first or last character to keep, then cutting
 * the text there. The white space versions hand the standard set to the two general functions, and
 * the two-ended version chains those.
 */
#include "UIExtentions/NSString+TrimWhiteSpace.h"

#include "Foundation/NSCharacterSet.h"
#include "Foundation/NSString.h"

std::shared_ptr<NSString> stringByTrimmingLeadingCharactersInSet(const NSString& string, const NSCharacterSet& set) {
    NSRange kept = string.rangeOfCharacterFromSet(*set.invertedSet());
    // Nothing to keep: the text is empty or consists of characters of the set alone.
    if (kept.location == NSNotFound) {
        return NSString::stringWithText("");
    }
    return string.substringFromIndex(kept.location);
}

std::shared_ptr<NSString> stringByTrimmingTrailingCharactersInSet(const NSString& string, const NSCharacterSet& set) {
    NSRange kept = string.rangeOfCharacterFromSet(*set.invertedSet(), NSBackwardsSearch);
    if (kept.location == NSNotFound) {
        return NSString::stringWithText("");
    }
    // The location is where the last kept character starts, so its length is added: in "ab  " it
    // is found at 1 with length 1, and the cut at 2 leaves "ab".
    return string.substringToIndex(kept.location + kept.length);
}

std::shared_ptr<NSString> stringByTrimmingLeadingWhitespaceAndNewlineCharacters(const NSString& string) {
    return stringByTrimmingLeadingCharactersInSet(string, *NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

std::shared_ptr<NSString> stringByTrimmingTrailingWhitespaceAndNewlineCharacters(const NSString& string) {
    return stringByTrimmingTrailingCharactersInSet(string, *NSCharacterSet::whitespaceAndNewlineCharacterSet());
}

std::shared_ptr<NSString> stringByTrimmingLeadingAndTrailingWhitespaceAndNewlineCharacters(const NSString& string) {
    return stringByTrimmingTrailingWhitespaceAndNewlineCharacters(
        *stringByTrimmingLeadingWhitespaceAndNewlineCharacters(string));
}
